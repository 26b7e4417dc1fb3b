// The shared data of a framework exception: message, cached description,
// call stack and property bag, with a reference count so that copies of an
// exception (as throwing and std::exception_ptr make them) share one data.
//
// Thread safety: the count changes atomically; the rest belongs to the thread
// that throws and handles the exception.

#ifndef RZK_RUNTIME_EXCEPTION_EXCEPTION_DATA_H_
#define RZK_RUNTIME_EXCEPTION_EXCEPTION_DATA_H_

#include <atomic>
#include <cstdint>

#include "runtime/exception/exception_properties.h"
#include "runtime/format/description_string.h"
#include "runtime/vector/vector.h"

namespace oru::detail {

struct ExceptionData {
  DescriptionString message;
  DescriptionString description;  // built on the first what(), then kept
  vector_t<void*> callStack;      // innermost frame first
  ExceptionProperties properties;
  std::atomic<int32_t> referenceCount{1};
};

// A new data with empty texts and count 1; throws std::bad_alloc.
ExceptionData* CreateExceptionData();

// Takes one more reference; `data` may be null.
void AddRefExceptionData(ExceptionData* data) noexcept;

// Drops a reference; the last one destroys the property values, the
// property and stack storage, both texts and the data itself. `data` may be
// null.
void ReleaseExceptionData(ExceptionData* data) noexcept;

}  // namespace oru::detail

#endif  // RZK_RUNTIME_EXCEPTION_EXCEPTION_DATA_H_
