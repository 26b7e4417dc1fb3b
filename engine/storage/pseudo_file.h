// A ReadableFileI over a byte string that the caller owns and that outlives
// the file. Seek accepts positions up to and including the size (compared
// unsigned; beyond answers -1 and keeps the old position). Read answers -1
// and copies nothing when more bytes are asked than remain after the
// position; it does not advance the position (the database library seeks
// before every read). The destructor leaves the buffer alone.
//
// Not thread-safe: one reader at a time. Never throws.

#ifndef RZK_ENGINE_STORAGE_PSEUDO_FILE_H_
#define RZK_ENGINE_STORAGE_PSEUDO_FILE_H_

#include <cstdint>
#include <string>

#include "url_database/readable_file.h"

namespace tarnex::tcx {

class PseudoFile final : public um::ReadableFileI {
 public:
  explicit PseudoFile(const std::string* buffer) : buffer_(buffer) {}

  std::int64_t Seek(std::uint64_t position) override;
  std::int64_t Size() override;
  std::int64_t Read(void* destination, std::uint64_t count) override;

 private:
  const std::string* buffer_;  // not owned
  std::uint64_t position_ = 0;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STORAGE_PSEUDO_FILE_H_
