/*
 * Constructors of the library's exceptions; std::runtime_error copies the text, so the caller's
 * string need not outlive the call.
 */
#include "url_database/errors.h"

namespace um {

Error::Error(const char* text) : std::runtime_error(text) {}

namespace db {

Error::Error(const char* text, ErrorCode code) : um::Error(text), code(code) {}

void ThrowError(ErrorCode code) { throw Error("", code); }

}  // namespace db

namespace intl {

FileIOError::FileIOError(FileIOErrorCode code) : um::Error(""), code(code) {}

}  // namespace intl
}  // namespace um
