// Costs of the framework's failure path: building an exception, converting
// it at the host boundary (with and without a traced line), its description,
// and copying a property value through its descriptor.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "runtime/boundary/manage_current_exception.h"
#include "runtime/exception/result_code_exception.h"
#include "runtime/string/basic_string.h"
#include "runtime/value/any_value.h"
#include "runtime/value/integer_types.h"
#include "runtime/value/value_copy.h"
#include "runtime/value/value_destroy.h"
#include "tests/support/host/recording_tracer.h"

namespace {

void BM_ThrowAndConvert(benchmark::State& state) {
  for (auto _ : state) {
    oru::result_t result;
    try {
      // The throw stays inside the timed loop, so stack unwinding is part of the measured cost
      // along with building the exception.
      throw oru::ResultCodeException(__FILE__, __LINE__, "Expression failed", 0x80000046);
    } catch (...) {
      // The exception isn't passed as an argument: the call works on the one being handled, so it
      // has to stay inside the catch block.
      result = oru::ManageCurrentException(nullptr, nullptr);
    }
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ThrowAndConvert);

void BM_ThrowAndConvertTraced(benchmark::State& state) {
  rzk::test::RecordingTracer tracer;
  for (auto _ : state) {
    oru::result_t result;
    try {
      throw oru::ResultCodeException(__FILE__, __LINE__, "Expression failed", 0x80000046);
    } catch (...) {
      result = oru::ManageCurrentException(&tracer, nullptr);
    }
    benchmark::DoNotOptimize(result);
    // The recorded lines are dropped on every pass so that they don't pile up over the run, and
    // the clock is stopped so that clearing them isn't counted.
    state.PauseTiming();
    tracer.Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ThrowAndConvertTraced);

void BM_Description(benchmark::State& state) {
  for (auto _ : state) {
    // Made anew in each iteration, so the figure covers construction and destruction as well as
    // what().
    const oru::ResultCodeException e(__FILE__, __LINE__, "Expression failed", 0x80000046);
    benchmark::DoNotOptimize(e.what());
  }
}
BENCHMARK(BM_Description);

// The module's property values: copied as bytes, no walker entered.
void BM_IntegerPropertyCopy(benchmark::State& state) {
  // The buffer's 4 bytes have to match the 32-bit integer that the view describes.
  oru::detail::AnyValue value{oru::detail::Int32View(), std::malloc(4),
                              oru::detail::kPrimitiveInt32};
  std::memset(value.data, 0, 4);
  for (auto _ : state) {
    oru::detail::AnyValue copy;
    oru::detail::CopyAnyValue(copy, value);
    benchmark::DoNotOptimize(copy.data);
    oru::detail::DestroyAnyValue(copy);
  }
  oru::detail::DestroyAnyValue(value);
}
BENCHMARK(BM_IntegerPropertyCopy);

// An array of strings, walked element by element.
void BM_StringArrayCopy(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  // The view only points at these bytes, so they must outlive every use of it. Brace
  // initialisation also rejects at compile time a string size that doesn't fit in a byte.
  const uint8_t body[] = {3, 0, sizeof(oru::string_t), 1, 7};
  const oru::detail::TypeView view{nullptr, count * sizeof(oru::string_t), 0, body, sizeof(body)};
  oru::string_t* source = new oru::string_t[count];
  for (int i = 0; i < count; ++i) source[i].append("a text of thirty characters..", 29);
  // Raw memory, with no strings constructed in it. Each pass has CopyValue fill it and
  // DestroyValue end those copies, so the next pass can reuse it and a plain free is enough at the
  // end.
  void* copy = std::malloc(view.size);
  for (auto _ : state) {
    oru::detail::CopyValue(view, copy, source);
    oru::detail::DestroyValue(view, copy);
  }
  std::free(copy);
  delete[] source;
  // Items are strings, not arrays: with an argument of 256, one iteration counts as 256 items.
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StringArrayCopy)->Arg(1)->Arg(16)->Arg(256);

}  // namespace
