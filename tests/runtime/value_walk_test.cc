// Destroy and copy over hand-built descriptors: a structure with string,
// interface, optional, array, vector (through a second type record), custom
// and interface-reference fields, and the rollback of failed copies.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/string/basic_string.h"
#include "runtime/value/any_value.h"
#include "runtime/value/custom_type_handler.h"
#include "runtime/value/integer_types.h"
#include "runtime/value/type_descriptor.h"
#include "runtime/value/value_copy.h"
#include "runtime/value/value_destroy.h"
#include "runtime/vector/vector.h"
#include "tests/support/host/counting_allocator.h"
#include "tests/support/host/host_object.h"
#include "tests/support/value/leb128.h"

namespace oru::detail {
namespace {

using rzk::test::CountingAllocator;
using rzk::test::PlainHostObject;
using Bytes = std::vector<uint8_t>;

// Descriptor building.

Bytes Cat(std::initializer_list<Bytes> parts) {
  // Joins byte strings in the order given; the builders below nest through it.
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Varint(uint32_t value) { return rzk::test::Leb128(value); }

// The content is built first and its byte count put in front, so nested blocks get correct lengths
// from the inside out.
Bytes Block(const Bytes& content) { return Cat({Varint(content.size()), content}); }

// The leading length covers flags, size and body but not itself. Flags, a size of 4 and a two-byte
// body give 4 as the first byte.
Bytes Header(uint8_t flags, uint32_t size, const Bytes& body) {
  const Bytes inner = Cat({{flags}, Varint(size), body});
  return Cat({Varint(inner.size()), inner});
}

Bytes Field(const std::string& name, uint32_t offset, uint8_t flags, uint32_t size,
            const Bytes& body) {
  // The name's length takes a single byte without varint coding, so names must stay within 255
  // characters.
  return Cat({{static_cast<uint8_t>(name.size())},
              Bytes(name.begin(), name.end()),
              Varint(offset),
              Header(flags, size, body)});
}

// The first byte of each body is the type code and decides how the rest is read.
Bytes Primitive(uint8_t kind) { return {1, kind}; }
Bytes StructOf(const Bytes& fields) { return Cat({{4, 0}, Block(fields)}); }
Bytes Interface() { return {6, 0, 0, 0, 0, 0, 0, 0}; }
// The index selects an entry of the pointer table in the enclosing type record, so the same bytes
// mean another type under another table.
Bytes Reference(uint8_t index) { return {0, index}; }
Bytes InterfaceRef(uint8_t index) { return {9, index}; }
// No index follows the code; the handler is found in a fixed entry of the record's table.
Bytes Custom() { return {11}; }
Bytes Plain() { return {2, 0, 0}; }
// Array, vector and optional bodies share this layout. The element's flags, size and body follow
// directly, without the leading length that Header() adds.
Bytes Sequence(uint8_t code, uint8_t flags, uint32_t size, const Bytes& body) {
  return Cat({{code, flags}, Varint(size), body});
}
Bytes ArrayOf(uint8_t flags, uint32_t size, const Bytes& body) {
  return Sequence(3, flags, size, body);
}
Bytes VectorOf(uint8_t flags, uint32_t size, const Bytes& body) {
  return Sequence(7, flags, size, body);
}
Bytes OptionalOf(uint8_t flags, uint32_t size, const Bytes& body) {
  return Sequence(8, flags, size, body);
}

// Marks a type that is copied as raw bytes and skipped on destruction, so neither walk has to look
// into its body.
constexpr uint8_t kPlainFlags = kTypeNoDestroy | kTypeCopyBytes;

// A custom value: a pointer to a heap int. The handler logs every copy and
// destroy by the int's value and can fail a planned copy.
class IntBoxHandler final : public CustomTypeHandler {
 public:
  // `destination` is raw memory: the pointer in it is overwritten, never read.
  void Copy(void* destination, const void* source) const override {
    const int value = **static_cast<int* const*>(source);
    // The attempt is counted before it can fail, and the throw comes before the allocation and the
    // log entry. A refused copy therefore leaves `live_` and the log as they were.
    if (++copies_ == failAt_) throw std::runtime_error("copy refused");
    *static_cast<int**>(destination) = new int(value);
    ++live_;
    log_.push_back("copy " + std::to_string(value));
  }
  void Move(void*, void*) const override {}
  void Destroy(void* value) const noexcept override {
    int** box = static_cast<int**>(value);
    // The value is logged while the int still exists; after the delete it could not be read.
    log_.push_back("destroy " + std::to_string(**box));
    delete *box;
    --live_;
  }

  // Adds to the live count but not to the log or the copy count, so making sources does not
  // disturb the expected sequences.
  int* Make(int value) const {
    ++live_;
    return new int(value);
  }
  // Counts from the copies already tried: after three attempts, FailCopy(3) plans the failure for
  // the sixth.
  void FailCopy(int n) { failAt_ = copies_ + n; }

  // The handler's methods are const, so the bookkeeping they change has to be mutable.
  mutable int copies_ = 0;
  mutable int live_ = 0;
  mutable std::vector<std::string> log_;
  // Copies are counted from 1, so -1 matches none of them.
  int failAt_ = -1;
};

// The structure the descriptors below describe.
struct Sample {
  // The string and vector members have destructors, but a Sample is only ever laid over raw
  // storage, so those do not run by themselves.
  string_t name;
  // A plain pointer that stands for one counted reference; the structure itself neither takes nor
  // gives it back.
  IObject* object;
  alignas(8) unsigned char maybe[sizeof(wstring_t) + 8];  // presence at 48
  string_t names[3];
  int32_t number;
  vector_t<string_t> list;
  int* box;
  IObject* shared;
};

// Each string made from it needs a heap block, which is what lets the allocator's counts show a
// missing or doubled release.
const std::string kLong = "a text too long for the inline buffer #";

// Holds the descriptor bytes, the records and the pointer table together, because they point into
// one another and have to live equally long.
class ValueWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vectorType_ = Header(0, sizeof(vector_t<string_t>),
                         VectorOf(0, sizeof(string_t), Primitive(kPrimitiveString)));
    interfaceType_ = Header(0, sizeof(IObject*), Interface());
    // The record keeps a pointer into the byte vector, so the bytes must be complete first and
    // must not be changed afterwards.
    records_[0] = TypeRecord{vectorType_.data(), table_};
    records_[1] = TypeRecord{interfaceType_.data(), table_};
    table_[0] = &records_[0];
    table_[1] = &records_[1];
    table_[2] = nullptr;
    table_[3] = nullptr;
    // Custom() bodies name no entry, so the handler must sit in exactly this slot.
    table_[kCustomHandlerEntry] = CustomHandlerEntry(&handler_);

    // The order of the fields is the order of copying. The tests that plan a failure count copies
    // or allocations along it, so moving a field changes where they fail.
    const Bytes fields = Cat({
        Field("name", offsetof(Sample, name), 0, sizeof(string_t), Primitive(kPrimitiveString)),
        Field("object", offsetof(Sample, object), 0, sizeof(IObject*), Interface()),
        Field("maybe", offsetof(Sample, maybe), 0, sizeof(wstring_t) + 1,
              OptionalOf(0, sizeof(wstring_t), Primitive(kPrimitiveString16))),
        Field("names", offsetof(Sample, names), 0, sizeof(Sample::names),
              ArrayOf(0, sizeof(string_t), Primitive(kPrimitiveString))),
        Field("number", offsetof(Sample, number), kPlainFlags, 4, Primitive(kPrimitiveInt32)),
        Field("list", offsetof(Sample, list), 0, sizeof(vector_t<string_t>), Reference(0)),
        Field("box", offsetof(Sample, box), 0, sizeof(int*), Custom()),
        Field("shared", offsetof(Sample, shared), 0, sizeof(IObject*), InterfaceRef(1)),
    });
    sampleType_ = Header(0, sizeof(Sample), StructOf(fields));
    sampleRecord_ = TypeRecord{sampleType_.data(), table_};
  }

