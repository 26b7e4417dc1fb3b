// node_layout: the byte format of the records of a packed mask trie.
//
// A trie is a 4-byte-aligned buffer of records, the root's at offset 0. Every
// node that gets a record is an optional chain record followed directly by
// one branching record; bit 0x08 of the first byte tells them apart.
//
// Chain record (a run of single-child literal edges collapsed):
//   [0] 0x08   [1] n labels   [2, 2+n) labels   zero fill to (n + 5) & ~3,
//   where the chain's branching record starts.
// Branching record:
//   [0] flags: 0x01 `*` child, 0x02 `?` child, 0x04 accepting (id follows)
//   [1] t labelled children   [2, 2+t) labels, ascending in the trie's byte
//   order   zero fill to A = (t + 5) & ~3   [A] u32 id when accepting, then
//   t i32 child offsets in label order, then the `*` offset, then the `?`
//   offset. An offset is the distance from the start of this branching
//   record to the child's first record (its chain record when it has one).
// Integers are in host byte order (little-endian on every supported target).
//
// Thread safety: stateless helpers.

#ifndef RZK_URL_DATABASE_MASK_PACKED_TRIE_LAYOUT_H_
#define RZK_URL_DATABASE_MASK_PACKED_TRIE_LAYOUT_H_

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace um {
namespace db {
namespace mask {

struct node_layout {
  static constexpr uint8_t kStarChild = 0x01;
  static constexpr uint8_t kAnyByteChild = 0x02;
  static constexpr uint8_t kAccepting = 0x04;
  static constexpr uint8_t kChain = 0x08;
  static constexpr uint32_t kMaxTagCount = 255;

  // Bytes before the id (or the offsets) of a record with `count` labels.
  static constexpr uint32_t LabelAreaSize(uint32_t count) { return (count + 5) & ~3u; }

  static constexpr uint32_t ChainSize(uint32_t labels) { return LabelAreaSize(labels); }

  static constexpr uint64_t BranchingSize(uint64_t labelled, bool accepting, bool star,
                                          bool anyByte) {
    return ((labelled + 5) & ~uint64_t{3}) + 4 * uint64_t{accepting} +
           4 * (labelled + uint64_t{star} + uint64_t{anyByte});
  }

  // Stores a record's label count; counts above 255 do not fit the byte.
  static void set_tag_cnt(uint8_t* record, uint64_t count) {
    if (count > kMaxTagCount) throw std::out_of_range("node_layout::set_tag_cnt()");
    record[1] = static_cast<uint8_t>(count);
  }

  static bool IsChain(const uint8_t* record) { return (record[0] & kChain) != 0; }
  static uint32_t TagCount(const uint8_t* record) { return record[1]; }
  static const uint8_t* Labels(const uint8_t* record) { return record + 2; }

  // Branching-record fields.
  static uint32_t IdOffset(const uint8_t* record) { return LabelAreaSize(record[1]); }
  static uint32_t OffsetsStart(const uint8_t* record) {
    return LabelAreaSize(record[1]) + ((record[0] & kAccepting) ? 4 : 0);
  }
  static uint32_t StarSlot(const uint8_t* record) { return OffsetsStart(record) + 4 * record[1]; }
  static uint32_t AnyByteSlot(const uint8_t* record) {
    return StarSlot(record) + ((record[0] & kStarChild) ? 4 : 0);
  }

  static uint32_t ReadU32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  static int32_t ReadI32(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  static void WriteU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }
  static void WriteI32(uint8_t* at, int32_t value) { std::memcpy(at, &value, sizeof value); }
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_PACKED_TRIE_LAYOUT_H_