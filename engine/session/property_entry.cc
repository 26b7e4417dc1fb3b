/*
 * Manages the two heap parts of a property entry, the value holder and the data buffer, and builds
 * the entry triples of category events. Copies duplicate both parts and moves hand them over, so
 * each part has one owner and is deleted once.
 */
#include "engine/session/property_entry.h"

#include <cstring>
#include <memory>
#include <utility>

namespace tarnex::tcx {
namespace {

// A copy of data[0, length), or null when there is nothing to copy.
std::uint8_t* CopyData(const std::uint8_t* data, std::uint32_t length) {
  if (data == nullptr || length == 0) return nullptr;
  auto* copy = new std::uint8_t[length];
  std::memcpy(copy, data, length);
  return copy;
}

}  // namespace

PROPERTY_ENTRY::PROPERTY_ENTRY(const PROPERTY_ENTRY& other)
    : key(other.key), dataLength(other.dataLength) {
  std::memcpy(reserved, other.reserved, sizeof(reserved));
  // If copying the data throws, this entry's destructor does not run, so the smart pointer must
  // free the clone.
  std::unique_ptr<BASE_PROPERTY_TYPE> holder(other.value != nullptr ? other.value->clone()
                                                                     : nullptr);
  data = CopyData(other.data, other.dataLength);
  value = holder.release();
  // A null buffer always goes with length 0 in a copy.
  if (data == nullptr) dataLength = 0;
}

// Being noexcept lets a growing PropertyList move its entries instead of cloning them. The source
// keeps its key but owns nothing.
PROPERTY_ENTRY::PROPERTY_ENTRY(PROPERTY_ENTRY&& other) noexcept
    : key(other.key), value(other.value), data(other.data), dataLength(other.dataLength) {
  std::memcpy(reserved, other.reserved, sizeof(reserved));
  other.value = nullptr;
  other.data = nullptr;
  other.dataLength = 0;
}

PROPERTY_ENTRY& PROPERTY_ENTRY::operator=(const PROPERTY_ENTRY& other) {
  if (this != &other) {
    PROPERTY_ENTRY copy(other);  // may throw; *this stays as it was
    *this = std::move(copy);
  }
  return *this;
}

PROPERTY_ENTRY& PROPERTY_ENTRY::operator=(PROPERTY_ENTRY&& other) noexcept {
  // Without this test a self-move would delete the parts it is about to take.
  if (this != &other) {
    delete value;
    delete[] data;
    key = other.key;
    std::memcpy(reserved, other.reserved, sizeof(reserved));
    value = other.value;
    data = other.data;
    dataLength = other.dataLength;
    other.value = nullptr;
    other.data = nullptr;
    other.dataLength = 0;
  }
  return *this;
}

PROPERTY_ENTRY::~PROPERTY_ENTRY() {
  delete value;
  delete[] data;
}

namespace {

template <class Reason>
void AppendEvent(PropertyList& list, std::uint32_t category, std::uint32_t weight,
                 Reason reason) {
  // With room for all three, emplace_back need not reallocate, so it cannot throw while a new
  // holder has no owner yet.
  list.reserve(list.size() + 3);
  list.emplace_back(PT_CATEGORY, new PROPERTY_TYPE<unsigned int>(category));
  list.emplace_back(PT_WEIGHT, new PROPERTY_TYPE<unsigned int>(weight));
  // The holder keeps the reason's own type, while value32 reads either type as 32 bits.
  list.emplace_back(PT_REASON, new PROPERTY_TYPE<Reason>(reason));
}

}  // namespace

void AppendCategoryEvent(PropertyList& list, std::uint32_t category, std::uint32_t weight,
                         TCX_Reason reason) {
  AppendEvent(list, category, weight, reason);
}

void AppendCategoryEvent(PropertyList& list, std::uint32_t category, std::uint32_t weight,
                         unsigned int reason) {
  AppendEvent(list, category, weight, reason);
}

}  // namespace tarnex::tcx
