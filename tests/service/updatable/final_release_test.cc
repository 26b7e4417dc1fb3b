// The last Release runs a class's OnFinalRelease before the destructor,
// while the object is still whole; classes without one are destroyed as
// before.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/host/object.h"
#include "runtime/object/ifaces.h"
#include "runtime/object/module_object_count.h"
#include "runtime/object/object_impl.h"

namespace rzk::test::updatable {
namespace {

// Checks the order of an object's last steps through a log owned by the test, which outlives the
// objects and can be read after they are gone. Both probe classes append to it from their
// destructors, and Hooked also from its final-release hook. Create hands back one reference, and
// the Release that drops the last one triggers the entries.
class IProbe : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0x7e570001;

 protected:
  ~IProbe() = default;
};

class Hooked : public oru::object::Ifaces<IProbe> {
 public:
  explicit Hooked(std::vector<std::string>* log) : log_(log), name_("whole") {}
  ~Hooked() { log_->push_back("destroyed"); }
  // Reads name_ so that the log shows the members are still alive when the hook runs.
  void OnFinalRelease() noexcept { log_->push_back("final release: " + name_); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class Plain : public oru::object::Ifaces<IProbe> {
 public:
  explicit Plain(std::vector<std::string>* log) : log_(log) {}
  ~Plain() { log_->push_back("destroyed"); }

 private:
  std::vector<std::string>* log_;
};

TEST(FinalReleaseTest, RunsOnceBeforeTheDestructorAtTheLastRelease) {
  // Taken as a baseline for the last check, so module objects alive elsewhere don't matter.
  const std::int32_t before = oru::g_moduleObjectCount.load();
  std::vector<std::string> log;
  auto* hooked = oru::detail::ObjectImpl<Hooked>::Create(&log);
  hooked->AddRef();
  EXPECT_EQ(hooked->Release(), 1u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(hooked->Release(), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"final release: whole", "destroyed"}));

  log.clear();
  oru::detail::ObjectImpl<Plain>::Create(&log)->Release();
  EXPECT_EQ(log, (std::vector<std::string>{"destroyed"}));
  EXPECT_EQ(oru::g_moduleObjectCount.load(), before);
}

}  // namespace
}  // namespace rzk::test::updatable
