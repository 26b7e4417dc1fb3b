// The load arena: chunk sizes, best fit against largest, the release rules,
// and the chunk chain built on it.

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "url_database/load/arena_chunk_chain.h"
#include "url_database/load/load_arena.h"

namespace {

using um::db::ArenaChunkChain;
using um::db::LoadArena;
using Block = LoadArena::Block;

std::vector<uint32_t> FreeSizes(const LoadArena& arena) {
  std::vector<uint32_t> sizes;
  arena.ForEachFreeBlock([&](const Block& block) { sizes.push_back(block.UsableSize()); });
  return sizes;
}

// Takes a block out of the in-use list and gives it back.
void GiveBack(LoadArena& arena, Block* block) {
  LoadArena::BlockList::Unlink(block);
  arena.Release(block);
}

TEST(LoadArenaTest, ChunkSizes) {
  LoadArena arena(0x10000);
  EXPECT_EQ(arena.AllocateLargest(100)->UsableSize(), 65496u);
  EXPECT_EQ(arena.AllocateBestFit(65500)->UsableSize(), 67544u);  // 65,540 rounded up to 2,048
  EXPECT_EQ(arena.AllocateBestFit(0)->UsableSize(), 65496u);
  Block* block = arena.AllocateLargest(65496);
  EXPECT_EQ(block->UsableSize(), 65496u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block->Data()) % 8, 0u);
  EXPECT_EQ(block->Data() - reinterpret_cast<uint8_t*>(block), 40);
}

TEST(LoadArenaTest, RequestsBeyondThirtyTwoBitsAreBadAlloc) {
  LoadArena arena;
  EXPECT_THROW(arena.AllocateLargest(uint64_t{1} << 32), std::bad_alloc);
  EXPECT_THROW(arena.AllocateBestFit(4294965209u), std::bad_alloc);  // chunk would wrap
  EXPECT_EQ(LoadArena::ChunkSizeFor(4294965208u, 0x10000), 4294965248u);
  EXPECT_TRUE(arena.inUse().empty());
}

TEST(LoadArenaTest, BestFitTakesSmallestLargestTakesLargest) {
  LoadArena arena;
  Block* small = arena.AllocateBestFit(65500);   // 67,544 usable
  Block* large = arena.AllocateBestFit(133000);  // 133,080 usable
  ASSERT_EQ(large->UsableSize(), 133080u);
  GiveBack(arena, small);
  GiveBack(arena, large);
  EXPECT_EQ(arena.freeBlocks(), 2u);
  EXPECT_EQ(arena.freeBytes(), 67544u + 133080u);

  Block* fresh = arena.AllocateLargest(140000);  // neither is enough: a new chunk
  EXPECT_NE(fresh, small);
  EXPECT_NE(fresh, large);
  EXPECT_EQ(FreeSizes(arena), (std::vector<uint32_t>{67544, 133080}));

  EXPECT_EQ(arena.AllocateBestFit(60000), small);
  GiveBack(arena, small);
  EXPECT_EQ(arena.AllocateLargest(60000), large);
  EXPECT_EQ(arena.freeBlocks(), 1u);
  EXPECT_EQ(arena.freeBytes(), 67544u);
}

TEST(LoadArenaTest, EqualSizesKeepReleaseOrder) {
  LoadArena arena;
  Block* first = arena.AllocateLargest(10);
  Block* second = arena.AllocateLargest(10);
  Block* third = arena.AllocateLargest(10);
  GiveBack(arena, first);
  GiveBack(arena, second);
  GiveBack(arena, third);
  EXPECT_EQ(arena.AllocateBestFit(10), first);  // the first released among equals
  EXPECT_EQ(arena.AllocateLargest(10), third);  // the last released among the largest
  EXPECT_EQ(arena.AllocateLargest(10), second);
  EXPECT_EQ(arena.freeBlocks(), 0u);
}

TEST(LoadArenaTest, SeventeenthBlockFreesTheSmallest) {
  LoadArena arena;
  std::vector<Block*> blocks;
  for (int i = 0; i < 16; ++i)
    blocks.push_back(arena.AllocateBestFit(70000));  // 71,640 usable each
  Block* smallest = arena.AllocateBestFit(100);      // 65,496 usable
  for (Block* block : blocks) GiveBack(arena, block);
  EXPECT_EQ(arena.freeBlocks(), 16u);
  GiveBack(arena, smallest);  // the 17th: freed itself, being the smallest
  EXPECT_EQ(arena.freeBlocks(), 16u);
  EXPECT_EQ(FreeSizes(arena), std::vector<uint32_t>(16, 71640));

  Block* bigger = arena.AllocateBestFit(80000);  // 81,880 usable, new chunk
  GiveBack(arena, bigger);                       // now the first 71,640 block goes
  EXPECT_EQ(arena.freeBlocks(), 16u);
  EXPECT_EQ(FreeSizes(arena).back(), 81880u);
  EXPECT_LE(arena.freeBytes(), LoadArena::kMaxFreeBytes);
}

