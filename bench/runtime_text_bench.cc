// Framework strings and vectors beside their standard counterparts, and the
// cost of a trace statement at a traced and at an untraced level.
//
// The "allocs" counter shows that short texts need no allocation and that
// growth by doubling keeps allocations logarithmic in the length.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/host/tracer.h"
#include "runtime/result/result_codes.h"
#include "runtime/result/result_text.h"
#include "runtime/string/basic_string.h"
#include "runtime/trace/trace_stream.h"
#include "runtime/vector/vector.h"
#include "tests/support/host/counting_allocator.h"

namespace {

// Times containers filled one element at a time, then a trace statement. Each iteration builds and
// destroys a fresh string or vector, so growth and freeing are timed along with the appends. The
// framework containers draw on a CountingAllocator that outlives the iterations, and its total
// becomes a per-iteration counter. In the trace half, TraceLine asks BufferTracer for a record,
// and the level alone decides whether the text is written.
void BM_StringAppendBytes(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  rzk::test::CountingAllocator allocator;
  for (auto _ : state) {
    oru::string_t s(&allocator);
    for (std::size_t i = 0; i < length; ++i) s.push_back('a');
    benchmark::DoNotOptimize(s.data());
  }
  // kAvgIterations divides the run's total by the iteration count: 3000 allocations over 1000
  // iterations show as 3.
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocator.Allocations()),
                                                benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(BM_StringAppendBytes)->Arg(15)->Arg(16)->Arg(1000)->Arg(100000);

void BM_StdStringAppendBytes(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s.push_back('a');
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
// 15 and 16 straddle the inline capacity of libstdc++'s std::string, so the longer one is the
// first to pay for a heap allocation there.
BENCHMARK(BM_StdStringAppendBytes)->Arg(15)->Arg(16)->Arg(1000)->Arg(100000);

void BM_VectorPushBack(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  rzk::test::CountingAllocator allocator;
  for (auto _ : state) {
    oru::vector_t<std::uint32_t> v(&allocator);
    for (std::uint64_t i = 0; i < count; ++i) v.push_back(static_cast<std::uint32_t>(i));
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocator.Allocations()),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_VectorPushBack)->Arg(4)->Arg(1000)->Arg(100000);

void BM_StdVectorPushBack(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    std::vector<std::uint32_t> v;
    for (std::uint64_t i = 0; i < count; ++i) v.push_back(static_cast<std::uint32_t>(i));
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_StdVectorPushBack)->Arg(4)->Arg(1000)->Arg(100000);

// Hands out one reused buffer; traces levels up to 700.
class BufferTracer final : public oru::ITracer {
 public:
  // The benchmarks keep the tracer on the stack, so the count is a constant and Release never
  // deletes.
  std::uint32_t AddRef() noexcept override { return 1; }
  std::uint32_t Release() noexcept override { return 1; }
  oru::result_t QueryInterface(oru::iid_t, void**) noexcept override {
    return oru::kErrorInterfaceNotSupported;
  }
  oru::result_t GetRecord(std::uint32_t level, oru::TraceRecord* record,
                          std::uint64_t size) noexcept override {
    // Level 700 passes and 800 is refused before the buffer is touched; kTraceLevelGrow passes
    // whatever its value.
    if (level > 700 && level != oru::kTraceLevelGrow) return oru::kErrorTraceLevelProhibited;
    // The buffer grows but never shrinks: a request for 600 takes it from 512 to 600, and a later
    // one for 100 leaves it there. Resizing can move the storage, so the pointer is read
    // afterwards, and one handed out earlier may no longer be valid.
    if (size > buffer_.size()) buffer_.resize(size);
    record->buffer = buffer_.data();
    return oru::kResultOk;
  }
  oru::result_t SubmitRecord(char*, std::uint64_t length) noexcept override {
    benchmark::DoNotOptimize(length);
    return oru::kResultOk;
  }

 private:
  std::vector<char> buffer_ = std::vector<char>(512);
};

void TraceLine(oru::ITracer* tracer, std::uint32_t level) {
  oru::TraceRecord record;
  // A null result leaves before the stream exists, so an untraced call skips all the formatting
  // below.
  if (oru::OpenTraceRecord(&record, tracer, level) == nullptr) return;
  oru::TraceStream stream(&record);
  stream.WriteString("ContentSession").WriteString(" AppendContent size = ");
  stream.WriteInteger(4096u).WriteString(" result = ");
  stream.WriteResult({0x80000046, oru::GetResultText});
  stream.Flush();
}

void BM_TraceLineTraced(benchmark::State& state) {
  // Made outside the loop so that the initial buffer allocation is not timed.
  BufferTracer tracer;
  for (auto _ : state) TraceLine(&tracer, 700);
}
BENCHMARK(BM_TraceLineTraced);

void BM_TraceLineUntraced(benchmark::State& state) {
  BufferTracer tracer;
  // 800 is above BufferTracer's limit of 700, so this times the refusal.
  for (auto _ : state) TraceLine(&tracer, 800);
}
BENCHMARK(BM_TraceLineUntraced);

}  // namespace
