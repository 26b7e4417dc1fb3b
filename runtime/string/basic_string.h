// oru::basic_string_t: the framework string that crosses the host boundary,
// in narrow (char), 16-bit (char16_t, UTF-16) and 32-bit (char32_t) forms.
//
// Byte layout (48 bytes, part of the binary interface): data pointer, size,
// capacity (units, terminator excluded), allocator (an optional host
// IAllocator holding one reference; null means malloc and free), and a
// 16-byte inline buffer that holds short texts (15, 7 or 3 units). The text
// is always followed by one zero unit. An empty string points at its inline
// buffer.
//
// Growth doubles the capacity (at least to the size needed); growth past the
// largest size throws std::length_error, a failed allocation std::bad_alloc,
// and the string then keeps its earlier content.
//
// Thread safety: a string belongs to one thread at a time.

#ifndef RZK_RUNTIME_STRING_BASIC_STRING_H_
#define RZK_RUNTIME_STRING_BASIC_STRING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "runtime/memory/allocate_with.h"
#include "runtime/memory/throw_bad_alloc.h"

namespace oru {

class IAllocator;

template <class Unit>
class basic_string_t {
  static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2 || sizeof(Unit) == 4);

 public:
  using value_type = Unit;
  using size_type = std::uint64_t;

  static constexpr size_type kInlineCapacity = 16 / sizeof(Unit) - 1;
  // The largest size whose buffer (size + 1 units) still has a byte count.
  static constexpr size_type kMaxSize =
      std::numeric_limits<std::uint64_t>::max() / sizeof(Unit) - 1;

  // A heap buffer that a growing operation hands to its caller instead of
  // freeing it, so that text copied out of the old buffer stays readable.
  struct DeferredRelease {
    Unit* buffer = nullptr;
    IAllocator** allocator = nullptr;
    size_type units = 0;

    void ReleaseNow() noexcept {
      if (buffer != nullptr) detail::DeallocateWith(*allocator, buffer);
      buffer = nullptr;
    }
  };

  basic_string_t() noexcept { Reset(); }

  // Empty, with one reference taken on `allocator` (which may be null).
  explicit basic_string_t(IAllocator* allocator) noexcept : allocator_(allocator) {
    Reset();
    detail::AddRefAllocator(allocator_);
  }

  // The text up to its zero unit; a null text gives the empty string.
  basic_string_t(const Unit* text, IAllocator* allocator = nullptr) : basic_string_t(allocator) {
    if (text != nullptr) append(text, Length(text));
  }

  basic_string_t(const Unit* text, size_type length, IAllocator* allocator = nullptr)
      : basic_string_t(allocator) {
    append(text, length);
  }

  // Shares the allocator (one more reference) and copies the text.
  basic_string_t(const basic_string_t& other) : basic_string_t(other.allocator_) {
    append(other.data_, other.size_);
  }

  // Takes over a heap buffer, or copies an inline text. Both strings hold a
  // reference on the allocator afterwards; the source is left empty.
  basic_string_t(basic_string_t&& other) noexcept : basic_string_t(other.allocator_) {
    if (other.data_ != other.inline_) {
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
    } else {
      std::memcpy(inline_, other.inline_, sizeof(inline_));
      size_ = other.size_;
    }
    other.Reset();
  }

  basic_string_t& operator=(const basic_string_t& other) {
    if (this != &other) {
      basic_string_t copy(other);
      swap(copy);
    }
    return *this;
  }

  basic_string_t& operator=(basic_string_t&& other) noexcept {
    if (this != &other) {
      basic_string_t moved(static_cast<basic_string_t&&>(other));
      swap(moved);
    }
    return *this;
  }

  ~basic_string_t() {
    AssertLayout();
    if (data_ != inline_) detail::DeallocateWith(allocator_, data_);
    detail::ReleaseAllocator(allocator_);
  }

  void swap(basic_string_t& other) noexcept {
    const bool thisInline = data_ == inline_;
    const bool otherInline = other.data_ == other.inline_;
    Unit buffer[sizeof(inline_) / sizeof(Unit)];
    std::memcpy(buffer, inline_, sizeof(inline_));
    std::memcpy(inline_, other.inline_, sizeof(inline_));
    std::memcpy(other.inline_, buffer, sizeof(inline_));
    Swap(data_, other.data_);
    Swap(size_, other.size_);
    Swap(capacity_, other.capacity_);
    Swap(allocator_, other.allocator_);
    if (otherInline) data_ = inline_;
    if (thisInline) other.data_ = other.inline_;
  }

  const Unit* data() const noexcept { return data_; }
  Unit* data() noexcept { return data_; }
  const Unit* c_str() const noexcept { return data_; }
  size_type size() const noexcept { return size_; }
  size_type length() const noexcept { return size_; }
  size_type capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  IAllocator* allocator() const noexcept { return allocator_; }
  bool is_inline() const noexcept { return data_ == inline_; }
  const Unit* begin() const noexcept { return data_; }
  const Unit* end() const noexcept { return data_ + size_; }
  Unit operator[](size_type i) const noexcept { return data_[i]; }
  Unit& operator[](size_type i) noexcept { return data_[i]; }

  std::basic_string_view<Unit> view() const noexcept {
    return std::basic_string_view<Unit>(data_, size_);
  }

  // Empties the text; the buffer is kept.
  void clear() noexcept {
    size_ = 0;
    data_[0] = Unit(0);
  }

