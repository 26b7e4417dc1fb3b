// Reads arbitrary bytes as a type descriptor and walks its whole structure:
// headers, operands, field lists, blocks. Every read must stay inside the
// input, and every cursor must end within its bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/value/type_descriptor.h"

namespace {

using oru::detail::DescriptorBlock;
using oru::detail::DescriptorCursor;
using oru::detail::FieldEntry;
using oru::detail::TypeCode;
using oru::detail::TypeView;

constexpr int kMaxDepth = 24;

void Check(bool condition) {
  if (!condition) std::abort();
}

void WalkBody(const TypeView& view, int depth);

void WalkFields(DescriptorBlock block, int depth) {
  if (block.begin == nullptr) return;
  DescriptorCursor cursor{block.begin, block.end};
  FieldEntry field;
  while (oru::detail::ReadField(nullptr, cursor, &field)) {
    Check(field.view.body >= block.begin &&
          field.view.body + field.view.bodyLength <= block.end);
    WalkBody(field.view, depth + 1);
  }
  Check(cursor.pos >= block.begin && cursor.pos <= block.end);
}

void WalkBody(const TypeView& view, int depth) {
  if (depth > kMaxDepth || view.bodyLength == 0) return;
  DescriptorCursor cursor = oru::detail::BodyOperands(view);
  switch (static_cast<TypeCode>(view.body[0])) {
    case TypeCode::Array:
    case TypeCode::Vector:
    case TypeCode::Optional: {
      const uint8_t flags = oru::detail::ReadByte(cursor);
      const uint32_t size = oru::detail::ReadVarint(cursor);
      if (cursor.overrun) return;
      WalkBody(oru::detail::RestOfBodyView(nullptr, size, flags, cursor),
               depth + 1);
      return;
    }
    case TypeCode::Struct: {
      oru::detail::ReadByte(cursor);
      WalkFields(oru::detail::ReadBlock(cursor), depth);
      return;
    }
    case TypeCode::StructPair: {
      oru::detail::ReadByte(cursor);
      const DescriptorBlock first = oru::detail::ReadBlock(cursor);
      const DescriptorBlock second = oru::detail::ReadBlock(cursor);
      WalkFields(first, depth);
      WalkFields(second, depth);
      return;
    }
    case TypeCode::Interface: {
      for (int i = 0; i < 4; ++i) oru::detail::ReadByte(cursor);
      oru::detail::ReadVarint(cursor);
      oru::detail::ReadVarint(cursor);
      oru::detail::ReadBlock(cursor);
      return;
    }
    case TypeCode::PlainPair: {
      for (int i = 0; i < 2; ++i) {
        const DescriptorBlock block = oru::detail::ReadBlock(cursor);
        if (block.begin == nullptr) continue;
        DescriptorCursor inner{block.begin, block.end};
        oru::detail::ReadByte(inner);
        oru::detail::ReadVarint(inner);
      }
      return;
    }
    default:
      oru::detail::ReadByte(cursor);
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that any overread is caught.
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (size != 0) std::memcpy(bytes, data, size);
  DescriptorCursor cursor{bytes, bytes + size};
  while (cursor.pos < cursor.end && !cursor.overrun) {
    const uint8_t* before = cursor.pos;
    const TypeView view = oru::detail::ReadTypeHeader(nullptr, cursor);
    Check(cursor.pos > before && cursor.pos <= cursor.end);
    if (view.bodyLength != 0) {
      Check(view.body >= bytes && view.body + view.bodyLength <= bytes + size);
    }
    WalkBody(view, 0);
  }
  std::free(bytes);
  return 0;
}
