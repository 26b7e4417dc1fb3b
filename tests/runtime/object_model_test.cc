/*
 * Tests the object wrapper that adds reference counting, interface lookup and a module-wide object
 * count to a class with several interfaces. Create allocates, counts and constructs; AddRef and
 * Release through any face reach one shared count, and the last Release destroys the object and
 * then lowers the module count. Widget records that module count from inside its constructor and
 * destructor, so the order of these steps can be checked. The last test covers the helpers that
 * treat the null tracer apart from real host objects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runtime/host/object.h"
#include "runtime/host/tracer.h"
#include "runtime/object/interface_refs.h"
#include "runtime/object/module_object_count.h"
#include "runtime/object/object_impl.h"
#include "runtime/trace/null_tracer.h"
#include "tests/support/host/host_object.h"

namespace {

class IFirst : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0x1001;
  virtual int First() noexcept = 0;

 protected:
  // A protected destructor stops callers from deleting through the interface, so an object ends
  // only through Release.
  ~IFirst() = default;
};

class ISecond : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0x1002;
  virtual int Second() noexcept = 0;

 protected:
  ~ISecond() = default;
};

class IThird : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0x1003;
  virtual int Third() noexcept = 0;

 protected:
  ~IThird() = default;
};

// Atomic because in the concurrent test the destructor runs on whichever thread drops the last
// reference.
std::atomic<int> g_destroyed{0};
// The module count as the constructor and the destructor saw it.
std::atomic<std::int32_t> g_countInConstructor{0};
std::atomic<std::int32_t> g_countInDestructor{0};

// A mix-in with state and no interface of its own.
class Tag {
 public:
  int tag = 7;
};

// IFirst and ISecond come in through Combine and IThird as a separate base, so the object has
// several faces at different addresses. InterfaceList decides which ids QueryInterface answers;
// its last entry makes 0x2002 a second id for the ISecond face.
class Widget : public oru::object::Combine<oru::object::Ifaces<IFirst, ISecond>, Tag>,
               public IThird {
 public:
  using InterfaceList =
      oru::object::TypeList<IFirst, ISecond, IThird, oru::object::IdAs<0x2002, ISecond>>;

  explicit Widget(int value, bool fail = false) : value_(value) {
    // Recorded before the possible throw, so the count is known for a failed construction too.
    g_countInConstructor = oru::g_moduleObjectCount.load();
    if (fail) throw std::runtime_error("constructor failed");
  }
  ~Widget() {
    g_countInDestructor = oru::g_moduleObjectCount.load();
    g_destroyed.fetch_add(1);
  }

  int First() noexcept override { return value_; }
  // The three methods scale the value differently, so a call that lands on the wrong face gives a
  // wrong number: 5 becomes 5, 10 and 15.
  int Second() noexcept override { return value_ * 2; }
  int Third() noexcept override { return value_ * 3; }

 private:
  int value_;
};

using WidgetObject = oru::detail::ObjectImpl<Widget>;

class ObjectModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_destroyed = 0;
    // The count belongs to the whole process, so the tests compare with its value at the start
    // instead of zero.
    before_ = oru::g_moduleObjectCount.load();
  }
  // A test that forgets a Release fails here even if its own checks passed.
  void TearDown() override { EXPECT_EQ(oru::g_moduleObjectCount.load(), before_); }
  std::int32_t before_ = 0;
};

TEST_F(ObjectModelTest, CreateCountsTheObjectUntilTheLastRelease) {
  WidgetObject* widget = WidgetObject::Create(5);
  EXPECT_EQ(widget->RefCount(), 1u);
  EXPECT_EQ(oru::g_moduleObjectCount.load(), before_ + 1);
  EXPECT_EQ(widget->AddRef(), 2u);
  EXPECT_EQ(widget->Release(), 1u);
  EXPECT_EQ(oru::g_moduleObjectCount.load(), before_ + 1);
  EXPECT_EQ(g_destroyed.load(), 0);
  // The last reference is dropped through an interface pointer, and the whole Widget must still be
  // destroyed.
  EXPECT_EQ(static_cast<IFirst*>(widget)->Release(), 0u);
  EXPECT_EQ(g_destroyed.load(), 1);
  // Counted once, from before the constructor to after the destructor.
  EXPECT_EQ(g_countInConstructor.load(), before_ + 1);
  EXPECT_EQ(g_countInDestructor.load(), before_ + 1);
}

TEST_F(ObjectModelTest, QueryInterfaceFindsEveryListedFace) {
  WidgetObject* widget = WidgetObject::Create(5);
  IFirst* primary = widget;

  struct Case {
    oru::iid_t iid;
    void* face;
  } cases[] = {
      {0, static_cast<IFirst*>(widget)},
      {IFirst::kIid, static_cast<IFirst*>(widget)},
      {ISecond::kIid, static_cast<ISecond*>(widget)},
      {IThird::kIid, static_cast<IThird*>(widget)},
      {0x2002, static_cast<ISecond*>(widget)},
  };
  for (const Case& c : cases) {
    void* face = nullptr;
    EXPECT_EQ(primary->QueryInterface(c.iid, &face), 0u) << c.iid;
    // The addresses are compared as void pointers, so a face that was not adjusted to its own base
    // would be noticed.
    EXPECT_EQ(face, c.face) << c.iid;
    // A successful lookup adds a reference, which the caller must drop again.
    EXPECT_EQ(widget->RefCount(), 2u);
    EXPECT_EQ(static_cast<oru::IObject*>(static_cast<IFirst*>(face))->Release(), 1u);
  }
  EXPECT_EQ(static_cast<ISecond*>(widget)->Second(), 10);
  EXPECT_EQ(static_cast<IThird*>(widget)->Third(), 15);
  EXPECT_EQ(widget->tag, 7);
  primary->Release();
}

TEST_F(ObjectModelTest, UnlistedIdLeavesCountAndOutPointerAlone) {
  WidgetObject* widget = WidgetObject::Create(1);
  // A recognisable value that is only compared, never followed. A failed lookup must not even set
  // it to null.
  void* untouched = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(static_cast<IFirst*>(widget)->QueryInterface(0x9999, &untouched), 0x80000001u);
  EXPECT_EQ(untouched, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(widget->RefCount(), 1u);
  widget->Release();
}

// A secondary face converts to the whole object: id 0 through it answers the
// primary face, and its AddRef and Release act on the one count.
TEST_F(ObjectModelTest, SecondaryFaceSharesTheOneCount) {
  WidgetObject* widget = WidgetObject::Create(1);
  IThird* third = widget;
  // Makes sure that the face really has an address of its own; otherwise the checks below would
  // prove nothing about the conversion.
  ASSERT_NE(static_cast<void*>(third), static_cast<void*>(static_cast<IFirst*>(widget)));
  void* face = nullptr;
  EXPECT_EQ(third->QueryInterface(0, &face), 0u);
  EXPECT_EQ(face, static_cast<void*>(static_cast<IFirst*>(widget)));
  // One reference from Create, one from the lookup and this one make three.
  EXPECT_EQ(third->AddRef(), 3u);
  EXPECT_EQ(static_cast<ISecond*>(widget)->Release(), 2u);
  EXPECT_EQ(third->Release(), 1u);
  EXPECT_EQ(third->Release(), 0u);
  EXPECT_EQ(g_destroyed.load(), 1);
}

TEST_F(ObjectModelTest, ThrowingConstructorLeavesNothingBehind) {
  try {
    WidgetObject::Create(1, true);
    FAIL() << "Create returned";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "constructor failed");
  }
  // The module count had already been raised when the constructor threw, so Create has to lower it
  // again, as the next check shows.
  EXPECT_EQ(g_countInConstructor.load(), before_ + 1);
  EXPECT_EQ(oru::g_moduleObjectCount.load(), before_);
  // The destructor does not run for an object whose constructor did not finish.
  EXPECT_EQ(g_destroyed.load(), 0);
}

struct ExhaustedAllocator {
  // Reports failure by a null pointer and not by an exception, so Create itself has to turn it
  // into bad_alloc.
  static void* allocate(std::size_t) noexcept { return nullptr; }
  static void deallocate(void*) noexcept {}
};

TEST_F(ObjectModelTest, FailedAllocationIsBadAllocAndCountsNothing) {
  using Exhausted = oru::detail::ObjectImpl<Widget, ExhaustedAllocator>;
  EXPECT_THROW(Exhausted::Create(1), std::bad_alloc);
  EXPECT_EQ(oru::g_moduleObjectCount.load(), before_);
}

TEST_F(ObjectModelTest, ConcurrentAddRefAndReleaseDestroyExactlyOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  // Repeated because a race may stay hidden in a single run.
  for (int trial = 0; trial < 20; ++trial) {
    g_destroyed = 0;
    WidgetObject* widget = WidgetObject::Create(trial);
    // One reference per thread, each dropped by its thread at the end.
    for (int i = 0; i < kThreads; ++i) widget->AddRef();
    // Holds the threads back until all have been started, so that their loops overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      // The index is captured by value because the loop changes it while the threads run. The rest
      // may be captured by reference, since the joins come before those variables go out of scope.
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        // Even threads work through the first face and odd ones through the third, so both routes
        // contend for one count.
        oru::IObject* face = i % 2 == 0 ? static_cast<oru::IObject*>(static_cast<IFirst*>(widget))
                                        : static_cast<oru::IObject*>(static_cast<IThird*>(widget));
        for (int r = 0; r < kRounds; ++r) {
          // The thread's own reference keeps the object alive during the loop, so these pairs
          // cannot bring the count to zero.
          face->AddRef();
          face->Release();
        }
        face->Release();
      });
    }
    go.store(true);
    widget->Release();  // the creator's reference, amid the others
    for (auto& thread : threads) thread.join();
    // Read after the joins, when no Release can still be running.
    EXPECT_EQ(g_destroyed.load(), 1);
  }
}

TEST(InterfaceRefs, NullTracerIsRecognisedAndNotCounted) {
  oru::ITracer* null = oru::detail::NullTracer();
  EXPECT_EQ(oru::detail::AddRefInterface(null), 10u);
  // The buffer starts out as a non-null marker, so the check below can see that the failing
  // GetRecord cleared it.
  oru::TraceRecord record = {reinterpret_cast<char*>(1), nullptr};
  EXPECT_NE(null->GetRecord(300, &record, 512), 0u);
  EXPECT_EQ(record.buffer, nullptr);
  oru::detail::ReleaseInterface(null);

  rzk::test::PlainHostObject host;
  // A real object is passed on to its own AddRef, which goes from 1 to 2.
  EXPECT_EQ(oru::detail::AddRefInterface(&host), 2u);
  EXPECT_EQ(oru::detail::ReleaseInterface(&host), 1u);
  EXPECT_EQ(host.AddRefCalls(), 1u);
}

}  // namespace
