// Where the password of a URL's user information lies, so that traces can
// write it masked:
//
//   "http://user:secret@host/path" -> [12, 18), the bytes of "secret"
//
// The authority is what follows "://" (or the text's start when no scheme
// comes before the first '/', '?' or '#'), up to the next '/', '?', '#' or
// '\'; its user information runs to the last '@', and the password from the
// first ':' in it.
//
// Reads only the `length` bytes given; never throws, never allocates.

#ifndef RZK_URL_DATABASE_URL_PASSWORD_H_
#define RZK_URL_DATABASE_URL_PASSWORD_H_

#include <cstdint>

namespace um {

// [begin, end) in bytes; begin == end == 0 when there is no password.
struct PasswordSpan {
  std::uint64_t begin;
  std::uint64_t end;
};

PasswordSpan FindUrlPassword(const char* url, std::uint64_t length) noexcept;

}  // namespace um

#endif  // RZK_URL_DATABASE_URL_PASSWORD_H_
