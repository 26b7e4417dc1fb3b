/*
 * Turns exceptions into result codes by rethrowing them into an ordered list of handlers, which
 * also write the exception's text when there is a trace stream. The boundary call opens a trace
 * record, converts the exception being handled, then walks its nested exceptions to add their text
 * to the same line. The outermost exception alone decides the result, and the line is flushed once
 * at the end.
 */
#include "runtime/boundary/manage_current_exception.h"

#include <new>
#include <stdexcept>
#include <typeinfo>

#include "runtime/exception/exception.h"
#include "runtime/exception/result_code_exception.h"
#include "runtime/result/result_codes.h"

namespace oru {

namespace {

// Nested exceptions followed at most; a chain is finite, this only bounds
// the line.
constexpr int kMaxNestedExceptions = 64;

// Keeps a caught exception from being answered as success: a carried 0 becomes
// kErrorExceptionWithSuccess, while 0x80000072 passes unchanged.
result_t FailureOnly(result_t result) {
  return Succeeded(result) ? kErrorExceptionWithSuccess : result;
}

result_t TraceText(TraceStream* stream, const char* text, result_t result) {
  if (stream != nullptr) stream->WriteString(text);
  return result;
}

// The exception that `e` nests, or null.
std::exception_ptr NestedOf(const std::exception_ptr& e) noexcept {
  try {
    std::rethrow_exception(e);
  } catch (const std::nested_exception& nested) {
    // Null when the nesting object was created with no exception being handled; the caller's walk
    // then ends.
    return nested.nested_ptr();
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

namespace detail {

result_t TraceStdException(TraceStream* stream, const std::exception& e) noexcept {
  return TraceText(stream, e.what(), kErrorExceptionHasNoResult);
}

// Returns the carried code as it is, even a success value; ResultFromException passes it through
// FailureOnly.
result_t TraceFrameworkException(TraceStream* stream, const oru::exception& e) noexcept {
  return TraceText(stream, e.what(), e.GetResult());
}

}  // namespace detail

result_t ResultFromException(const std::exception_ptr& e, TraceStream* stream) noexcept {
  if (!e) return kErrorNoCurrentException;
  // The first matching handler wins, so base types must follow derived ones: with std::exception
  // first, a std::out_of_range would answer kErrorExceptionHasNoResult instead of
  // kErrorOutOfRange.
  try {
    std::rethrow_exception(e);
  } catch (const ResultCodeException& x) {
    if (stream != nullptr) stream->WriteException(x);
    return FailureOnly(x.GetResult());
  } catch (const Exception& x) {
    if (stream != nullptr) stream->WriteException(x);
    return kErrorExceptionHasNoResult;
  } catch (const oru::exception& x) {
    return FailureOnly(detail::TraceFrameworkException(stream, x));
  } catch (const std::bad_alloc& x) {
    return TraceText(stream, x.what(), kErrorOutOfMemory);
  } catch (const std::bad_cast& x) {
    return TraceText(stream, x.what(), kErrorBadCast);
  } catch (const std::length_error& x) {
    return TraceText(stream, x.what(), kErrorInvalidSize);
  } catch (const std::out_of_range& x) {
    return TraceText(stream, x.what(), kErrorOutOfRange);
  } catch (const std::invalid_argument& x) {
    return TraceText(stream, x.what(), kErrorInvalidArgument);
  } catch (const std::exception& x) {
    return detail::TraceStdException(stream, x);
  } catch (...) {
    return TraceText(stream, "unknown exception", kErrorUnknownException);
  }
}

result_t ManageCurrentException(ITracer* tracer, const char* prefix) noexcept {
  TraceRecord record{nullptr, nullptr};
  const bool tracing = OpenTraceRecord(&record, tracer, kTraceLevelError) != nullptr;
  TraceStream stream(&record);
  // Null when not tracing, so the conversion still yields a code but writes nothing.
  TraceStream* const target = tracing ? &stream : nullptr;
  if (tracing && prefix != nullptr) stream.WriteString(prefix);

  // This answer stands when no exception is being handled.
  result_t result = kErrorNoCurrentException;
  try {
    std::exception_ptr current = std::current_exception();
    if (current) {
      result = ResultFromException(current, target);
      // Only a traced line shows the nested exceptions.
      for (int depth = 0; tracing && depth < kMaxNestedExceptions; ++depth) {
        current = NestedOf(current);
        if (!current) break;
        ResultFromException(current, target);
      }
    }
  } catch (...) {
    // std::current_exception and exception_ptr copies do not throw in
    // practice; the result computed so far stands.
  }
  if (tracing) stream.Flush();
  return result;
}

}  // namespace oru