  // The view is parsed anew for each call and points into `sampleType_`.
  TypeView SampleView() const { return ParseTypeHeader(sampleRecord_); }

  // Builds a sample in raw storage; only the descriptors destroy it.
  Sample* Build(void* storage, bool with_optional) {
    // The storage must be aligned for Sample and hold no live sample, since the members are
    // constructed over whatever is there.
    Sample* s = static_cast<Sample*>(storage);
    ::new (&s->name) string_t((kLong + "name").c_str(), &allocator_);
    s->object = &object_;
    // Storing the pointer takes no reference, but destroying the field releases one, so it has to
    // be added by hand.
    object_.AddRef();
    // Clears the presence byte, so the optional counts as absent unless it is filled below.
    std::memset(s->maybe, 0, sizeof(s->maybe));
    if (with_optional) {
      ::new (s->maybe) wstring_t(u"a sixteen-bit text of some length", &allocator_);
      // The presence byte lies directly behind the value, at offset sizeof(wstring_t) within the
      // field.
      s->maybe[sizeof(wstring_t)] = 1;
    }
    for (int i = 0; i < 3; ++i) {
      ::new (&s->names[i]) string_t((kLong + std::to_string(i)).c_str(), &allocator_);
    }
    s->number = 42;
    ::new (&s->list) vector_t<string_t>(&allocator_);
    s->list.emplace_back((kLong + "first").c_str(), &allocator_);
    s->list.emplace_back((kLong + "second").c_str(), &allocator_);
    s->box = handler_.Make(7);
    s->shared = &object_;
    // A second reference for the second field. With the fixture's own the count is now 3.
    object_.AddRef();
    return s;
  }

