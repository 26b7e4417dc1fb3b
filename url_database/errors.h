// The database library's exceptions.
//
// um::Error carries a text ("url parse error", "Not implemented yet",
// "Not supported"). um::db::Error carries a code and, except for the two
// NotAttached sites, an empty text: load diagnostics go to the trace sink.
// um::intl::FileIOError reports a failed or short read, always with an empty
// text. All are thrown by value and caught by reference.

#ifndef RZK_URL_DATABASE_ERRORS_H_
#define RZK_URL_DATABASE_ERRORS_H_

#include <cstdint>
#include <stdexcept>

namespace um {

class Error : public std::runtime_error {
 public:
  explicit Error(const char* text);
};

namespace db {

enum class ErrorCode : int32_t {
  BadFormat = 1,    // magic or major version of the image
  BadData = 2,      // a failed consistency check of the image
  NotAttached = 4,  // a mask engine or its load-phase data is missing
};

class Error : public um::Error {
 public:
  Error(const char* text, ErrorCode code);
  ErrorCode code;
};

// Throws db::Error with an empty text; the common exit of every failed check.
[[noreturn]] void ThrowError(ErrorCode code);

}  // namespace db

namespace intl {

enum class FileIOErrorCode : int32_t {
  ReadFailed = 1,  // the file's read (or seek, or size) failed
  ShortRead = 2,   // the read answered another count than asked
};

class FileIOError : public um::Error {
 public:
  explicit FileIOError(FileIOErrorCode code);
  FileIOErrorCode code;
};

}  // namespace intl
}  // namespace um

#endif  // RZK_URL_DATABASE_ERRORS_H_