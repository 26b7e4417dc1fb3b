/*
 * Implements a growing, NUL-terminated text that lives either inside the object's own bytes or in
 * a malloc buffer. In the heap form the bytes hold pointer, size and a capacity word with a flag;
 * in the inline form byte 23 holds the unused room. Appending calls Grow for space, writes the
 * characters and then calls SetSize, which records the length and terminates the text. Moves copy
 * the raw bytes and reset the source, so a buffer has one owner.
 */
#include "runtime/format/description_string.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "runtime/memory/throw_bad_alloc.h"

namespace oru::detail {

namespace {

// On a little-endian machine this bit is the top bit of byte 23, the byte that holds the unused
// room in the inline form.
constexpr uint64_t kHeapFlag = uint64_t{1} << 63;
constexpr size_t kDataOffset = 0;
constexpr size_t kSizeOffset = 8;
constexpr size_t kCapacityOffset = 16;

}  // namespace

// Makes the text empty and inline without freeing anything, so a heap buffer must be freed or
// handed over first.
void DescriptionString::Reset() noexcept {
  std::memset(bytes_, 0, sizeof(bytes_));
  bytes_[23] = static_cast<unsigned char>(kInlineCapacity);
}

char* DescriptionString::heap_data() const {
  char* data;
  std::memcpy(&data, bytes_ + kDataOffset, sizeof(data));
  return data;
}

uint64_t DescriptionString::capacity_word() const {
  uint64_t word;
  std::memcpy(&word, bytes_ + kCapacityOffset, sizeof(word));
  return word;
}

const char* DescriptionString::data() const {
  return is_heap() ? heap_data() : reinterpret_cast<const char*>(bytes_);
}

size_t DescriptionString::size() const {
  if (!is_heap()) return kInlineCapacity - bytes_[23];
  uint64_t size;
  std::memcpy(&size, bytes_ + kSizeOffset, sizeof(size));
  return size;
}

size_t DescriptionString::capacity() const {
  if (!is_heap()) return kInlineCapacity;
  // The word stores half the allocation, which is even, and one byte is kept for the NUL: 48 bytes
  // are stored as 24 and give capacity 47.
  return ((capacity_word() & ~kHeapFlag) << 1) - 1;
}

void DescriptionString::SetSize(size_t size) noexcept {
  if (is_heap()) {
    const uint64_t size64 = size;
    std::memcpy(bytes_ + kSizeOffset, &size64, sizeof(size64));
    heap_data()[size] = '\0';
  } else {
    bytes_[size] = '\0';
    bytes_[23] = static_cast<unsigned char>(kInlineCapacity - size);
  }
}

void DescriptionString::FreeHeap() noexcept {
  if (is_heap()) std::free(heap_data());
}

void DescriptionString::Clear() noexcept {
  FreeHeap();
  Reset();
}

DescriptionString::DescriptionString(DescriptionString&& other) noexcept {
  std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
  other.Reset();
}

DescriptionString& DescriptionString::operator=(DescriptionString&& other) noexcept {
  if (this != &other) {
    FreeHeap();
    std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
    other.Reset();
  }
  return *this;
}

// Returns the place to write n more characters, moving the text if the room is too small. The
// recorded size stays the old one until the caller calls SetSize.
char* DescriptionString::Grow(size_t n) {
  const size_t length = size();
  const size_t old_capacity = capacity();
  if (old_capacity - length >= n) {
    return const_cast<char*>(data()) + length;
  }
  // These checks keep the sums below, and the 2 added for the allocation, from wrapping.
  if (n > ~uint64_t{0} - 2 - length) ThrowBadAlloc();
  if (n > ~uint64_t{0} - 2 - old_capacity) ThrowBadAlloc();
  size_t new_capacity;
  // Doubles for small additions and grows by n for large ones. From capacity 47, adding 10 to 40
  // characters gives 94, hence 96 bytes and capacity 95.
  if (n >= old_capacity || old_capacity > (uint64_t{1} << 63) - 2) {
    new_capacity = old_capacity + n;
  } else {
    new_capacity = 2 * old_capacity;
  }
  if (new_capacity > ~uint64_t{0} - 2) ThrowBadAlloc();
  const size_t allocation = (new_capacity + 2) & ~size_t{1};
  char* buffer = static_cast<char*>(std::malloc(allocation));
  if (buffer == nullptr) ThrowBadAlloc();
  // The text must be copied before the header words are stored, because they overwrite inline
  // characters.
  std::memcpy(buffer, data(), length);
  buffer[length] = '\0';
  FreeHeap();
  const uint64_t size64 = length;
  const uint64_t word = (allocation >> 1) | kHeapFlag;
  std::memcpy(bytes_ + kDataOffset, &buffer, sizeof(buffer));
  std::memcpy(bytes_ + kSizeOffset, &size64, sizeof(size64));
  std::memcpy(bytes_ + kCapacityOffset, &word, sizeof(word));
  return buffer + length;
}

void DescriptionString::Append(const char* text, size_t n) {
  // Returns before text is touched, so it may be null when n is 0.
  if (n == 0) return;
  const size_t length = size();
  const char* old = data();
  if (capacity() - length >= n) {
    std::memmove(const_cast<char*>(old) + length, text, n);
  } else if (text >= old && text < old + length) {
    // Appending a piece of this text: Grow frees the buffer it lies in.
    char* saved = static_cast<char*>(std::malloc(n));
    if (saved == nullptr) ThrowBadAlloc();
    std::memcpy(saved, text, n);
    char* dest;
    try {
      dest = Grow(n);
    } catch (...) {
      std::free(saved);
      throw;
    }
    std::memcpy(dest, saved, n);
    std::free(saved);
  } else {
    std::memcpy(Grow(n), text, n);
  }
  SetSize(length + n);
}

void DescriptionString::AppendFill(char c, size_t n) {
  if (n == 0) return;
  const size_t length = size();
  char* dest = Grow(n);
  std::memset(dest, c, n);
  SetSize(length + n);
}

void DescriptionString::Assign(const char* text, size_t n) {
  // Built apart first, so text may point into this string, and a failed allocation leaves the old
  // content in place.
  DescriptionString fresh;
  fresh.Append(text, n);
  *this = std::move(fresh);
}

}  // namespace oru::detail
