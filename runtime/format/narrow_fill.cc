/*
 * Converts one wide character from a fresh shift state, so no call depends on an earlier one.
 */
#include <climits>
#include <cwchar>

#include "runtime/format/format_core.h"

namespace oru::format_internal {

int NarrowFill(wchar_t fill) {
  char buffer[MB_LEN_MAX];
  std::mbstate_t state{};
  const size_t length = std::wcrtomb(buffer, fill, &state);
  // wcrtomb's error value, (size_t)-1, is rejected here too.
  if (length != 1) return -1;
  return static_cast<unsigned char>(buffer[0]);
}

}  // namespace oru::format_internal
