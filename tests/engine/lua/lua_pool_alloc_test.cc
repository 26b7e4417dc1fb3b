// The pool allocator's transitions, one row each, and the memory cap.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/script/lua_allocator.h"
#include "engine/script/lua_state.h"

namespace {

using tarnex::tcx::LuaAllocator;
using tarnex::tcx::luaPoolAlloc;
using tarnex::tcx::luaSystemAlloc;

// Exercises the allocator through single calls and short sequences, checking where the returned
// block lives, what it holds and what inUse reports. A table feeds one parameterised test, which
// sets up a starting block, makes one call and then frees the result, so inUse has to end at 0.
// The later tests run several calls on one allocator, where order matters because a freed chunk
// decides what the next request gets. The last one repeats a sequence under a small cap for both
// the pool and the system allocator.
enum class Start { kNone, kPooled, kSystem };
// kSameBlock demands the very pointer that was passed in. kPooled and kSystem ask where the result
// lives, so a block that moves within the pool passes as kPooled.
enum class Expect { kNull, kSameBlock, kPooled, kSystem };

struct Transition {
  const char* name;
  Start start;
  std::size_t oldSize;
  std::size_t newSize;
  Expect expect;
};

// Chunks are 16 bytes: 40 and 33 bytes both need 3, and 17 and 32 both need 2, so those resizes
// stay in place. The rows at 16383 and 16384 pin the size at which requests go to the system. A
// 100-byte block appears both as pooled and as system, so size alone can't tell the allocator who
// owns a block.
const Transition kTransitions[] = {
    {"no block, size 0", Start::kNone, 0, 0, Expect::kNull},
    {"new 1 byte", Start::kNone, 0, 1, Expect::kPooled},
    {"new 16383 bytes", Start::kNone, 0, 16383, Expect::kPooled},
    {"new 16384 bytes", Start::kNone, 0, 16384, Expect::kSystem},
    {"free pooled", Start::kPooled, 100, 0, Expect::kNull},
    {"free system", Start::kSystem, 20000, 0, Expect::kNull},
    {"free small system block", Start::kSystem, 100, 0, Expect::kNull},
    {"resize to same size", Start::kPooled, 64, 64, Expect::kSameBlock},
    {"shrink, same chunks", Start::kPooled, 40, 33, Expect::kSameBlock},
    {"shrink, fewer chunks", Start::kPooled, 100, 20, Expect::kSameBlock},
    {"grow, same chunks", Start::kPooled, 17, 32, Expect::kSameBlock},
    {"grow, more chunks", Start::kPooled, 32, 100, Expect::kPooled},
    {"grow to 16384", Start::kPooled, 100, 16384, Expect::kSystem},
    {"grow system", Start::kSystem, 20000, 30000, Expect::kSystem},
    {"shrink system below 16 KiB", Start::kSystem, 20000, 100, Expect::kSystem},
    {"grow small system block", Start::kSystem, 100, 200, Expect::kSystem},
};

class PoolTransitionTest : public ::testing::TestWithParam<Transition> {};

void Fill(void* block, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(block);
  // The pattern wraps at 256: byte 36 is 253 and byte 37 is 4. Neighbouring bytes differ, so a
  // copy that is shifted by one or cut short shows up in Holds.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
}

bool Holds(const void* block, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != static_cast<unsigned char>(i * 7 + 1)) return false;
  }
  return true;
}

TEST_P(PoolTransitionTest, Row) {
  const Transition& row = GetParam();
  // A cap of 1 GiB keeps the memory limit out of these rows.
  LuaAllocator allocator(true, std::size_t{1} << 30);
  auto& pool = *allocator.pool;

  void* block = nullptr;
  std::size_t oldSize = row.oldSize;
  if (row.start == Start::kPooled) {
    block = luaPoolAlloc(&allocator, nullptr, 0, row.oldSize);
    ASSERT_TRUE(pool.is_from(block));
  } else if (row.start == Start::kSystem) {
    block = std::malloc(row.oldSize);  // as a resize of a large block leaves it
    // The block came from malloc behind the allocator's back, so its size is booked by hand;
    // otherwise the resize or free below would subtract bytes that were never added.
    allocator.inUse = row.oldSize;
    ASSERT_FALSE(pool.is_from(block));
  } else {
    // The value must not count as released bytes: for the 1-byte row inUse has to become 1, not 1
    // - 5.
    oldSize = 5;  // the interpreter passes an object kind with no block
  }
  if (block != nullptr) Fill(block, row.oldSize);

  void* result = luaPoolAlloc(&allocator, block, oldSize, row.newSize);
  // Taken from the row and not from the local oldSize, which is 5 when there is no block. A resize
  // from 100 to 20 must preserve 20 bytes, one from 32 to 100 must preserve 32.
  const std::size_t kept = std::min(row.oldSize, row.newSize);
  switch (row.expect) {
    case Expect::kNull:
      EXPECT_EQ(result, nullptr);
      break;
    case Expect::kSameBlock:
      EXPECT_EQ(result, block);
      EXPECT_TRUE(Holds(result, kept));
      break;
    case Expect::kPooled:
      ASSERT_NE(result, nullptr);
      EXPECT_TRUE(pool.is_from(result));
      // A new block has unspecified contents, so the pattern is checked just for resizes.
      if (block != nullptr) {
        EXPECT_TRUE(Holds(result, kept));
      }
      break;
    case Expect::kSystem:
      ASSERT_NE(result, nullptr);
      EXPECT_FALSE(pool.is_from(result));
      if (block != nullptr) {
        EXPECT_TRUE(Holds(result, kept));
      }
      break;
  }
  // A null result passes as well, since 0 % 16 is 0.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(result) % 16, 0u);
  EXPECT_EQ(allocator.inUse, result == nullptr ? 0 : row.newSize);
  if (result != nullptr) luaPoolAlloc(&allocator, result, row.newSize, 0);
  EXPECT_EQ(allocator.inUse, 0u);
}

