// Builds a well-formed descriptor and a matching value from the input (any
// nesting of strings, interfaces, custom values, arrays, vectors, optionals,
// structures, structure pairs and references), copies the value (the copy
// may fail at an input-chosen custom copy or allocation) and destroys
// everything. Every allocator block, reference and custom value must be
// given back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "runtime/host/allocator.h"
#include "runtime/string/basic_string.h"
#include "runtime/value/custom_type_handler.h"
#include "runtime/value/type_descriptor.h"
#include "runtime/value/value_copy.h"
#include "runtime/value/value_destroy.h"
#include "tests/support/host/counting_allocator.h"
#include "tests/support/host/host_object.h"
#include "tests/support/value/leb128.h"

namespace {

using namespace oru::detail;
using Bytes = std::vector<uint8_t>;

void Check(bool condition) {
  if (!condition) std::abort();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  size_t Below(size_t n) { return n == 0 ? 0 : Byte() % n; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

Bytes Varint(uint32_t value) { return rzk::test::Leb128(value); }

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

Bytes Header(uint8_t flags, uint32_t size, const Bytes& body) {
  Bytes inner = {flags};
  Append(inner, Varint(size));
  Append(inner, body);
  Bytes out = Varint(static_cast<uint32_t>(inner.size()));
  Append(out, inner);
  return out;
}

class CountingHandler final : public CustomTypeHandler {
 public:
  void Copy(void* destination, const void* source) const override {
    if (++copies == failAt) throw std::runtime_error("refused");
    *static_cast<int**>(destination) = new int(**static_cast<int* const*>(source));
    ++live;
  }
  void Move(void*, void*) const override {}
  void Destroy(void* value) const noexcept override {
    delete *static_cast<int**>(value);
    --live;
  }
  mutable long copies = 0;
  mutable long live = 0;
  long failAt = -1;
};

enum class Kind {
  kInt,
  kString8,
  kString16,
  kString32,
  kInterface,
  kCustom,
  kArray,
  kVector,
  kOptional,
  kStruct,
  kPair,
  kReference,
  kInterfaceReference
};

struct Node {
  Kind kind;
  uint32_t size = 8;
  uint8_t flags = 0;
  Bytes body;
  std::vector<std::unique_ptr<Node>> children;
  std::vector<uint32_t> offsets;  // of struct fields
  size_t firstListCount = 0;      // fields of a pair's first list
  uint32_t count = 0;             // array elements
};

struct World {
  oru::IAllocator* allocator;
  oru::IObject* object;
  CountingHandler* handler;
  std::vector<Bytes> referenced;  // descriptors of the reference table
  TypeRecord records[4];
  const TypeRecord* table[5];
};

std::unique_ptr<Node> Generate(Input& in, World& world, int depth);

Bytes FieldList(const Node& node, size_t begin, size_t end) {
  Bytes list;
  for (size_t i = begin; i < end; ++i) {
    const Node& field = *node.children[i];
    list.push_back(1);
    list.push_back(static_cast<uint8_t>('a' + i));
    Append(list, Varint(node.offsets[i]));
    Append(list, Header(field.flags, field.size, field.body));
  }
  Bytes block = Varint(static_cast<uint32_t>(list.size()));
  Append(block, list);
  return block;
}

std::unique_ptr<Node> Generate(Input& in, World& world, int depth) {
  auto node = std::make_unique<Node>();
  const size_t kinds = depth >= 4 ? 6 : 13;
  node->kind = static_cast<Kind>(in.Below(kinds));
  switch (node->kind) {
    case Kind::kInt:
      node->flags = (in.Byte() & 1) ? 0x0c : 0;  // also without the bytes flag
      node->body = {1, kPrimitiveInt32};
      break;
    case Kind::kString8:
    case Kind::kString16:
    case Kind::kString32:
      node->size = 48;
      node->body = {1, static_cast<uint8_t>(7 + static_cast<int>(node->kind) -
                                            static_cast<int>(Kind::kString8))};
      break;
    case Kind::kInterface:
      node->body = {6, 0, 0, 0, 0, 0, 0, 0};
      break;
    case Kind::kCustom:
      node->body = {11};
      break;
    case Kind::kArray:
    case Kind::kVector:
    case Kind::kOptional: {
      node->children.push_back(Generate(in, world, depth + 1));
      const Node& inner = *node->children[0];
      const uint8_t code = node->kind == Kind::kArray ? 3 : node->kind == Kind::kVector ? 7 : 8;
      node->body = {code, inner.flags};
      Append(node->body, Varint(inner.size));
      Append(node->body, inner.body);
      if (node->kind == Kind::kArray) {
        node->count = 1 + static_cast<uint32_t>(in.Below(3));
        node->size = inner.size * node->count;
      } else if (node->kind == Kind::kVector) {
        node->size = 32;
      } else {
        node->size = inner.size + 8;
      }
      break;
    }
    case Kind::kStruct:
    case Kind::kPair: {
      const size_t fields = 1 + in.Below(3);
      uint32_t offset = 0;
      for (size_t i = 0; i < fields; ++i) {
        node->children.push_back(Generate(in, world, depth + 1));
        node->offsets.push_back(offset);
        offset += node->children.back()->size;
      }
      node->size = offset;
      if (node->kind == Kind::kStruct) {
        node->body = {4, 0};
        Append(node->body, FieldList(*node, 0, fields));
      } else {
        node->firstListCount = in.Below(fields + 1);
        node->body = {5, 0};
        Append(node->body, FieldList(*node, 0, node->firstListCount));
        Append(node->body, FieldList(*node, node->firstListCount, fields));
      }
      break;
    }
    case Kind::kReference:
    case Kind::kInterfaceReference: {
      if (world.referenced.size() >= 4) {
        node->kind = Kind::kInt;
        node->flags = 0x0c;
        node->body = {1, kPrimitiveInt32};
        break;
      }
      // The entry is taken before the target, which may take entries too.
      const uint8_t index = static_cast<uint8_t>(world.referenced.size());
      world.referenced.emplace_back();
      if (node->kind == Kind::kReference) {
        node->children.push_back(Generate(in, world, depth + 1));
      } else {
        auto target = std::make_unique<Node>();
        target->kind = Kind::kInterface;
        target->body = {6, 0, 0, 0, 0, 0, 0, 0};
        node->children.push_back(std::move(target));
      }
      const Node& target = *node->children[0];
      node->size = target.size;
      node->flags = 0;
      world.referenced[index] = Header(target.flags, target.size, target.body);
      node->body = {static_cast<uint8_t>(node->kind == Kind::kReference ? 0 : 9), index};
      break;
    }
  }
  return node;
}

void Construct(const Node& node, char* at, Input& in, World& world) {
  switch (node.kind) {
    case Kind::kInt:
      std::memset(at, in.Byte(), node.size);
      return;
    case Kind::kString8: {
      const size_t length = in.Below(40);
      std::vector<char> text(length, 'x');
      ::new (at) oru::string_t(text.data(), length, world.allocator);
      return;
    }
    case Kind::kString16: {
      const size_t length = in.Below(20);
      std::vector<char16_t> text(length, u'y');
      ::new (at) oru::wstring_t(text.data(), length, world.allocator);
      return;
    }
    case Kind::kString32: {
      const size_t length = in.Below(10);
      std::vector<char32_t> text(length, U'z');
      ::new (at) oru::u32string_t(text.data(), length, world.allocator);
      return;
    }
    case Kind::kInterface:
    case Kind::kInterfaceReference: {
      oru::IObject* object = (in.Byte() & 1) ? world.object : nullptr;
      if (object != nullptr) object->AddRef();
      std::memcpy(at, &object, sizeof(object));
      return;
    }
    case Kind::kCustom: {
      int* box = new int(in.Byte());
      ++world.handler->live;
      std::memcpy(at, &box, sizeof(box));
      return;
    }
    case Kind::kArray:
      for (uint32_t i = 0; i < node.count; ++i) {
        Construct(*node.children[0], at + i * node.children[0]->size, in, world);
      }
      return;
    case Kind::kVector: {
      const Node& element = *node.children[0];
      const size_t count = in.Below(4);
      char* storage = nullptr;
      if (count != 0) {
        storage = static_cast<char*>(world.allocator->Allocate(count * element.size));
        Check(storage != nullptr);
        for (size_t i = 0; i < count; ++i)
          Construct(element, storage + i * element.size, in, world);
      }
      world.allocator->AddRef();
      char* fields[3] = {storage, storage == nullptr ? nullptr : storage + count * element.size,
                         storage == nullptr ? nullptr : storage + count * element.size};
      std::memcpy(at, fields, sizeof(fields));
      std::memcpy(at + 24, &world.allocator, sizeof(world.allocator));
      return;
    }
    case Kind::kOptional: {
      const Node& inner = *node.children[0];
      std::memset(at, 0, node.size);
      if (in.Byte() & 1) {
        Construct(inner, at, in, world);
        at[inner.size] = 1;
      }
      return;
    }
    case Kind::kStruct:
    case Kind::kPair:
      for (size_t i = 0; i < node.children.size(); ++i) {
        Construct(*node.children[i], at + node.offsets[i], in, world);
      }
      return;
    case Kind::kReference:
      Construct(*node.children[0], at, in, world);
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  rzk::test::CountingAllocator allocator;
  rzk::test::PlainHostObject object;
  CountingHandler handler;
  World world{&allocator, &object, &handler, {}, {}, {}};
  std::unique_ptr<Node> root = Generate(in, world, 0);
  for (size_t i = 0; i < world.referenced.size(); ++i) {
    world.records[i] = TypeRecord{world.referenced[i].data(), world.table};
    world.table[i] = &world.records[i];
  }
  world.table[kCustomHandlerEntry] = CustomHandlerEntry(&handler);
  const Bytes header = Header(root->flags, root->size, root->body);
  const TypeView view = ParseTypeHeader(TypeRecord{header.data(), world.table});
  Check(view.size == root->size);

  const size_t bytes = root->size == 0 ? 8 : root->size;
  char* source = static_cast<char*>(std::aligned_alloc(8, (bytes + 7) / 8 * 8));
  char* copy = static_cast<char*>(std::aligned_alloc(8, (bytes + 7) / 8 * 8));
  Construct(*root, source, in, world);
  const uint64_t blocks = allocator.LiveBlocks();
  const uint32_t allocator_refs = allocator.RefCount();
  const uint32_t object_refs = object.RefCount();
  const long live = handler.live;

  // Fail one custom copy or one allocation, or none.
  const uint8_t plan = in.Byte();
  if (plan % 3 == 1) handler.failAt = 1 + in.Below(8);
  if (plan % 3 == 2) allocator.FailNthAllocation(1 + in.Below(8));
  bool copied = true;
  try {
    CopyValue(view, copy, source);
  } catch (const std::bad_alloc&) {
    copied = false;
  } catch (const std::runtime_error&) {
    copied = false;
  }
  allocator.FailNthAllocation(0);
  if (copied) {
    DestroyValue(view, copy);
  }
  // A failed copy leaves nothing behind; a copy destroyed gives all back.
  Check(allocator.LiveBlocks() == blocks);
  Check(allocator.RefCount() == allocator_refs);
  Check(object.RefCount() == object_refs);
  Check(handler.live == live);

  DestroyValue(view, source);
  Check(allocator.LiveBlocks() == 0);
  Check(allocator.RefCount() == 1);
  Check(object.RefCount() == 1);
  Check(handler.live == 0);
  std::free(source);
  std::free(copy);
  return 0;
}
