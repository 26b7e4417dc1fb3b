// Reads arbitrary bytes as type descriptors and walks them through the
// decoder that copy and destroy use: headers, operands, field lists, inner
// values. Every read must stay inside the input, and every cursor must end
// within its bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/value/type_descriptor.h"

namespace {

using oru::detail::BodyForm;
using oru::detail::DescriptorBlock;
using oru::detail::DescriptorCursor;
using oru::detail::FieldEntry;
using oru::detail::TypeBody;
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
    Check(field.view.body >= block.begin && field.view.body + field.view.bodyLength <= block.end);
    WalkBody(field.view, depth + 1);
  }
  Check(cursor.pos >= block.begin && cursor.pos <= block.end);
}

// True when [begin, begin + length) lies inside the view's body.
bool InsideBody(const TypeView& view, const uint8_t* begin, uint64_t length) {
  return begin >= view.body && begin <= view.body + view.bodyLength &&
         length <= static_cast<uint64_t>(view.body + view.bodyLength - begin);
}

// Decodes the body as copy and destroy do and walks what it names.
void WalkBody(const TypeView& view, int depth) {
  if (depth > kMaxDepth) return;
  const TypeBody body = oru::detail::DecodeBody(view);
  switch (body.form) {
    case BodyForm::Array:
    case BodyForm::Vector:
    case BodyForm::Optional:
      Check(InsideBody(view, body.inner.body, body.inner.bodyLength));
      WalkBody(body.inner, depth + 1);
      return;
    case BodyForm::Struct:
    case BodyForm::StructPair:
      for (const DescriptorBlock& block : body.fields) {
        if (block.begin == nullptr) continue;
        Check(InsideBody(view, block.begin, static_cast<uint64_t>(block.end - block.begin)));
        WalkFields(block, depth);
      }
      return;
    default:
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
