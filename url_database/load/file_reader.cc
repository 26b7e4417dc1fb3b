/*
 * Seeks, then makes a single Read call, with no retry when fewer bytes arrive.
 */
#include "url_database/load/file_reader.h"

#include "url_database/errors.h"

namespace um {
namespace db {

void ReadExactly(ReadableFileI& file, uint64_t offset, void* buffer, uint64_t size) {
  using intl::FileIOError;
  using intl::FileIOErrorCode;
  const int64_t position = file.Seek(offset);
  // The sign is tested first, since -1 cast to unsigned would equal an offset of 2^64 - 1.
  if (position < 0 || static_cast<uint64_t>(position) != offset) {
    throw FileIOError(FileIOErrorCode::ReadFailed);
  }
  const int64_t got = file.Read(buffer, size);
  if (got == -1) throw FileIOError(FileIOErrorCode::ReadFailed);
  if (got < 0 || static_cast<uint64_t>(got) != size) throw FileIOError(FileIOErrorCode::ShortRead);
}

}  // namespace db
}  // namespace um
