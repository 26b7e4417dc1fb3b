/*
 * Pins down the vector's memory layout, growth steps, error behaviour and ownership. Growth runs
 * through reserve, append and the push calls, and a failed one has to leave the old elements in
 * place. Counting allocators and reference-counted host objects are declared outside the inner
 * scopes, so that the checks after a scope see what the vectors' destructors gave back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "runtime/string/basic_string.h"
#include "runtime/vector/owned_ref.h"
#include "runtime/vector/vector.h"
#include "tests/support/host/counting_allocator.h"
#include "tests/support/host/host_object.h"

namespace {

using rzk::test::CountingAllocator;

// Three pointers and the allocator pointer make 32 bytes, whatever the element type.
static_assert(sizeof(oru::vector_t<int>) == 32);
static_assert(sizeof(oru::vector_t<oru::string_t>) == 32);

TEST(FrameworkVector, LayoutAsTheHostReadsIt) {
  CountingAllocator allocator;
  oru::vector_t<std::uint64_t> v(&allocator);
  v.push_back(1);
  void* raw[4];
  std::memcpy(raw, &v, sizeof(raw));
  EXPECT_EQ(raw[0], v.data());
  EXPECT_EQ(raw[1], v.data() + 1);
  // The third pointer marks the end of the storage, not of the elements: the first push already
  // makes room for four.
  EXPECT_EQ(raw[2], v.data() + 4);
  EXPECT_EQ(raw[3], static_cast<oru::IAllocator*>(&allocator));
}

TEST(FrameworkVector, GrowthOfOneAtATime) {
  oru::vector_t<int> v;
  v.push_back(0);
  EXPECT_EQ(v.capacity(), 4u);
  for (int i = 1; i < 5; ++i) v.push_back(i);
  EXPECT_EQ(v.capacity(), 8u);
  oru::vector_t<int> w;
  for (int i = 0; i < 5; ++i) w.push_back(i);
  // A reserve below the present capacity changes nothing, so the eight places stay.
  w.reserve(5);
  EXPECT_EQ(w.capacity(), 8u);
  // Five elements and no free place: one more gives room for ten.
  oru::vector_t<int> full;
  // On an empty vector reserve takes exactly what is asked, without rounding up to a growth step.
  full.reserve(5);
  for (int i = 0; i < 5; ++i) full.push_back(i);
  ASSERT_EQ(full.capacity(), 5u);
  full.push_back(5);
  EXPECT_EQ(full.capacity(), 10u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(full[i], i);
}

TEST(FrameworkVector, AppendOfManyZeroElements) {
  oru::vector_t<int> v;
  // This overload takes a count, not a value: it adds that many zeroed elements.
  v.append(1);
  EXPECT_EQ(v.capacity(), 4u);
  v.append(3);
  EXPECT_EQ(v.capacity(), 4u);
  v.append(10);  // size 4: 4 + max(4, 10)
  EXPECT_EQ(v.capacity(), 14u);
  EXPECT_EQ(v.size(), 14u);
  for (int x : v) EXPECT_EQ(x, 0);
}

TEST(FrameworkVector, LengthErrors) {
  CountingAllocator allocator;
  oru::vector_t<std::uint64_t> v(&allocator);
  // 2^64 bytes divided by eight per element is 2^61, less one.
  EXPECT_EQ(oru::vector_t<std::uint64_t>::kMaxSize, (std::uint64_t{1} << 61) - 1);
  v.push_back(1);
  try {
    // With the one element held this comes to exactly kMaxSize, which append already refuses. The
    // later call asks for one less and gets as far as the allocator.
    v.append(oru::vector_t<std::uint64_t>::kMaxSize - 1);
    FAIL();
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "vector::append");
  }
  try {
    v.reserve(oru::vector_t<std::uint64_t>::kMaxSize + 1);
    FAIL();
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "vector::reserve");
  }
  // Within the count but beyond memory: an allocation failure (asked of an
  // allocator that refuses, so that no huge malloc is tried).
  allocator.FailAll(true);
  EXPECT_THROW(v.append(oru::vector_t<std::uint64_t>::kMaxSize - 2), std::bad_alloc);
  EXPECT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0], 1u);
}

TEST(FrameworkVector, FailedGrowthKeepsTheElements) {
  CountingAllocator allocator;
  oru::vector_t<oru::string_t> v(&allocator);
  for (int i = 0; i < 4; ++i) v.push_back(oru::string_t("an element long enough for the heap"));
  // The strings were built without this allocator, so the allocation that fails is the vector's
  // larger block. Four elements fill the first block, hence the fifth push needs it.
  allocator.FailNthAllocation(1);
  EXPECT_THROW(v.push_back(oru::string_t("fifth")), std::bad_alloc);
  EXPECT_EQ(v.size(), 4u);
  EXPECT_EQ(v[3].view(), "an element long enough for the heap");
}

TEST(FrameworkVector, PushOfItsOwnElementWhileGrowing) {
  oru::vector_t<oru::string_t> v;
  for (int i = 0; i < 4; ++i) v.push_back(oru::string_t("element text beyond the inline size"));
  v.push_back(v[0]);  // the source lives in the storage being replaced
  EXPECT_EQ(v.size(), 5u);
  EXPECT_EQ(v[4].view(), "element text beyond the inline size");
}

TEST(FrameworkVector, AllocatorReferencesBalanceAcrossCopyMoveAndDestroy) {
  CountingAllocator allocator;
  {
    oru::vector_t<int> a(&allocator);
    for (int i = 0; i < 9; ++i) a.push_back(i);
    oru::vector_t<int> b(a);
    EXPECT_EQ(b.allocator(), &allocator);
    // The allocator's own reference, plus one each for a and its copy b, which takes over the
    // allocator of its source.
    EXPECT_EQ(allocator.RefCount(), 3u);
    oru::vector_t<int> c(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(c.size(), 9u);
    // The moved-from a holds on to its reference although its elements are gone.
    EXPECT_EQ(allocator.RefCount(), 4u);
    a = b;
    oru::vector_t<int> d;
    d = std::move(c);
    EXPECT_EQ(d[8], 8);
    // The move assignment gives d, which had no allocator, a reference of its own, while c keeps
    // the one it had.
    EXPECT_EQ(allocator.RefCount(), 5u);
  }
  EXPECT_EQ(allocator.RefCount(), 1u);
  EXPECT_EQ(allocator.LiveBlocks(), 0u);
  EXPECT_EQ(allocator.ForeignDeallocations(), 0u);
}

// Elements are destroyed as their type requires: strings free their heap
// buffers through their own allocator, then the block goes back.
TEST(FrameworkVector, DestroysElementsThenFreesTheBlock) {
  CountingAllocator forElements;
  CountingAllocator forBlock;
  {
    oru::vector_t<oru::string_t> v(&forBlock);
    for (int i = 0; i < 6; ++i) {
      // The arguments go to the string's constructor, so the texts come from one allocator and the
      // vector's block from the other, and each can be counted alone.
      v.emplace_back("a string that lives on the heap", &forElements);
    }
    EXPECT_EQ(forElements.LiveBlocks(), 6u);
    v.erase(v.begin() + 1);
    EXPECT_EQ(v.size(), 5u);
    // Closing the gap shifts the later strings down, and exactly one text block must be freed by
    // it.
    EXPECT_EQ(forElements.LiveBlocks(), 5u);
  }
  EXPECT_EQ(forElements.LiveBlocks(), 0u);
  EXPECT_EQ(forBlock.LiveBlocks(), 0u);
  EXPECT_EQ(forElements.RefCount(), 1u);
  EXPECT_EQ(forBlock.RefCount(), 1u);
}

// A vector of owned object references releases each object once, in order,
// and its copies add references; raw pointers are not touched.
TEST(FrameworkVector, ObjectVectorReleasesItsObjects) {
  rzk::test::PlainHostObject objects[5];
  {
    oru::object_vector_t<oru::IObject> owned;
    for (auto& object : objects) {
      object.AddRef();  // the reference the vector takes over
      owned.emplace_back(&object);
    }
    // An element is as large as a bare pointer, so the storage can be read as an array of object
    // pointers.
    static_assert(sizeof(owned[0]) == sizeof(oru::IObject*));
    oru::object_vector_t<oru::IObject> copy(owned);
    // One reference is the object's own, one is held by the first vector and one by the copy.
    EXPECT_EQ(objects[0].RefCount(), 3u);
    EXPECT_EQ(objects[4].RefCount(), 3u);
    // Here release hands the reference to the caller without dropping it. The explicit Release
    // below must follow, as the vector will no longer give this one back.
    oru::IObject* kept = owned.back().release();
    EXPECT_EQ(kept, &objects[4]);
    kept->Release();

    oru::vector_t<oru::IObject*> plain;
    // Raw pointers take no reference, so destroying this vector must leave the count alone.
    plain.push_back(&objects[0]);
  }
  for (auto& object : objects) {
    EXPECT_EQ(object.RefCount(), 1u);
    EXPECT_EQ(object.ReleasedToZero(), 0u);
  }
}

}  // namespace
