// The memory of a database's load phase: large blocks carved from chunks of
// the C allocator, handed out whole, taken back into a small size-ordered
// free tree for reuse, and all freed together when the arena is destroyed.
//
// Every block starts with a 40-byte header (two list/tree link words, the
// right tree link, the tree colour and the u32 usable size); its usable bytes
// follow at Data(). A block is always in exactly one place: the free tree,
// the arena's in-use list, or a list or slot of the container that took it.
// A taker that keeps several blocks may move a block from the in-use list to
// a BlockList of its own (BlockList::Unlink, then PushBack); it must Unlink a
// block from whatever list holds it before it calls Release.
//
// Chunks are at least `minimumChunk` bytes and a multiple of 2,048. After
// every operation the free tree holds at most 16 blocks and at most 2 MiB of
// usable bytes. A request whose chunk would not fit 32 bits, or an exhausted
// C allocator, throws std::bad_alloc and leaves the arena unchanged.
//
// Not thread-safe: one arena belongs to one database, loaded by one caller.

#ifndef RZK_URL_DATABASE_LOAD_LOAD_ARENA_H_
#define RZK_URL_DATABASE_LOAD_LOAD_ARENA_H_

#include <cstddef>
#include <cstdint>

namespace um {
namespace db {

class LoadArena {
 public:
  struct Block {
    Block* link0 = nullptr;  // tree parent, or list next
    Block* link1 = nullptr;  // tree left, or list previous
    Block* right = nullptr;  // tree right
    uintptr_t colour = 0;    // tree colour
    uint32_t usable = 0;     // chunk size - header; fixed for life
    uint32_t reserved = 0;

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + sizeof(Block); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(Block); }
    uint32_t UsableSize() const { return usable; }
  };
  static_assert(sizeof(Block) == 40, "block header is 40 bytes");

  // A circular doubly linked list of blocks through their two link words,
  // with its own head. Appends at the tail.
  class BlockList {
   public:
    BlockList();
    BlockList(const BlockList&) = delete;
    BlockList& operator=(const BlockList&) = delete;

    bool empty() const { return head_.link0 == &head_; }
    Block* front() const { return empty() ? nullptr : head_.link0; }
    Block* back() const { return empty() ? nullptr : head_.link1; }
    // The block after `block`, or null at the end.
    Block* next(const Block* block) const {
      return block->link0 == &head_ ? nullptr : block->link0;
    }
    void PushBack(Block* block);
    // Removes `block` from the list that holds it.
    static void Unlink(Block* block);

   private:
    Block head_;
  };

  static constexpr uint32_t kHeaderSize = sizeof(Block);
  static constexpr uint32_t kChunkGranule = 2048;
  static constexpr uint32_t kMaxFreeBlocks = 16;
  static constexpr uint32_t kMaxFreeBytes = 0x200000;

  explicit LoadArena(uint32_t minimumChunk = 0x10000);
  LoadArena(const LoadArena&) = delete;
  LoadArena& operator=(const LoadArena&) = delete;
  // Frees every block of the free tree and of the in-use list.
  ~LoadArena();

  // A block of at least `size` usable bytes: the largest free block when it
  // is large enough, else a new chunk. The block joins the in-use list.
  Block* AllocateLargest(uint64_t size);
  // A block of at least `size` usable bytes: the smallest sufficient free
  // block (the first released among equals), else a new chunk. The block
  // joins the in-use list.
  Block* AllocateBestFit(uint64_t size);
  // Takes back a block already unlinked from every list.
  void Release(Block* block);

  uint64_t freeBlocks() const { return freeBlocks_; }
  uint64_t freeBytes() const { return freeBytes_; }
  uint32_t minimumChunk() const { return minimumChunk_; }
  void set_minimumChunk(uint32_t bytes) { minimumChunk_ = bytes; }
  BlockList& inUse() { return inUse_; }

  // Free blocks in tree order (ascending size, insertion order among equal
  // sizes); for inspection.
  template <class F>
  void ForEachFreeBlock(F&& visit) const;

  // Chunk size for a request, or 0 when it does not fit 32 bits.
  static uint64_t ChunkSizeFor(uint64_t size, uint32_t minimumChunk);

 private:
  Block* NewChunk(uint64_t size);
  Block* TakeFree(Block* block);
  void FreeTreeBlock(Block* block);
  static Block* FirstFree(const Block* header);
  static Block* NextFree(const Block* block);

  uint64_t freeBlocks_ = 0;
  Block treeHeader_;
  BlockList inUse_;
  uint64_t freeBytes_ = 0;  // 64 bits: a huge block may pass the limit
  uint32_t minimumChunk_;
};

template <class F>
void LoadArena::ForEachFreeBlock(F&& visit) const {
  for (const Block* block = FirstFree(&treeHeader_); block != &treeHeader_;
       block = NextFree(block)) {
    visit(*block);
  }
}

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_LOAD_LOAD_ARENA_H_