// A ReadableFileI over bytes held in memory, with the contract of the
// engine's memory-image file: Seek to any position up to and including the
// size (compared unsigned; beyond answers -1 and keeps the old position);
// Read answers -1 when more bytes are asked than remain after the position,
// else copies them and does not move the position; Size answers the length.
//
// Faults can be injected by call number (counting from 0) to exercise the
// loader's read rules.

#ifndef RZK_TESTS_SUPPORT_DOZO_MEMORY_FILE_H_
#define RZK_TESTS_SUPPORT_DOZO_MEMORY_FILE_H_

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "url_database/readable_file.h"

namespace rzk::test {

struct FileFaults {
  int failRead = -1;   // this Read answers -1
  int shortRead = -1;  // this Read answers one byte less than asked
  int badSeek = -1;    // this Seek answers another position than asked
  bool negativeSize = false;
  int64_t sizeOverride = -2;  // >= -1: Size answers this
};

class MemoryFile : public um::ReadableFileI {
 public:
  explicit MemoryFile(std::string bytes, FileFaults faults = {});

  int64_t Seek(uint64_t position) override;
  int64_t Size() override;
  int64_t Read(void* buffer, uint64_t count) override;

  int reads() const { return reads_; }
  int seeks() const { return seeks_; }

 private:
  std::string bytes_;
  FileFaults faults_;
  uint64_t position_ = 0;
  int reads_ = 0;
  int seeks_ = 0;
};

boost::shared_ptr<um::ReadableFileI> MakeFile(std::string bytes, FileFaults faults = {});

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_DOZO_MEMORY_FILE_H_