TEST(LoadArenaTest, PassingTwoMebibytesFreesTheSmallestSufficientBlock) {
  LoadArena arena;
  Block* a = arena.AllocateBestFit(1000000);  // 1,001,432 usable
  Block* b = arena.AllocateBestFit(100);      // 65,496
  Block* c = arena.AllocateBestFit(600000);   // 600,024
  Block* d = arena.AllocateBestFit(500000);   // 501,720
  GiveBack(arena, a);
  GiveBack(arena, b);
  GiveBack(arena, c);
  EXPECT_EQ(arena.freeBytes(), 1001432u + 65496u + 600024u);
  // 2,168,672 would be free, 71,520 too many: the smallest block of at least
  // that size is d, the block just released.
  GiveBack(arena, d);
  EXPECT_LE(arena.freeBytes(), LoadArena::kMaxFreeBytes);
  EXPECT_EQ(FreeSizes(arena), (std::vector<uint32_t>{65496, 600024, 1001432}));
}

TEST(LoadArenaTest, ExcessFreesASmallerReleasedBlockWhenItSuffices) {
  LoadArena arena;
  Block* big = arena.AllocateBestFit(2000000);  // 2,000,856 usable
  Block* mid = arena.AllocateBestFit(100000);   // 100,312
  Block* tiny = arena.AllocateBestFit(100);     // 65,496
  GiveBack(arena, tiny);
  GiveBack(arena, mid);
  // 2,166,664 free with big: 69,512 too many. The smallest block of at least
  // that is mid (tiny is too small), so mid goes and big stays.
  GiveBack(arena, big);
  EXPECT_EQ(FreeSizes(arena), (std::vector<uint32_t>{65496, 2000856}));
  EXPECT_EQ(arena.freeBytes(), 65496u + 2000856u);
}

TEST(LoadArenaTest, DestructionFreesBlocksStillHandedOut) {
  // Run under ASan: a block left out of the sweep is reported as a leak.
  LoadArena arena;
  arena.AllocateLargest(100);                      // handed out, never released
  arena.AllocateBestFit(70000);                    // handed out too
  GiveBack(arena, arena.AllocateBestFit(300000));  // waits in the free tree
  EXPECT_EQ(arena.freeBlocks(), 1u);
}

TEST(ArenaChunkChainTest, ValuesCrossBlocksAndHeadersCountUsedBytes) {
  LoadArena arena(2048);  // small chunks: 2,008 usable bytes
  ArenaChunkChain chain(arena, sizeof(uint32_t), sizeof(uint32_t));
  EXPECT_FALSE(chain.HasBlock());
  const uint32_t total = 1200;  // 501 values per block
  for (uint32_t i = 0; i < total; ++i) chain.AppendU32(i * 7);
  std::vector<uint32_t> seen;
  chain.ForEach([&](const uint8_t* element) {
    uint32_t value;
    std::memcpy(&value, element, 4);
    seen.push_back(value);
  });
  ASSERT_EQ(seen.size(), total);
  for (uint32_t i = 0; i < total; ++i) ASSERT_EQ(seen[i], i * 7);
  EXPECT_TRUE(arena.inUse().empty());  // the chain's blocks are its own

  seen.clear();
  chain.Drain([&](const uint8_t* element) {
    uint32_t value;
    std::memcpy(&value, element, 4);
    seen.push_back(value);
  });
  EXPECT_EQ(seen.size(), total);
  EXPECT_FALSE(chain.HasBlock());
  EXPECT_EQ(arena.freeBlocks(), 3u);
}

TEST(ArenaChunkChainTest, RewindDropsLaterElementsAndBlocks) {
  LoadArena arena(2048);
  ArenaChunkChain chain(arena, 32, 8);  // 62 records of 32 bytes per block
  for (int i = 0; i < 10; ++i) chain.Append();
  const ArenaChunkChain::Mark mark = chain.GetMark();
  for (int i = 0; i < 200; ++i) chain.Append();
  chain.Rewind(mark);
  int count = 0;
  chain.ForEach([&](const uint8_t*) { ++count; });
  EXPECT_EQ(count, 10);
  for (int i = 0; i < 60; ++i) chain.Append();
  count = 0;
  chain.ForEach([&](const uint8_t* element) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % 8, 0u);
    ++count;
  });
  EXPECT_EQ(count, 70);
}

}  // namespace
