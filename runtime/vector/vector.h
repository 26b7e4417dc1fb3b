// oru::vector_t: the framework vector that crosses the host boundary.
//
// Byte layout (32 bytes, part of the binary interface): begin, end, end of
// capacity, allocator (an optional host IAllocator holding one reference;
// null means malloc and free). Elements are contiguous; destroying the vector
// destroys them in order as their type requires, then gives the storage back
// and drops the allocator reference. A vector that owns references to its
// objects is oru::object_vector_t (runtime/vector/owned_ref.h), which
// releases each in order; raw pointers are left alone.
//
// Growth: appending to a full vector doubles the count (at least 4 places);
// growth past the largest count throws std::length_error ("vector::append",
// "vector::reserve"), a failed allocation std::bad_alloc, and the vector then
// keeps its earlier content.
//
// Thread safety: a vector belongs to one thread at a time.

#ifndef RZK_RUNTIME_VECTOR_VECTOR_H_
#define RZK_RUNTIME_VECTOR_VECTOR_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "runtime/memory/allocate_with.h"
#include "runtime/memory/throw_bad_alloc.h"

namespace oru {

class IAllocator;

template <class T>
class vector_t {
 public:
  using value_type = T;
  using size_type = std::uint64_t;
  using iterator = T*;
  using const_iterator = const T*;

  static constexpr size_type kMaxSize = std::numeric_limits<std::uint64_t>::max() / sizeof(T);

  vector_t() noexcept = default;

  // Empty, with one reference taken on `allocator` (which may be null).
  explicit vector_t(IAllocator* allocator) noexcept : allocator_(allocator) {
    detail::AddRefAllocator(allocator_);
  }

  // Shares the allocator (one more reference) and copies the elements.
  vector_t(const vector_t& other) : vector_t(other.allocator_) {
    reserve(other.size());
    for (const T& element : other) {
      ::new (static_cast<void*>(end_)) T(element);
      ++end_;
    }
  }

  // Takes over the storage; both vectors hold a reference on the allocator
  // afterwards, and the source is left empty.
  vector_t(vector_t&& other) noexcept : vector_t(other.allocator_) {
    begin_ = other.begin_;
    end_ = other.end_;
    capacityEnd_ = other.capacityEnd_;
    other.begin_ = other.end_ = other.capacityEnd_ = nullptr;
  }

  vector_t& operator=(const vector_t& other) {
    if (this != &other) {
      vector_t copy(other);
      swap(copy);
    }
    return *this;
  }

  vector_t& operator=(vector_t&& other) noexcept {
    if (this != &other) {
      vector_t moved(std::move(other));
      swap(moved);
    }
    return *this;
  }

  ~vector_t() {
    AssertLayout();
    DestroyRange(begin_, end_);
    if (begin_ != nullptr) detail::DeallocateWith(allocator_, begin_);
    detail::ReleaseAllocator(allocator_);
  }

  void swap(vector_t& other) noexcept {
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
    std::swap(capacityEnd_, other.capacityEnd_);
    std::swap(allocator_, other.allocator_);
  }

  size_type size() const noexcept { return static_cast<size_type>(end_ - begin_); }
  size_type capacity() const noexcept { return static_cast<size_type>(capacityEnd_ - begin_); }
  bool empty() const noexcept { return begin_ == end_; }
  IAllocator* allocator() const noexcept { return allocator_; }

  T* data() noexcept { return begin_; }
  const T* data() const noexcept { return begin_; }
  iterator begin() noexcept { return begin_; }
  iterator end() noexcept { return end_; }
  const_iterator begin() const noexcept { return begin_; }
  const_iterator end() const noexcept { return end_; }
  T& operator[](size_type i) noexcept { return begin_[i]; }
  const T& operator[](size_type i) const noexcept { return begin_[i]; }
  T& front() noexcept { return *begin_; }
  T& back() noexcept { return end_[-1]; }

