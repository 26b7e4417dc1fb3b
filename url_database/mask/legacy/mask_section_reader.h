// Reads a mask section through a window of bounded size instead of whole:
// the window holds at least one complete mask (it grows for a mask longer
// than itself), so a section of any size costs the pages of one window, and
// those come back to the arena's free blocks for the next section.
//
// Reads come in the file's order, each ReadExactly'd; a section that fits
// one window is read in one. Owns its window blocks (given back to the arena
// on every exit); not thread-safe.

#ifndef RZK_URL_DATABASE_MASK_LEGACY_MASK_SECTION_READER_H_
#define RZK_URL_DATABASE_MASK_LEGACY_MASK_SECTION_READER_H_

#include <cstdint>

#include "url_database/load/load_arena.h"
#include "url_database/readable_file.h"

namespace um {
namespace db {
namespace mask {

class MaskSectionReader {
 public:
  static constexpr uint64_t kDefaultWindow = 256 * 1024;

  // The section of `size` bytes at `offset` of `file`; nothing is read yet.
  // `window` is the first window's size (a test hook; at least 1).
  MaskSectionReader(LoadArena& arena, ReadableFileI& file, uint64_t offset, uint64_t size,
                    uint64_t window = kDefaultWindow);
  MaskSectionReader(const MaskSectionReader&) = delete;
  MaskSectionReader& operator=(const MaskSectionReader&) = delete;
  ~MaskSectionReader();

  // The next NUL-terminated mask: [*begin, *nul), valid until the next call.
  // False when the section's bytes end before a NUL. Throws what ReadExactly
  // and the arena throw.
  bool Next(const uint8_t** begin, const uint8_t** nul);

 private:
  // Moves the unread bytes to the window's start (into a larger window when
  // they fill it) and reads as many more as fit; false when none are left.
  bool Refill();

  LoadArena& arena_;
  ReadableFileI& file_;
  uint64_t fileOffset_;  // of the first byte not read yet
  uint64_t unread_;      // section bytes not read yet
  uint64_t windowSize_;
  LoadArena::Block* block_ = nullptr;
  uint8_t* cursor_ = nullptr;  // first byte not handed out yet
  uint8_t* end_ = nullptr;     // past the bytes read
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_LEGACY_MASK_SECTION_READER_H_
