/*
 * Decodes descriptor bytes into views and blocks that point back into the same bytes. Numbers and
 * single bytes are the base; blocks and type headers are read with them, and fields and bodies
 * with those. A bounded read that would pass its end sets the cursor's overrun flag, which no
 * reader here clears, so several reads can be chained and the flag tested once before their
 * results are used.
 */
#include "runtime/value/type_descriptor.h"

namespace oru::detail {

namespace {

// Shared by both forms; `end` is null for the unbounded one.
uint32_t DecodeVarint(const uint8_t*& pos, const uint8_t* end, bool* overrun) {
  uint32_t value = 0;
  for (size_t i = 0; i < kMaxVarintBytes; ++i) {
    if (end != nullptr && pos == end) {
      *overrun = true;
      return 0;
    }
    const uint8_t byte = *pos++;
    // Seven bits per byte, lowest first: AC 02 is 44 + (2 << 7) = 300. The shift is made in 64
    // bits because the fifth byte moves by 28, and the cast then drops whatever lies above bit 31.
    value |= static_cast<uint32_t>(static_cast<uint64_t>(byte & 0x7f) << (7 * i));
    if ((byte & 0x80) == 0) return value;
  }
  // The overrun flag is not set here, so the caller sees a plain 0 with the cursor five bytes on.
  return 0;  // the fifth byte still announced another one
}

}  // namespace

uint32_t ReadVarint(DescriptorCursor& cursor) {
  return DecodeVarint(cursor.pos, cursor.end, &cursor.overrun);
}

uint32_t ReadVarint(const uint8_t*& cursor) {
  bool unused = false;
  return DecodeVarint(cursor, nullptr, &unused);
}

uint8_t ReadByte(DescriptorCursor& cursor) {
  if (cursor.pos == cursor.end) {
    cursor.overrun = true;
    return 0;
  }
  return *cursor.pos++;
}

DescriptorBlock ReadBlock(DescriptorCursor& cursor) {
  const uint32_t length = ReadVarint(cursor);
  if (length == 0 || cursor.overrun) return DescriptorBlock{nullptr, nullptr};
  if (length > cursor.left()) {
    cursor.overrun = true;
    // The rest is consumed so that later reads cannot take the cut-off block's bytes for something
    // else.
    cursor.pos = cursor.end;
    return DescriptorBlock{nullptr, nullptr};
  }
  DescriptorBlock block{cursor.pos, cursor.pos + length};
  cursor.pos += length;
  return block;
}

TypeView ReadTypeHeader(const TypeRecord* const* references, DescriptorCursor& cursor) {
  TypeView view{references, 0, 0, nullptr, 0};
  const uint32_t length = ReadVarint(cursor);
  if (cursor.overrun) return view;
  if (length == 0 || length > cursor.left()) {
    cursor.overrun = true;
    cursor.pos = cursor.end;
    return view;
  }
  const uint8_t* const header_end = cursor.pos + length;
  // A cursor of its own keeps the flags and size inside L. The bytes 04 1e 04 01 14 give flags
  // 0x1e, size 4 and the two-byte body 01 14.
  DescriptorCursor header{cursor.pos, header_end};
  const uint8_t flags = ReadByte(header);
  const uint32_t size = ReadVarint(header);
  cursor.pos = header_end;
  if (header.overrun) {
    cursor.overrun = true;
    return view;
  }
  view.size = size;
  view.flags = flags;
  view.body = header.pos;
  view.bodyLength = static_cast<uint64_t>(header_end - header.pos);
  return view;
}

TypeView ParseTypeHeader(const TypeRecord& record) {
  if (record.descriptor == nullptr) {
    return TypeView{record.references, 0, 0, nullptr, 0};
  }
  // A record stores no length, so L is read once unbounded to find the end; the cursor then starts
  // at L again because ReadTypeHeader reads it itself.
  const uint8_t* after_length = record.descriptor;
  const uint32_t length = ReadVarint(after_length);
  DescriptorCursor cursor{record.descriptor, after_length + length};
  return ReadTypeHeader(record.references, cursor);
}

bool ReadField(const TypeRecord* const* references, DescriptorCursor& cursor, FieldEntry* field) {
  // A list that simply ends leaves overrun unset, while a malformed entry sets it, so a caller can
  // tell the two apart.
  if (cursor.overrun || cursor.pos >= cursor.end) return false;
  const uint8_t name_length = ReadByte(cursor);
  if (name_length > cursor.left()) {
    cursor.overrun = true;
    return false;
  }
  cursor.pos += name_length;
  field->offset = ReadVarint(cursor);
  field->view = ReadTypeHeader(references, cursor);
  return !cursor.overrun;
}

const TypeRecord* ReferencedRecord(const TypeRecord* const* references, uint8_t index) {
  if (references == nullptr) return nullptr;
  // The table carries no length, so the index must name an entry that exists.
  return references[index];
}

TypeBody DecodeBody(const TypeView& view) {
  TypeBody body;
  if (view.bodyLength == 0) return body;
  DescriptorCursor cursor = BodyOperands(view);
  // The operands of Array, Vector and Optional: the inner flags and size;
  // the inner body takes the rest.
  auto read_inner = [&] {
    // For the Array body 03 1e 04 01 14 the inner view gets flags 0x1e, size 4 and the body 01 14.
    const uint8_t flags = ReadByte(cursor);
    const uint32_t size = ReadVarint(cursor);
    body.inner = RestOfBodyView(view.references, size, flags, cursor);
  };
  auto read_record = [&] {
    const uint8_t index = ReadByte(cursor);
    if (!cursor.overrun) body.record = ReferencedRecord(view.references, index);
  };
  BodyForm form = BodyForm::Bytes;  // Plain, PlainPair, codes above Custom
  switch (static_cast<TypeCode>(view.body[0])) {
    case TypeCode::Reference:
      read_record();
      form = BodyForm::Reference;
      break;
    case TypeCode::InterfaceReference:
      read_record();
      form = BodyForm::InterfaceReference;
      break;
    case TypeCode::Primitive:
      body.kind = ReadByte(cursor);
      form = BodyForm::Primitive;
      break;
    case TypeCode::Array:
      read_inner();
      form = BodyForm::Array;
      break;
    case TypeCode::Vector:
      read_inner();
      form = BodyForm::Vector;
      break;
    case TypeCode::Optional:
      read_inner();
      form = BodyForm::Optional;
      break;
    case TypeCode::Struct:
      ReadByte(cursor);
      body.fields[0] = ReadBlock(cursor);
      form = BodyForm::Struct;
      break;
    case TypeCode::StructPair:
      ReadByte(cursor);
      body.fields[0] = ReadBlock(cursor);
      body.fields[1] = ReadBlock(cursor);
      form = BodyForm::StructPair;
      break;
    case TypeCode::Interface:
      form = BodyForm::Interface;
      break;
    case TypeCode::Custom:
      form = BodyForm::Custom;
      break;
    case TypeCode::Plain:
    case TypeCode::PlainPair:
      break;
  }
  // Operands that ran over leave the form at None although other members may be filled, so `form`
  // has to be checked first.
  if (!cursor.overrun) body.form = form;
  return body;
}

}  // namespace oru::detail
