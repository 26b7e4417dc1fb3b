// Positioned reads from a ReadableFileI with the library's failure rules.
//
// ReadExactly seeks to `offset` and reads exactly `size` bytes into `buffer`.
// A Seek that does not land on `offset`, or a Read answering -1, throws
// intl::FileIOError ReadFailed; a Read answering any other count throws
// ShortRead. Nothing is assumed about the position a Read leaves.

#ifndef RZK_URL_DATABASE_LOAD_FILE_READER_H_
#define RZK_URL_DATABASE_LOAD_FILE_READER_H_

#include <cstdint>

#include "url_database/readable_file.h"

namespace um {
namespace db {

void ReadExactly(ReadableFileI& file, uint64_t offset, void* buffer, uint64_t size);

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_LOAD_FILE_READER_H_