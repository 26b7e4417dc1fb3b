// A random-access byte source from which database images are read.
//
// Contract relied on by every reader: Seek(position) before each Read;
// Seek answers the new position or -1 when it lies beyond the end; Size
// answers the length in bytes; Read(buffer, count) answers count, or -1 when
// the read fails (some implementations also answer -1 when fewer than count
// bytes remain). A reader never relies on the position a Read leaves behind.
//
// Held through boost::shared_ptr. Not thread-safe: one reader at a time.

#ifndef RZK_URL_DATABASE_READABLE_FILE_H_
#define RZK_URL_DATABASE_READABLE_FILE_H_

#include <cstdint>

namespace um {

class ReadableFileI {
 public:
  virtual int64_t Seek(uint64_t position) = 0;
  virtual int64_t Size() = 0;
  virtual int64_t Read(void* buffer, uint64_t count) = 0;
  virtual ~ReadableFileI() = default;
};

}  // namespace um

#endif  // RZK_URL_DATABASE_READABLE_FILE_H_