INSTANTIATE_TEST_SUITE_P(Transitions, PoolTransitionTest, ::testing::ValuesIn(kTransitions),
                         [](const ::testing::TestParamInfo<Transition>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so "new 1 byte" becomes new_1_byte. The cast matters
                             // because isalnum is undefined for negative char values.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Freed chunks go to the front of the free list: the next one-chunk block
// is the first chunk given back.
TEST(PoolAllocTest, FreedAndShrunkChunksAreReusedFirst) {
  LuaAllocator allocator(true, std::size_t{1} << 30);
  void* a = luaPoolAlloc(&allocator, nullptr, 0, 100);  // 7 chunks
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(luaPoolAlloc(&allocator, a, 100, 20), a);  // keeps 2 chunks
  void* tail = luaPoolAlloc(&allocator, nullptr, 0, 16);
  // The shrink gave back the last 5 of the 7 chunks, so the first free one starts 2 * 16 = 32
  // bytes into the old block.
  EXPECT_EQ(tail, static_cast<char*>(a) + 32);

  // The chunk right behind a now belongs to tail, so a can't grow in place. Its 2 chunks go back
  // to the front of the free list, ahead of the 4 left over from the shrink.
  void* grown = luaPoolAlloc(&allocator, a, 20, 200);  // moves: 13 chunks
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(grown, a);
  void* reuse = luaPoolAlloc(&allocator, nullptr, 0, 16);
  EXPECT_EQ(reuse, a);

  // The pairs deduce int for the size, hence the cast in the loop. The first block is missing here
  // because growing it already released it.
  for (auto [block, size] : {std::pair{tail, 16}, {grown, 200}, {reuse, 16}}) {
    luaPoolAlloc(&allocator, block, static_cast<std::size_t>(size), 0);
  }
  EXPECT_EQ(allocator.inUse, 0u);
}

// While the state closes, pooled blocks stay with the pool, which goes next.
TEST(PoolAllocTest, FreesWhileClosingLeaveChunksToThePool) {
  LuaAllocator allocator(true, std::size_t{1} << 30);
  void* a = luaPoolAlloc(&allocator, nullptr, 0, 64);
  void* big = luaPoolAlloc(&allocator, nullptr, 0, 20000);
  allocator.closing = true;
  EXPECT_EQ(luaPoolAlloc(&allocator, a, 64, 0), nullptr);
  EXPECT_EQ(luaPoolAlloc(&allocator, big, 20000, 0), nullptr);  // system blocks are freed
  EXPECT_EQ(allocator.inUse, 0u);
  allocator.closing = false;
  void* next = luaPoolAlloc(&allocator, nullptr, 0, 16);
  // Had the free put the chunk back on the list, this request would have received it, as in the
  // test above.
  EXPECT_NE(next, a);
  luaPoolAlloc(&allocator, next, 16, 0);
}

// Every system block of the pool holds 2048 chunks, however many are asked.
TEST(PoolAllocTest, PoolBlocksHold2048Chunks) {
  LuaAllocator allocator(true, std::size_t{1} << 30);
  std::vector<void*> blocks;
  for (int i = 0; i < 2048; ++i) blocks.push_back(luaPoolAlloc(&allocator, nullptr, 0, 16));
  const auto* first = static_cast<char*>(blocks.front());
  // One pool block spans 2048 * 16 = 32768 bytes. With the first chunk at its lowest address, the
  // whole batch has to fall inside that window, and the 2049th request outside it.
  for (void* block : blocks) {
    EXPECT_GE(static_cast<char*>(block), first);
    EXPECT_LT(static_cast<char*>(block), first + 2048 * 16);
  }
  void* next = luaPoolAlloc(&allocator, nullptr, 0, 16);
  EXPECT_TRUE(static_cast<char*>(next) < first || static_cast<char*>(next) >= first + 2048 * 16);
  blocks.push_back(next);
  for (void* block : blocks) luaPoolAlloc(&allocator, block, 16, 0);
}

// The cap refuses growth past it and never refuses a shrink or a free.
TEST(PoolAllocTest, CapRefusesGrowthOnly) {
  for (bool pooled : {true, false}) {
    SCOPED_TRACE(pooled ? "pooled" : "system");
    LuaAllocator allocator(pooled, 1000);
    auto alloc = pooled ? luaPoolAlloc : luaSystemAlloc;
    void* a = alloc(&allocator, nullptr, 0, 600);
    ASSERT_NE(a, nullptr);
    // 600 + 401 is 1001, one byte over the cap; the 400 bytes requested further down bring the
    // total to exactly 1000 and are accepted.
    EXPECT_EQ(alloc(&allocator, nullptr, 0, 401), nullptr);
    EXPECT_EQ(alloc(&allocator, a, 600, 1001), nullptr);  // the old block stays
    void* b = alloc(&allocator, nullptr, 0, 400);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(allocator.inUse, 1000u);
    // Runs with the cap fully used, so a shrink must pass without any headroom: 1000 - 600 + 100
    // leaves 500.
    a = alloc(&allocator, a, 600, 100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(allocator.inUse, 500u);
    alloc(&allocator, a, 100, 0);
    alloc(&allocator, b, 400, 0);
    EXPECT_EQ(allocator.inUse, 0u);
  }
}

}  // namespace
