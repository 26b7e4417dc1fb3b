/*
 * Provides one shared tracer that accepts calls but records nothing: GetRecord refuses every
 * level, and SubmitRecord ignores its arguments and reports success.
 */
#include "runtime/trace/null_tracer.h"

#include "runtime/host/tracer.h"
#include "runtime/result/result_codes.h"

namespace oru::detail {
namespace {

class NullTracerImpl final : public ITracer {
 public:
  constexpr NullTracerImpl() = default;

  // The object is static and is never freed by its users, so the count is a constant 1.
  std::uint32_t AddRef() noexcept override { return 1; }
  std::uint32_t Release() noexcept override { return 1; }

  result_t QueryInterface(iid_t iid, void** object) noexcept override {
    if (iid != IObject::kIid && iid != ITracer::kIid) {
      return kErrorInterfaceNotSupported;
    }
    if (object == nullptr) return kErrorInvalidArgument;
    *object = static_cast<ITracer*>(this);
    return kResultOk;
  }

  // No level is traced: the record gets no buffer.
  result_t GetRecord(std::uint32_t, TraceRecord* record, std::uint64_t) noexcept override {
    if (record != nullptr) record->buffer = nullptr;
    return kErrorTraceLevelProhibited;
  }

  result_t SubmitRecord(char*, std::uint64_t) noexcept override { return kResultOk; }
};

// Constant initialisation makes the tracer usable even from constructors of other static objects.
constinit NullTracerImpl g_nullTracer;

}  // namespace

ITracer* NullTracer() noexcept { return &g_nullTracer; }

}  // namespace oru::detail
