// Property entries: the keyed values of an event, a results list or a
// chunk's context.
//
// An entry owns its value holder and its data buffer. Copying clones the
// holder and copies the buffer (when non-null with a non-zero length);
// moving takes both. Copies may throw std::bad_alloc and then leave the
// target as it was.

#ifndef RZK_ENGINE_SESSION_PROPERTY_ENTRY_H_
#define RZK_ENGINE_SESSION_PROPERTY_ENTRY_H_

#include <cstdint>
#include <vector>

#include "engine/tcx.h"

namespace tarnex::tcx {

class BASE_PROPERTY_TYPE {
 public:
  virtual ~BASE_PROPERTY_TYPE() = default;
  virtual BASE_PROPERTY_TYPE* clone() const = 0;
  // The 32-bit value inside the holder.
  virtual const std::uint32_t* value32() const = 0;
};

template <class T>
class PROPERTY_TYPE final : public BASE_PROPERTY_TYPE {
  static_assert(sizeof(T) == 4, "event values are 32 bits wide");

 public:
  explicit PROPERTY_TYPE(T value) : value_(value) {}
  PROPERTY_TYPE* clone() const override { return new PROPERTY_TYPE(value_); }
  const std::uint32_t* value32() const override {
    return reinterpret_cast<const std::uint32_t*>(&value_);
  }
  T value() const { return value_; }

 private:
  T value_;
};

class PROPERTY_ENTRY {
 public:
  PROPERTY_ENTRY() = default;
  // Takes ownership of value.
  PROPERTY_ENTRY(std::uint32_t key, BASE_PROPERTY_TYPE* value) : key(key), value(value) {}
  PROPERTY_ENTRY(const PROPERTY_ENTRY& other);
  PROPERTY_ENTRY(PROPERTY_ENTRY&& other) noexcept;
  PROPERTY_ENTRY& operator=(const PROPERTY_ENTRY& other);
  PROPERTY_ENTRY& operator=(PROPERTY_ENTRY&& other) noexcept;
  ~PROPERTY_ENTRY();

  std::uint32_t key = 0;
  std::uint32_t reserved[4] = {0, 0, 0, 0};
  BASE_PROPERTY_TYPE* value = nullptr;  // owned
  std::uint8_t* data = nullptr;         // owned (new[])
  std::uint32_t dataLength = 0;
};

typedef std::vector<PROPERTY_ENTRY> PropertyList;

// Appends the three entries of a category event (category, weight, reason)
// to list; the reason is held as a TCX_Reason or as an unsigned int.
void AppendCategoryEvent(PropertyList& list, std::uint32_t category, std::uint32_t weight,
                         TCX_Reason reason);
void AppendCategoryEvent(PropertyList& list, std::uint32_t category, std::uint32_t weight,
                         unsigned int reason);

}  // namespace tarnex::tcx

// One event: its ordered property entries.
struct tcx_event {
  tarnex::tcx::PropertyList properties;
};

#endif  // RZK_ENGINE_SESSION_PROPERTY_ENTRY_H_
