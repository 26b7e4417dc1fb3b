#include "url_database/load/load_arena.h"

#include <cstdlib>
#include <new>

#include <boost/intrusive/rbtree_algorithms.hpp>

#include "url_database/load/rb_tree_node_traits.h"

namespace um {
namespace db {
namespace {

using Block = LoadArena::Block;

// The free tree runs through the block headers: parent in link0, left in
// link1, right and colour in their own words.
using BlockTreeTraits =
    RbTreeNodeTraits<Block, uintptr_t, &Block::link0, &Block::link1, &Block::right, &Block::colour>;

using Tree = boost::intrusive::rbtree_algorithms<BlockTreeTraits>;

struct BySize {
  bool operator()(const Block* a, const Block* b) const { return a->usable < b->usable; }
};

// Key comparison for lower_bound: block smaller than the size asked for.
struct BelowSize {
  bool operator()(const Block* block, uint64_t size) const { return block->usable < size; }
};

}  // namespace

LoadArena::BlockList::BlockList() {
  head_.link0 = &head_;
  head_.link1 = &head_;
}

void LoadArena::BlockList::PushBack(Block* block) {
  Block* last = head_.link1;
  block->link0 = &head_;
  block->link1 = last;
  last->link0 = block;
  head_.link1 = block;
}

void LoadArena::BlockList::Unlink(Block* block) {
  block->link1->link0 = block->link0;
  block->link0->link1 = block->link1;
  block->link0 = nullptr;
  block->link1 = nullptr;
}

LoadArena::LoadArena(uint32_t minimumChunk) : minimumChunk_(minimumChunk) {
  Tree::init_header(&treeHeader_);
}

LoadArena::~LoadArena() {
  // The tree is taken apart without rebalancing.
  Tree::clear_and_dispose(&treeHeader_, [](Block* block) { std::free(block); });
  freeBlocks_ = 0;
  freeBytes_ = 0;
  for (Block* block = inUse_.front(); block != nullptr;) {
    Block* next = inUse_.next(block);
    std::free(block);
    block = next;
  }
}

uint64_t LoadArena::ChunkSizeFor(uint64_t size, uint32_t minimumChunk) {
  if (size > UINT32_MAX) return 0;
  uint64_t chunk = size + kHeaderSize;
  if (chunk < minimumChunk) chunk = minimumChunk;
  chunk = (chunk + kChunkGranule - 1) / kChunkGranule * kChunkGranule;
  return chunk > UINT32_MAX ? 0 : chunk;
}

Block* LoadArena::NewChunk(uint64_t size) {
  const uint64_t chunkSize = ChunkSizeFor(size, minimumChunk_);
  if (chunkSize == 0) throw std::bad_alloc();
  void* memory = std::malloc(static_cast<size_t>(chunkSize));
  if (memory == nullptr) throw std::bad_alloc();
  Block* block = new (memory) Block();
  block->usable = static_cast<uint32_t>(chunkSize - kHeaderSize);
  inUse_.PushBack(block);
  return block;
}

Block* LoadArena::TakeFree(Block* block) {
  Tree::erase(&treeHeader_, block);
  --freeBlocks_;
  freeBytes_ -= block->usable;
  block->link0 = block->link1 = block->right = nullptr;
  block->colour = 0;
  inUse_.PushBack(block);
  return block;
}

Block* LoadArena::AllocateLargest(uint64_t size) {
  if (freeBlocks_ != 0) {
    Block* largest = treeHeader_.right;  // the header's right link is the rightmost node
    if (largest->usable >= size) return TakeFree(largest);
  }
  return NewChunk(size);
}

Block* LoadArena::AllocateBestFit(uint64_t size) {
  if (freeBlocks_ != 0) {
    Block* found = Tree::lower_bound(&treeHeader_, size, BelowSize());
    if (found != &treeHeader_) return TakeFree(found);
  }
  return NewChunk(size);
}

void LoadArena::FreeTreeBlock(Block* block) {
  Tree::erase(&treeHeader_, block);
  --freeBlocks_;
  freeBytes_ -= block->usable;
  std::free(block);
}

void LoadArena::Release(Block* block) {
  Tree::insert_equal_upper_bound(&treeHeader_, block, BySize());
  ++freeBlocks_;
  freeBytes_ += block->usable;
  if (freeBytes_ > kMaxFreeBytes) {
    // Some block is at least the excess: at worst the one just inserted.
    Block* victim = Tree::lower_bound(&treeHeader_, freeBytes_ - kMaxFreeBytes, BelowSize());
    FreeTreeBlock(victim);
  } else if (freeBlocks_ > kMaxFreeBlocks) {
    FreeTreeBlock(treeHeader_.link1);  // the header's left link is the leftmost node
  }
}

Block* LoadArena::FirstFree(const Block* header) {
  return header->link1;  // leftmost node, or the header itself when empty
}

Block* LoadArena::NextFree(const Block* block) {
  return Tree::next_node(const_cast<Block*>(block));
}

}  // namespace db
}  // namespace um
