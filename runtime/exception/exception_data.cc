/*
 * Manages the lifetime of the block that copies of an exception share.
 */
#include "runtime/exception/exception_data.h"

#include <new>

namespace oru::detail {

ExceptionData* CreateExceptionData() { return new ExceptionData(); }

void AddRefExceptionData(ExceptionData* data) noexcept {
  if (data != nullptr) data->referenceCount.fetch_add(1);
}

void ReleaseExceptionData(ExceptionData* data) noexcept {
  // fetch_sub returns the count before the decrement, so 1 marks the last owner.
  if (data != nullptr && data->referenceCount.fetch_sub(1) == 1) delete data;
}

}  // namespace oru::detail
