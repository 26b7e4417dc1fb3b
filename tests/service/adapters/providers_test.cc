// The framework helpers the service builds on: ObjectPtr, GetService and the
// tracer and locator providers.

#include <gtest/gtest.h>

#include <utility>

#include "runtime/exception/get_interface_exception.h"
#include "runtime/host/case_map.h"
#include "runtime/host/tracer.h"
#include "runtime/object/object_ptr.h"
#include "runtime/object/tracer_provider.h"
#include "runtime/trace/null_tracer.h"
#include "tests/service/adapters/fake_host_services.h"
#include "tests/support/host/recording_tracer.h"
#include "tests/support/host/service_locator_stub.h"

namespace oru {
namespace {

using rzk::test::RecordingTracer;
using rzk::test::ServiceLocatorStub;

// The two constructors let a test choose where the tracer comes from: a lookup through the
// locator, or a pointer given directly.
class TracerHolder : public TracerProvider {
 public:
  explicit TracerHolder(IServiceLocator* locator) : TracerProvider(locator) {}
  explicit TracerHolder(ITracer* tracer) : TracerProvider(tracer) {}
};

class LocatorHolder : public ServiceLocatorProvider {
 public:
  explicit LocatorHolder(IServiceLocator* locator) : ServiceLocatorProvider(locator) {}
};

TEST(ObjectPtrTest, HoldsOneReference) {
  RecordingTracer tracer;
  {
    // Share adds a reference to the tracer's own one, hence 2; the move below hands that reference
    // over without changing the count.
    ObjectPtr<ITracer> shared = ObjectPtr<ITracer>::Share(&tracer);
    EXPECT_EQ(tracer.RefCount(), 2u);
    ObjectPtr<ITracer> moved(std::move(shared));
    EXPECT_EQ(shared.get(), nullptr);
    EXPECT_EQ(moved.get(), &tracer);
    EXPECT_EQ(tracer.RefCount(), 2u);
    // Ref gives out the address of the emptied slot, as an out parameter needs.
    ITracer** out = moved.Ref();  // drops what it held
    EXPECT_EQ(tracer.RefCount(), 1u);
    *out = &tracer;
    // Writing through the slot counts nothing, so the reference that moved will later release is
    // added by hand.
    tracer.AddRef();
    ITracer* detached = moved.Detach();
    EXPECT_EQ(detached, &tracer);
    // Detach gave the reference up without releasing it and Reset takes it back without adding
    // one, so the count ends at 1 after the scope.
    moved.Reset(detached);
  }
  EXPECT_EQ(tracer.RefCount(), 1u);
  EXPECT_EQ(tracer.ReleasedToZero(), 0u);
}

TEST(GetServiceTest, TypedLookupWithKeyZero) {
  rzk::test::adapters::FakeCaseMap caseMap;
  ServiceLocatorStub locator;
  locator.Provide(rzk::icu::ICaseMap::kIid, &caseMap);
  ObjectPtr<rzk::icu::ICaseMap> found;
  EXPECT_EQ(GetService(&locator, &found), 0u);
  EXPECT_EQ(found.get(), &caseMap);
  EXPECT_EQ(caseMap.RefCount(), 2u);

  // A failed lookup must report its code and leave the pointer null.
  ObjectPtr<ITracer> missing = ObjectPtr<ITracer>::Share(nullptr);
  EXPECT_EQ(GetService(&locator, &missing), 0x8000004cu);
  EXPECT_EQ(missing.get(), nullptr);
  found.Reset();
  EXPECT_EQ(caseMap.RefCount(), 1u);
}

TEST(TracerProviderTest, FromTheLocatorOrAPointer) {
  RecordingTracer tracer;
  ServiceLocatorStub locator;
  locator.Provide(ITracer::kIid, &tracer);
  {
    TracerHolder fromLocator(&locator);
    EXPECT_EQ(fromLocator.GetTracer(), &tracer);
    TracerHolder fromPointer(&tracer);
    // The tracer's own reference plus one for each of the two holders.
    EXPECT_EQ(tracer.RefCount(), 3u);
    // The cast picks the tracer constructor; a bare nullptr would fit both pointer overloads.
    TracerHolder none(static_cast<ITracer*>(nullptr));
    EXPECT_EQ(none.GetTracer(), nullptr);
    // The null tracer is a real object, kept and returned as such, unlike the null pointer above.
    TracerHolder null(detail::NullTracer());
    EXPECT_EQ(null.GetTracer(), detail::NullTracer());
  }
  EXPECT_EQ(tracer.RefCount(), 1u);

  ServiceLocatorStub empty;
  // The code set here for a failed lookup must come back unchanged from the exception's GetResult.
  empty.SetMissingResult(0x80000045);
  try {
    TracerHolder failing(&empty);
    ADD_FAILURE() << "no exception";
  } catch (const GetInterfaceException& e) {
    EXPECT_STREQ(e.file(), "objclient");
    // The source name and line are fixed values the exception must carry, not the place of this
    // test.
    EXPECT_EQ(e.line(), 103);
    EXPECT_EQ(e.GetResult(), 0x80000045u);
  }
}

TEST(ServiceLocatorProviderTest, HoldsTheLocator) {
  ServiceLocatorStub locator;
  {
    LocatorHolder holder(&locator);
    EXPECT_EQ(holder.GetServiceLocator(), &locator);
    EXPECT_EQ(locator.RefCount(), 2u);
  }
  EXPECT_EQ(locator.RefCount(), 1u);
}

}  // namespace
}  // namespace oru