  // The state before anything was built. The strings and vectors each hold a reference to the
  // allocator, so its count catches one that freed its memory but was never fully destroyed.
  void ExpectBalanced() {
    EXPECT_EQ(allocator_.LiveBlocks(), 0u);
    EXPECT_EQ(allocator_.ForeignDeallocations(), 0u);
    EXPECT_EQ(allocator_.RefCount(), 1u);
    EXPECT_EQ(object_.RefCount(), 1u);
    EXPECT_EQ(handler_.live_, 0);
  }

  CountingAllocator allocator_;
  PlainHostObject object_;
  IntBoxHandler handler_;
  Bytes vectorType_, interfaceType_, sampleType_;
  TypeRecord records_[2];
  const TypeRecord* table_[5];
  TypeRecord sampleRecord_;
};

// The two buffers are shared by the tests and have no destructors, so a test must destroy what it
// built before the next one builds over it.
alignas(Sample) unsigned char g_source[sizeof(Sample)];
alignas(Sample) unsigned char g_copy[sizeof(Sample)];

TEST_F(ValueWalkTest, DestroyReleasesEveryPart) {
  Build(g_source, true);
  EXPECT_GT(allocator_.LiveBlocks(), 0u);
  // The fixture's reference, plus one each for `object` and `shared`.
  EXPECT_EQ(object_.RefCount(), 3u);
  DestroyValue(SampleView(), g_source);
  ExpectBalanced();
  EXPECT_EQ(handler_.log_, std::vector<std::string>{"destroy 7"});
  // The vector value is left empty.
  const Sample* s = reinterpret_cast<const Sample*>(g_source);
  EXPECT_EQ(s->list.begin(), s->list.end());
}

TEST_F(ValueWalkTest, CopyThenDestroyBothIsBalanced) {
  Sample* source = Build(g_source, true);
  CopyValue(SampleView(), g_copy, g_source);
  Sample* copy = reinterpret_cast<Sample*>(g_copy);

  EXPECT_EQ(copy->name.view(), source->name.view());
  // Equal text at different addresses: the copy has a buffer of its own.
  EXPECT_NE(copy->name.data(), source->name.data());
  EXPECT_EQ(copy->name.allocator(), &allocator_);
  EXPECT_EQ(copy->object, &object_);
  EXPECT_EQ(copy->maybe[sizeof(wstring_t)], 1);
  EXPECT_EQ(reinterpret_cast<wstring_t*>(copy->maybe)->view(),
            reinterpret_cast<wstring_t*>(source->maybe)->view());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(copy->names[i].view(), source->names[i].view());
  EXPECT_EQ(copy->number, 42);
  ASSERT_EQ(copy->list.size(), 2u);
  EXPECT_EQ(copy->list.capacity(), 2u);  // exactly the source's size
  EXPECT_EQ(copy->list[1].view(), source->list[1].view());
  EXPECT_EQ(copy->list.allocator(), &allocator_);
  EXPECT_NE(copy->box, source->box);
  EXPECT_EQ(*copy->box, 7);
  EXPECT_EQ(copy->shared, &object_);
  // Three references from the source's side and two from the copy.
  EXPECT_EQ(object_.RefCount(), 5u);

  // The source is destroyed after the copy. If the two shared a buffer or a box, this second pass
  // would release it twice.
  DestroyValue(SampleView(), g_copy);
  DestroyValue(SampleView(), g_source);
  ExpectBalanced();
}

TEST_F(ValueWalkTest, AbsentOptionalIsNeitherCopiedNorDestroyed) {
  Build(g_source, false);
  // A known pattern shows which bytes the copy leaves untouched.
  std::memset(g_copy, 0xab, sizeof(g_copy));
  CopyValue(SampleView(), g_copy, g_source);
  const Sample* copy = reinterpret_cast<const Sample*>(g_copy);
  // The byte must be written even for an absent value. Left at 0xab, it would make the destroy
  // below take garbage for a string.
  EXPECT_EQ(copy->maybe[sizeof(wstring_t)], 0);  // only the presence byte
  EXPECT_EQ(copy->maybe[0], 0xab);
  DestroyValue(SampleView(), g_copy);
  DestroyValue(SampleView(), g_source);
  ExpectBalanced();
}

TEST_F(ValueWalkTest, FailedFieldCopyRollsBackTheEarlierFields) {
  Build(g_source, true);
  const uint64_t live_before = allocator_.LiveBlocks();
  handler_.FailCopy(1);  // the custom field, after six copied fields
  EXPECT_THROW(CopyValue(SampleView(), g_copy, g_source), std::runtime_error);
  // The copies of the strings and of the list are freed again and the source's blocks remain.
  // After the throw `g_copy` holds no value, so it must not be destroyed.
  EXPECT_EQ(allocator_.LiveBlocks(), live_before);
  // The copied `object` reference was given back. `shared` comes after the failing field and was
  // never copied.
  EXPECT_EQ(object_.RefCount(), 3u);
  DestroyValue(SampleView(), g_source);
  ExpectBalanced();
}

TEST_F(ValueWalkTest, FailedAllocationInsideARangeRollsBack) {
  Build(g_source, true);
  const uint64_t live_before = allocator_.LiveBlocks();
  // Counted besides the blocks, because each copied string also takes a reference to the allocator
  // that the rollback must return.
  const uint32_t refs_before = allocator_.RefCount();
  // name, maybe, names[0], names[1] copy; names[2] finds no memory.
  allocator_.FailNthAllocation(5);
  // Two levels undo their work here: the array takes back its two finished elements, then the
  // structure takes back the fields before it.
  EXPECT_THROW(CopyValue(SampleView(), g_copy, g_source), std::bad_alloc);
  EXPECT_EQ(allocator_.LiveBlocks(), live_before);
  EXPECT_EQ(allocator_.RefCount(), refs_before);
  EXPECT_EQ(object_.RefCount(), 3u);
  DestroyValue(SampleView(), g_source);
  ExpectBalanced();
}

// Three custom fields and a range of three custom values: a failure at the
// third undoes the second, then the first.
TEST_F(ValueWalkTest, RollbackRunsInReverseOrder) {
  const Bytes three_fields = Header(0, 3 * sizeof(int*),
                                    StructOf(Cat({
                                        Field("a", 0, 0, sizeof(int*), Custom()),
                                        Field("b", sizeof(int*), 0, sizeof(int*), Custom()),
                                        Field("c", 2 * sizeof(int*), 0, sizeof(int*), Custom()),
                                    })));
  const Bytes three_elements = Header(0, 3 * sizeof(int*), ArrayOf(0, sizeof(int*), Custom()));
  // Both types describe the same memory, three pointers in a row, so one set of data and one
  // expected log serve for both.
  for (const Bytes* type : {&three_fields, &three_elements}) {
    int* source[3] = {handler_.Make(1), handler_.Make(2), handler_.Make(3)};
    int* copy[3] = {};
    handler_.log_.clear();
    handler_.FailCopy(3);
    EXPECT_THROW(CopyValue(ParseTypeHeader(TypeRecord{type->data(), table_}), copy, source),
                 std::runtime_error);
    // The third copy throws before it is logged and built nothing, so it appears neither as a copy
    // nor as a destroy.
    EXPECT_EQ(handler_.log_,
              (std::vector<std::string>{"copy 1", "copy 2", "destroy 2", "destroy 1"}));
    // A failed copy leaves the source whole; destroying it brings the live count to 0 for the next
    // pass.
    DestroyValue(ParseTypeHeader(TypeRecord{type->data(), table_}), source);
    EXPECT_EQ(handler_.live_, 0);
  }
}

TEST_F(ValueWalkTest, ArraysAndVectorsDestroyTheirElementsLastFirst) {
  const Bytes array_type = Header(0, 3 * sizeof(int*), ArrayOf(0, sizeof(int*), Custom()));
  int* boxes[3] = {handler_.Make(1), handler_.Make(2), handler_.Make(3)};
  DestroyValue(ParseTypeHeader(TypeRecord{array_type.data(), table_}), boxes);
  EXPECT_EQ(handler_.log_, (std::vector<std::string>{"destroy 3", "destroy 2", "destroy 1"}));

  handler_.log_.clear();
  const Bytes vector_type = Header(0, sizeof(vector_t<int*>), VectorOf(0, sizeof(int*), Custom()));
  // The vector lives in raw storage because DestroyValue ends its life; a local variable would be
  // destroyed a second time at the end of the scope.
  alignas(vector_t<int*>) unsigned char storage[sizeof(vector_t<int*>)];
  auto* vector = ::new (storage) vector_t<int*>(&allocator_);
  for (int i = 1; i <= 3; ++i) vector->push_back(handler_.Make(i));
  DestroyValue(ParseTypeHeader(TypeRecord{vector_type.data(), table_}), storage);
  EXPECT_EQ(handler_.log_, (std::vector<std::string>{"destroy 3", "destroy 2", "destroy 1"}));
  EXPECT_EQ(vector->begin(), vector->end());
  ExpectBalanced();
}

TEST_F(ValueWalkTest, VectorCopyTakesExactlyItsSize) {
  const Bytes type =
      Header(0, sizeof(vector_t<int32_t>), VectorOf(kPlainFlags, 4, Primitive(kPrimitiveInt32)));
  const TypeView view = ParseTypeHeader(TypeRecord{type.data(), table_});
  vector_t<int32_t> source(&allocator_);
  source.push_back(1);
  source.push_back(2);
  source.push_back(3);
  // Only the copy is handled through descriptors and needs raw storage. `source` is an ordinary
  // local that its own destructor releases.
  alignas(vector_t<int32_t>) unsigned char storage[sizeof(vector_t<int32_t>)];
  CopyValue(view, storage, &source);
  auto* copy = reinterpret_cast<vector_t<int32_t>*>(storage);
  EXPECT_EQ(copy->allocator(), &allocator_);
  // The fixture, the source and the copy hold one reference each.
  EXPECT_EQ(allocator_.RefCount(), 3u);
  // Compared in bytes: three elements of 4 bytes.
  EXPECT_EQ(reinterpret_cast<char*>(copy->end()) - reinterpret_cast<char*>(copy->begin()), 12);
  EXPECT_EQ(copy->capacity(), 3u);
  EXPECT_EQ((*copy)[2], 3);
  DestroyValue(view, storage);

  vector_t<int32_t> empty(&allocator_);
  CopyValue(view, storage, &empty);
  // An empty source leads to null pointers instead of an empty block, but the copy still takes the
  // allocator and its reference.
  EXPECT_EQ(copy->begin(), nullptr);
  EXPECT_EQ(copy->end(), nullptr);
  EXPECT_EQ(copy->allocator(), &allocator_);
  DestroyValue(view, storage);
  EXPECT_EQ(allocator_.RefCount(), 3u);  // source and empty
}

TEST_F(ValueWalkTest, NullInterfacesAreLeftAlone) {
  const Bytes type = Header(0, sizeof(IObject*), Interface());
  const TypeView view = ParseTypeHeader(TypeRecord{type.data(), table_});
  IObject* none = nullptr;
  // Starts out non-null, so the check below proves that the copy wrote the null.
  IObject* copy = &object_;
  CopyValue(view, &copy, &none);
  EXPECT_EQ(copy, nullptr);
  DestroyValue(view, &none);
  // The calls are counted because an AddRef matched by a Release would leave the reference count
  // unchanged.
  EXPECT_EQ(object_.AddRefCalls(), 0u);
  EXPECT_EQ(object_.ReleaseCalls(), 0u);
}

TEST_F(ValueWalkTest, InterfaceReferenceToAPlainTypeIsBytes) {
  const Bytes plain = Header(kPlainFlags, 8, Plain());
  const TypeRecord plain_record{plain.data(), nullptr};
  const TypeRecord* table[1] = {&plain_record};
  // The outer type carries no flags; that the value is plain bytes shows only in the record behind
  // index 0.
  const Bytes type = Header(0, 8, InterfaceRef(0));
  const TypeView view = ParseTypeHeader(TypeRecord{type.data(), table});
  uint64_t source = 0x1122334455667788u, copy = 0;
  CopyValue(view, &copy, &source);
  EXPECT_EQ(copy, source);
  // The eight bytes are no pointer. Treating them as an interface would call Release through them.
  DestroyValue(view, &copy);  // nothing to release
}

// A copy made by a destructor while an exception unwinds the stack belongs
// to its caller: the rollback must not take it back.
TEST_F(ValueWalkTest, CopyDuringUnwindingKeepsWhatItBuilt) {
  const Bytes type =
      Header(0, sizeof(Sample::names), ArrayOf(0, sizeof(string_t), Primitive(kPrimitiveString)));
  const TypeView view = ParseTypeHeader(TypeRecord{type.data(), table_});
  Sample* source = Build(g_source, false);
  alignas(string_t) unsigned char copies[sizeof(Sample::names)];

  struct CopyOnUnwind {
    const TypeView& view;
    const void* from;
    void* to;
    // Runs while the exception is in flight. A rollback that only asked whether some exception is
    // active would take this finished copy for a failed one. The copy itself must not throw, since
    // an exception leaving a destructor here ends the program.
    ~CopyOnUnwind() { CopyValue(view, to, from); }
  };
  try {
    CopyOnUnwind guard{view, source->names, copies};
    throw 1;
  } catch (int) {
  }
  const string_t* copied = reinterpret_cast<const string_t*>(copies);
  // Reads the last element, the first one a mistaken rollback would destroy.
  EXPECT_EQ(copied[2].view(), source->names[2].view());
  DestroyValue(view, copies);
  DestroyValue(SampleView(), g_source);
  ExpectBalanced();
}

// An allocator that logs the blocks it takes back, and can refuse its Nth
// allocation.
class LoggingAllocator final : public rzk::test::HostObject<IAllocator> {
 public:
  void* Allocate(uint64_t size) noexcept override {
    // A refused request is counted but not listed, so `allocated_` holds only blocks that were
    // given out.
    if (++allocations_ == failAt_) return nullptr;
    void* memory = std::malloc(size);
    allocated_.push_back(memory);
    return memory;
  }
  void* Reallocate(void*, uint64_t) noexcept override { return nullptr; }
  void Deallocate(void* memory) noexcept override {
    // The order of this list is what the test compares with the order of construction.
    freed_.push_back(memory);
    std::free(memory);
  }
  int allocations_ = 0;
  int failAt_ = -1;
  std::vector<void*> allocated_;
  std::vector<void*> freed_;
};

TEST(StringRangeTest, DestroyedAndRolledBackLastFirst) {
  const Bytes type =
      Header(0, 3 * sizeof(string_t), ArrayOf(0, sizeof(string_t), Primitive(kPrimitiveString)));
  // Strings refer to no other type, so the record needs no table.
  const TypeView view = ParseTypeHeader(TypeRecord{type.data(), nullptr});
  LoggingAllocator allocator;
  alignas(string_t) unsigned char storage[3 * sizeof(string_t)];
  string_t* strings = reinterpret_cast<string_t*>(storage);
  for (int i = 0; i < 3; ++i) {
    ::new (&strings[i]) string_t((kLong + std::to_string(i)).c_str(), &allocator);
  }
  // The addresses are taken down now, because the strings are gone when the order is checked.
  const std::vector<void*> buffers = {strings[0].data(), strings[1].data(), strings[2].data()};

  // The third copy finds no memory: the second, then the first are undone.
  alignas(string_t) unsigned char copies[3 * sizeof(string_t)];
  allocator.allocated_.clear();
  // The number is absolute, so the allocations made for the sources are added to the planned
  // third.
  allocator.failAt_ = allocator.allocations_ + 3;
  EXPECT_THROW(CopyValue(view, copies, storage), std::bad_alloc);
  ASSERT_EQ(allocator.allocated_.size(), 2u);
  // The second block is returned before the first.
  EXPECT_EQ(allocator.freed_,
            (std::vector<void*>{allocator.allocated_[1], allocator.allocated_[0]}));
  EXPECT_EQ(allocator.RefCount(), 4u);  // the three sources and the test

  allocator.freed_.clear();
  DestroyValue(view, storage);
  EXPECT_EQ(allocator.freed_, (std::vector<void*>{buffers[2], buffers[1], buffers[0]}));
  EXPECT_EQ(allocator.RefCount(), 1u);
}

TEST(AnyValueTest, IntegersAreCopiedAsBytesAndFreed) {
  // Destroying the value frees this block, so it has to come from malloc.
  AnyValue value{UInt32View(), std::malloc(4), kPrimitiveUInt32};
  const uint32_t number = 0x6ef3329b;
  std::memcpy(value.data, &number, 4);
  AnyValue copy;
  CopyAnyValue(copy, value);
  EXPECT_NE(copy.data, value.data);
  EXPECT_EQ(std::memcmp(copy.data, value.data, 4), 0);
  EXPECT_EQ(copy.tag, kPrimitiveUInt32);
  EXPECT_EQ(copy.view.flags, 0x1e);
  DestroyAnyValue(copy);
  DestroyAnyValue(value);
  // The pointer is cleared after freeing, which leaves the value in the same state as `none`
  // below.
  EXPECT_EQ(value.data, nullptr);

  AnyValue none{Int32View(), nullptr, kPrimitiveInt32};
  DestroyAnyValue(none);  // nothing happens

  const uint8_t empty_body[] = {2, 0, 0};
  // A type of size 0 with no data: copying it must give a null pointer as well.
  AnyValue sized_zero{TypeView{nullptr, 0, kTypeCopyBytes, empty_body, 3}, nullptr, 2};
  AnyValue zero_copy;
  CopyAnyValue(zero_copy, sized_zero);
  EXPECT_EQ(zero_copy.data, nullptr);
}

TEST(AnyValueTest, NestedAnyValueHoldingAString) {
  CountingAllocator allocator;
  const uint8_t string_body[] = {1, kPrimitiveString};
  const uint8_t any_body[] = {1, kPrimitiveAnyValue};
  // The string is placed in a malloc block that `inner` owns, while its characters come from the
  // counting allocator.
  AnyValue inner{TypeView{nullptr, sizeof(string_t), 0, string_body, 2},
                 std::malloc(sizeof(string_t)), kPrimitiveString};
  ::new (inner.data) string_t((kLong + "inner").c_str(), &allocator);
  AnyValue outer{TypeView{nullptr, sizeof(AnyValue), 0, any_body, 2}, std::malloc(sizeof(AnyValue)),
                 kPrimitiveAnyValue};
  // The bytes are moved, and ownership with them. From here on `inner` must not be destroyed,
  // since `outer` releases the string.
  std::memcpy(outer.data, &inner, sizeof(inner));

  AnyValue copy;
  CopyAnyValue(copy, outer);
  // The copy goes down through both levels, so this inner value has its own block and its own
  // string.
  const AnyValue& copied_inner = *static_cast<const AnyValue*>(copy.data);
  EXPECT_EQ(static_cast<const string_t*>(copied_inner.data)->view(), kLong + "inner");
  DestroyAnyValue(copy);
  DestroyAnyValue(outer);
  EXPECT_EQ(allocator.LiveBlocks(), 0u);
  EXPECT_EQ(allocator.RefCount(), 1u);
}

TEST(StructPairTest, BothListsAreCopiedAndDestroyed) {
  CountingAllocator allocator;
  struct Pair {
    string_t first;
    int32_t plain;
    string_t second;
  };
  // The descriptor has two separate field lists, but the offsets in both count from the start of
  // the same structure.
  const Bytes first =
      Field("first", offsetof(Pair, first), 0, sizeof(string_t), Primitive(kPrimitiveString));
  const Bytes second = Cat({
      Field("plain", offsetof(Pair, plain), kPlainFlags, 4, Primitive(kPrimitiveInt32)),
      Field("second", offsetof(Pair, second), 0, sizeof(string_t), Primitive(kPrimitiveString)),
  });
  // Code 5 is followed by two blocks where code 4 has one.
  const Bytes type = Header(0, sizeof(Pair), Cat({{5, 0}, Block(first), Block(second)}));
  const TypeView view = ParseTypeHeader(TypeRecord{type.data(), nullptr});
  alignas(Pair) unsigned char source_storage[sizeof(Pair)];
  alignas(Pair) unsigned char copy_storage[sizeof(Pair)];
  Pair* source = reinterpret_cast<Pair*>(source_storage);
  ::new (&source->first) string_t((kLong + "1").c_str(), &allocator);
  source->plain = -3;
  ::new (&source->second) string_t((kLong + "2").c_str(), &allocator);

  CopyValue(view, copy_storage, source_storage);
  const Pair* copy = reinterpret_cast<const Pair*>(copy_storage);
  EXPECT_EQ(copy->second.view(), kLong + "2");
  EXPECT_EQ(copy->plain, -3);

  // Empties the storage so that the failing copy below can use it again.
  DestroyValue(view, copy_storage);

  // A failure in the second list takes the first list's copy back too.
  allocator.FailNthAllocation(2);
  // `first` takes the first allocation, `plain` takes none and `second` meets the refusal.
  EXPECT_THROW(CopyValue(view, copy_storage, source_storage), std::bad_alloc);
  EXPECT_EQ(allocator.LiveBlocks(), 2u);  // the source's
  DestroyValue(view, source_storage);
  EXPECT_EQ(allocator.LiveBlocks(), 0u);
  EXPECT_EQ(allocator.RefCount(), 1u);
}

}  // namespace
}  // namespace oru::detail