  // Makes room for `n` more units. With `deferred`, an old heap buffer goes
  // into the record (after the one it already held is freed) instead of
  // being freed here; the terminator is left to the operation that follows.
  void reserve_extra(size_type n, DeferredRelease* deferred = nullptr) {
    if (capacity_ - size_ >= n) return;
    if (n > kMaxSize - size_) {
      throw std::length_error("oru::basic_string_t::reserve_extra()");
    }
    Grow(size_ + n, deferred);
  }

  // Appends `n` units from `text`, which may point into this string.
  void append(const Unit* text, size_type n) {
    if (n == 0) return;
    DeferredRelease old;
    reserve_extra(n, &old);
    std::memmove(data_ + size_, text, n * sizeof(Unit));
    size_ += n;
    data_[size_] = Unit(0);
    old.ReleaseNow();
  }

  void append(const basic_string_t& other) { append(other.data_, other.size_); }

  void append(const Unit* text) {
    if (text != nullptr) append(text, Length(text));
  }

  // Appends `n` copies of `c`; answers n. A character that does not fit the
  // unit (above 0xFFFF for the 16-bit form) appends nothing and answers 0.
  size_type append(size_type n, char32_t c) {
    if (n == 0 || static_cast<std::uint64_t>(c) > kMaxUnit) return 0;
    reserve_extra(n);
    for (size_type i = 0; i < n; ++i) data_[size_ + i] = static_cast<Unit>(c);
    size_ += n;
    data_[size_] = Unit(0);
    return n;
  }

  void push_back(Unit c) { append(&c, 1); }

  // Opens a gap of `n` units at `position` (clamped to the size), moving the
  // tail behind it, and answers where the gap starts; the caller fills it.
  Unit* resize_extra_at(size_type position, size_type n) {
    if (position > size_) position = size_;
    if (n > kMaxSize - size_) {
      throw std::length_error("oru::basic_string_t::resize_extra_at");
    }
    reserve_extra(n);
    std::memmove(data_ + position + n, data_ + position, (size_ - position) * sizeof(Unit));
    size_ += n;
    data_[size_] = Unit(0);
    return data_ + position;
  }

  // Sets the size; new units are zero.
  void resize(size_type n) {
    if (n > size_) {
      Unit* gap = resize_extra_at(size_, n - size_);
      std::memset(gap, 0, (n - (gap - data_)) * sizeof(Unit));
    } else {
      size_ = n;
      data_[size_] = Unit(0);
    }
  }

  void assign(const Unit* text, size_type n) {
    if (text >= data_ && text <= data_ + size_) {
      basic_string_t copy(text, n, allocator_);
      swap(copy);
      return;
    }
    clear();
    append(text, n);
  }

  friend bool operator==(const basic_string_t& a, const basic_string_t& b) noexcept {
    return a.view() == b.view();
  }

 private:
  static constexpr std::uint64_t kMaxUnit = sizeof(Unit) == 1   ? 0xff
                                            : sizeof(Unit) == 2 ? 0xffff
                                                                : 0xffffffff;

  template <class V>
  static void Swap(V& a, V& b) noexcept {
    V t = a;
    a = b;
    b = t;
  }

  static size_type Length(const Unit* text) noexcept {
    size_type n = 0;
    while (text[n] != Unit(0)) ++n;
    return n;
  }

  static constexpr void AssertLayout() {
    static_assert(sizeof(basic_string_t) == 48);
    static_assert(std::is_standard_layout_v<basic_string_t>);
    static_assert(offsetof(basic_string_t, data_) == 0);
    static_assert(offsetof(basic_string_t, size_) == 8);
    static_assert(offsetof(basic_string_t, capacity_) == 16);
    static_assert(offsetof(basic_string_t, allocator_) == 24);
    static_assert(offsetof(basic_string_t, inline_) == 32);
  }

  void Reset() noexcept {
    data_ = inline_;
    size_ = 0;
    capacity_ = kInlineCapacity;
    inline_[0] = Unit(0);
  }

  // Moves the text to a heap buffer of at least `needed` units
  // (needed <= kMaxSize).
  void Grow(size_type needed, DeferredRelease* deferred) {
    size_type capacity = capacity_ > kMaxSize / 2 ? kMaxSize : 2 * capacity_;
    if (capacity < needed) capacity = needed;
    auto* buffer =
        static_cast<Unit*>(detail::AllocateWith(allocator_, (capacity + 1) * sizeof(Unit)));
    if (buffer == nullptr) detail::ThrowBadAlloc();
    std::memcpy(buffer, data_, size_ * sizeof(Unit));
    if (data_ != inline_) {
      if (deferred != nullptr) {
        deferred->ReleaseNow();
        deferred->buffer = data_;
        deferred->allocator = &allocator_;
        deferred->units = capacity_ + 1;
      } else {
        detail::DeallocateWith(allocator_, data_);
      }
    }
    data_ = buffer;
    capacity_ = capacity;
  }

  Unit* data_;
  size_type size_;
  size_type capacity_;
  IAllocator* allocator_ = nullptr;
  Unit inline_[16 / sizeof(Unit)];
};

using string_t = basic_string_t<char>;
using wstring_t = basic_string_t<char16_t>;
using u32string_t = basic_string_t<char32_t>;

}  // namespace oru

#endif  // RZK_RUNTIME_STRING_BASIC_STRING_H_
