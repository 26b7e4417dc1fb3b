// DescriptionString: the 24-byte narrow text of an exception's message and
// description, always NUL-terminated, its heap buffer from malloc.
//
// Inline form: up to 23 characters in bytes 0..22, byte 23 holding 23 minus
// the length (so a full text's byte 23 is its terminator). Heap form: data
// pointer, length, and a capacity word holding half the allocation size with
// its top bit set (byte 23 is that word's top byte); the capacity is the
// allocation size minus 1.
//
// Thread safety: none; one owner at a time.

#ifndef RZK_RUNTIME_FORMAT_DESCRIPTION_STRING_H_
#define RZK_RUNTIME_FORMAT_DESCRIPTION_STRING_H_

#include <cstddef>
#include <cstdint>

namespace oru::detail {

class DescriptionString {
 public:
  static constexpr size_t kInlineCapacity = 23;

  DescriptionString() noexcept { Reset(); }
  ~DescriptionString() { FreeHeap(); }

  DescriptionString(const DescriptionString&) = delete;
  DescriptionString& operator=(const DescriptionString&) = delete;

  // Takes over the other's text; the other is left empty.
  DescriptionString(DescriptionString&& other) noexcept;
  DescriptionString& operator=(DescriptionString&& other) noexcept;

  const char* data() const;
  size_t size() const;
  size_t capacity() const;
  bool empty() const { return size() == 0; }
  bool is_heap() const { return (bytes_[23] & 0x80) != 0; }

  // Appends n characters (NULs included). Throws std::bad_alloc when malloc
  // fails or the length would overflow; the text is then unchanged.
  void Append(const char* text, size_t n);
  // Appends n copies of c.
  void AppendFill(char c, size_t n);

  // Replaces the text.
  void Assign(const char* text, size_t n);

  // Frees a heap buffer and becomes the empty inline text.
  void Clear() noexcept;

 private:
  void Reset() noexcept;
  void FreeHeap() noexcept;
  // Makes room for n more characters; returns where they go.
  char* Grow(size_t n);
  void SetSize(size_t size) noexcept;

  char* heap_data() const;
  uint64_t capacity_word() const;

  alignas(8) unsigned char bytes_[24];
};

static_assert(sizeof(DescriptionString) == 24);

}  // namespace oru::detail

#endif  // RZK_RUNTIME_FORMAT_DESCRIPTION_STRING_H_