  // Appends one element; `args` may refer to an element of this vector.
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (end_ != capacityEnd_) {
      ::new (static_cast<void*>(end_)) T(std::forward<Args>(args)...);
      return *end_++;
    }
    const size_type count = size();
    if (count >= kMaxSize) throw std::length_error("vector::append");
    size_type capacity = count > kMaxSize / 2 ? kMaxSize : 2 * count;
    if (capacity < 4) capacity = 4;
    T* storage = Allocate(capacity);
    // The new element first: its arguments may live in the old storage.
    try {
      ::new (static_cast<void*>(storage + count)) T(std::forward<Args>(args)...);
    } catch (...) {
      detail::DeallocateWith(allocator_, storage);
      throw;
    }
    try {
      Relocate(storage);
    } catch (...) {
      storage[count].~T();
      detail::DeallocateWith(allocator_, storage);
      throw;
    }
    Adopt(storage, count + 1, capacity);
    return storage[count];
  }

  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }

  // Appends `n` value-initialised (zero) elements.
  void append(size_type n) {
    const size_type count = size();
    if (n > capacity() - count) {
      if (n >= kMaxSize - count) throw std::length_error("vector::append");
      const size_type more = count > n ? count : n;
      size_type capacity = more > kMaxSize - count ? kMaxSize : count + more;
      if (capacity < 4) capacity = 4;
      Reallocate(capacity);
    }
    T* first = end_;
    try {
      for (size_type i = 0; i < n; ++i) {
        ::new (static_cast<void*>(end_)) T();
        ++end_;
      }
    } catch (...) {
      DestroyRange(first, end_);
      end_ = first;
      throw;
    }
  }

  // Makes room for `n` elements in all.
  void reserve(size_type n) {
    if (n > kMaxSize) throw std::length_error("vector::reserve");
    if (n <= capacity()) return;
    Reallocate(n);
  }

  // Removes the element at `position`, moving the later ones down.
  iterator erase(iterator position) {
    for (T* p = position; p + 1 != end_; ++p) *p = std::move(p[1]);
    --end_;
    end_->~T();
    return position;
  }

  void pop_back() noexcept {
    --end_;
    end_->~T();
  }

  void clear() noexcept {
    DestroyRange(begin_, end_);
    end_ = begin_;
  }

 private:
  static constexpr void AssertLayout() {
    static_assert(sizeof(vector_t) == 32);
    static_assert(std::is_standard_layout_v<vector_t>);
    static_assert(offsetof(vector_t, begin_) == 0);
    static_assert(offsetof(vector_t, end_) == 8);
    static_assert(offsetof(vector_t, capacityEnd_) == 16);
    static_assert(offsetof(vector_t, allocator_) == 24);
  }

  static void DestroyRange(T* first, T* last) noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (T* p = first; p != last; ++p) p->~T();
    }
  }

  // Storage for `capacity` elements (capacity <= kMaxSize, so the byte count
  // cannot wrap).
  T* Allocate(size_type capacity) {
    void* memory = detail::AllocateWith(allocator_, capacity * sizeof(T));
    if (memory == nullptr) detail::ThrowBadAlloc();
    return static_cast<T*>(memory);
  }

  // Moves the elements, in order, into `storage`. A throwing move destroys
  // the ones already made there and leaves the old storage as it was.
  void Relocate(T* storage) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (begin_ != nullptr) std::memcpy(storage, begin_, size() * sizeof(T));
    } else {
      T* made = storage;
      try {
        for (T* p = begin_; p != end_; ++p, ++made) {
          ::new (static_cast<void*>(made)) T(std::move_if_noexcept(*p));
        }
      } catch (...) {
        DestroyRange(storage, made);
        throw;
      }
    }
  }

  // Frees the old storage and takes `storage` with `count` elements.
  void Adopt(T* storage, size_type count, size_type capacity) noexcept {
    DestroyRange(begin_, end_);
    if (begin_ != nullptr) detail::DeallocateWith(allocator_, begin_);
    begin_ = storage;
    end_ = storage + count;
    capacityEnd_ = storage + capacity;
  }

  void Reallocate(size_type capacity) {
    T* storage = Allocate(capacity);
    try {
      Relocate(storage);
    } catch (...) {
      detail::DeallocateWith(allocator_, storage);
      throw;
    }
    Adopt(storage, size(), capacity);
  }

  T* begin_ = nullptr;
  T* end_ = nullptr;
  T* capacityEnd_ = nullptr;
  IAllocator* allocator_ = nullptr;
};

}  // namespace oru

#endif  // RZK_RUNTIME_VECTOR_VECTOR_H_
