/*
 * Next searches the bytes already read for a NUL and calls Refill for more until one turns up or
 * the section is used up. Between calls, cursor_ to end_ holds bytes read but not handed out. The
 * first Refill allocates the block, so an empty section takes none.
 */
#include "url_database/mask/legacy/mask_section_reader.h"

#include <algorithm>
#include <cstring>

#include "url_database/load/file_reader.h"

namespace um {
namespace db {
namespace mask {

// The window is at least 1 byte because growth is by doubling, and 0 would stay 0.
MaskSectionReader::MaskSectionReader(LoadArena& arena, ReadableFileI& file, uint64_t offset,
                                     uint64_t size, uint64_t window)
    : arena_(arena),
      file_(file),
      fileOffset_(offset),
      unread_(size),
      windowSize_(std::max<uint64_t>(1, std::min(size, window))) {}

MaskSectionReader::~MaskSectionReader() {
  if (block_ != nullptr) {
    LoadArena::BlockList::Unlink(block_);
    arena_.Release(block_);
  }
}

bool MaskSectionReader::Next(const uint8_t** begin, const uint8_t** nul) {
  uint64_t searched = 0;  // bytes from cursor_ known to hold no NUL
  for (;;) {
    const uint64_t have = static_cast<uint64_t>(end_ - cursor_);
    if (have > searched) {
      uint8_t* const found = static_cast<uint8_t*>(
          std::memchr(cursor_ + searched, 0, static_cast<size_t>(have - searched)));
      if (found != nullptr) {
        *begin = cursor_;
        *nul = found;
        cursor_ = found + 1;
        return true;
      }
      // Counted from cursor_, so it still holds after Refill moves the bytes, and a long mask is
      // not searched again from its start.
      searched = have;
    }
    if (!Refill()) return false;
  }
}

bool MaskSectionReader::Refill() {
  if (unread_ == 0) return false;
  const uint64_t kept = static_cast<uint64_t>(end_ - cursor_);
  // With a window of 4 full of one mask and 6 bytes unread, the window becomes min(8, 10) = 8,
  // then min(16, 10) = 10.
  if (block_ == nullptr || kept == windowSize_) {
    // A mask longer than the window: double it, within the section.
    if (block_ != nullptr) windowSize_ = std::min(2 * windowSize_, kept + unread_);
    LoadArena::Block* grown = arena_.AllocateBestFit(windowSize_);
    if (kept > 0) std::memcpy(grown->Data(), cursor_, static_cast<size_t>(kept));
    // The old block goes only after the copy, since cursor_ points into it.
    if (block_ != nullptr) {
      LoadArena::BlockList::Unlink(block_);
      arena_.Release(block_);
    }
    block_ = grown;
  } else if (kept > 0) {
    std::memmove(block_->Data(), cursor_, static_cast<size_t>(kept));
  }
  uint8_t* const window = block_->Data();
  const uint64_t more = std::min(windowSize_ - kept, unread_);
  ReadExactly(file_, fileOffset_, window + kept, more);
  fileOffset_ += more;
  unread_ -= more;
  cursor_ = window;
  end_ = window + kept + more;
  return true;
}

}  // namespace mask
}  // namespace db
}  // namespace um
