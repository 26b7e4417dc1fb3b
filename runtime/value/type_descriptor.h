// Type descriptors: compact byte strings in constant data that say how a
// value of a run-time type is laid out, whether it needs work to copy or to
// destroy, and what it is built of.
//
// A descriptor starts with a type header: L (LEB128, bytes up to the end of
// the body), one flags byte, the value size (LEB128) and the body. The body's
// first byte is a TypeCode followed by the code's operands. Field lists are
// runs of (name length, name, offset, type header) entries filling a block.
//
// Everything here reads descriptors in place and allocates nothing. Reads are
// bounded by the enclosing header or block, so a malformed descriptor makes
// the walk stop early instead of reading past its bytes.
//
// Thread safety: all functions are pure over constant data.

#ifndef RZK_RUNTIME_VALUE_TYPE_DESCRIPTOR_H_
#define RZK_RUNTIME_VALUE_TYPE_DESCRIPTOR_H_

#include <cstddef>
#include <cstdint>

namespace oru::detail {

enum class TypeCode : uint8_t {
  Reference = 0,
  Primitive = 1,
  Plain = 2,
  Array = 3,
  Struct = 4,
  StructPair = 5,
  Interface = 6,
  Vector = 7,
  Optional = 8,
  InterfaceReference = 9,
  PlainPair = 10,
  Custom = 11,
};

// Primitive kinds (also the type tags of exception properties).
enum PrimitiveKind : uint8_t {
  kPrimitiveString = 7,    // narrow oru::basic_string_t
  kPrimitiveString16 = 8,  // 16-bit oru::basic_string_t
  kPrimitiveString32 = 9,  // 32-bit oru::basic_string_t
  kPrimitiveInt32 = 20,
  kPrimitiveUInt32 = 21,
  kPrimitiveInt64 = 22,
  kPrimitiveUInt64 = 23,
  kPrimitiveAnyValue = 32,  // oru::detail::AnyValue
};

// Type flags.
inline constexpr uint8_t kTypeNoDestroy = 0x04;  // destroying needs no work
inline constexpr uint8_t kTypeCopyBytes = 0x08;  // copied as its bytes

// Entry of a reference table that holds a Custom value's handler object.
inline constexpr size_t kCustomHandlerEntry = 4;

// A described type as the program stores it. The reference table is indexed
// by the Reference, StructPair, Interface and InterfaceReference operands.
struct TypeRecord {
  const uint8_t* descriptor;
  const TypeRecord* const* references;
};

// A type header made ready for walking; points into constant data.
struct TypeView {
  const TypeRecord* const* references;
  uint64_t size;
  uint8_t flags;
  const uint8_t* body;
  uint64_t bodyLength;
};

// A read position inside a descriptor with the end it must not pass. A read
// that would pass the end consumes the rest and sets `overrun`.
struct DescriptorCursor {
  const uint8_t* pos;
  const uint8_t* end;
  bool overrun = false;

  size_t left() const { return static_cast<size_t>(end - pos); }
};

// The bytes of a block, or {nullptr, nullptr} for an empty one.
struct DescriptorBlock {
  const uint8_t* begin;
  const uint8_t* end;
};

// Longest LEB128 number: five bytes.
inline constexpr size_t kMaxVarintBytes = 5;

// Unsigned LEB128, at most five bytes, cut to 32 bits. A number whose fifth
// byte still has its top bit set reads as 0 after five bytes.
uint32_t ReadVarint(DescriptorCursor& cursor);

// The unbounded form for descriptors in the program's constant data.
uint32_t ReadVarint(const uint8_t*& cursor);

uint8_t ReadByte(DescriptorCursor& cursor);

// A number L and the L bytes after it. L = 0 (or an unreadable L) is an empty
// block and reading goes on after the number.
DescriptorBlock ReadBlock(DescriptorCursor& cursor);

// Reads one type header (L, flags, size, body) at the cursor and moves past
// it. An L of 0 or one that overruns the cursor gives a view with an empty
// body (which needs no work) and sets the cursor's overrun flag.
TypeView ReadTypeHeader(const TypeRecord* const* references, DescriptorCursor& cursor);

// The view of a stored type: its header read with its own reference table.
TypeView ParseTypeHeader(const TypeRecord& record);

// One entry of a field list: a type header placed at an offset.
struct FieldEntry {
  uint32_t offset;
  TypeView view;
};

// Reads the next entry of a field list (name length, name, offset, type
// header). False at the end of the list or when the entry is malformed.
bool ReadField(const TypeRecord* const* references, DescriptorCursor& cursor, FieldEntry* field);

// The referenced record of a view's table entry, or null without a table.
const TypeRecord* ReferencedRecord(const TypeRecord* const* references, uint8_t index);

// A cursor over the operands of a view's body (after the type code).
inline DescriptorCursor BodyOperands(const TypeView& view) {
  DescriptorCursor cursor{view.body, view.body + view.bodyLength};
  if (view.bodyLength > 0) ++cursor.pos;
  return cursor;
}

// The view of a component that follows its flags and size operands and
// takes the rest of its parent's body (array and vector elements, the inner
// value of an optional).
inline TypeView RestOfBodyView(const TypeRecord* const* references, uint64_t size, uint8_t flags,
                               const DescriptorCursor& cursor) {
  return TypeView{references, size, flags, cursor.pos,
                  static_cast<uint64_t>(cursor.end - cursor.pos)};
}

// What a view's body asks of a value: its code with the operands decoded.
// Copy, destroy and every other walk of described values read bodies only
// through DecodeBody.
enum class BodyForm : uint8_t {
  None,   // an empty body, or operands that overrun it: no work at all
  Bytes,  // Plain, PlainPair and codes above Custom: the value's bytes only
  Reference,
  Primitive,
  Array,
  Struct,
  StructPair,
  Interface,
  Vector,
  Optional,
  InterfaceReference,
  Custom,
};

struct TypeBody {
  BodyForm form = BodyForm::None;
  // Primitive: the primitive kind.
  uint8_t kind = 0;
  // Reference, InterfaceReference: the table entry named (null without a
  // table).
  const TypeRecord* record = nullptr;
  // Array, Vector, Optional: the element (or inner value) with its flags and
  // size, taking the rest of the body.
  TypeView inner{};
  // Struct: the field list in fields[0]; StructPair: both lists.
  DescriptorBlock fields[2] = {};
};

// Decodes the operands that values use: Reference and InterfaceReference
// one index, Primitive a kind, Array, Vector and Optional flags and a size,
// Struct a byte and a block, StructPair an index and two blocks. The
// operands that no value uses (those of Plain, PlainPair and Interface, and
// the index of StructPair) are not read or resolved.
TypeBody DecodeBody(const TypeView& view);

// True when the view's body starts with `code`.
inline bool HasCode(const TypeView& view, TypeCode code) {
  return view.bodyLength > 0 && view.body[0] == static_cast<uint8_t>(code);
}

}  // namespace oru::detail

#endif  // RZK_RUNTIME_VALUE_TYPE_DESCRIPTOR_H_
