// The load-time state of the category-weight sets: one arena block holding
// the current image's set-section copy, its start bitmap and its link-section
// copy; the image's link bases; and the unique-set tree over every set met
// so far, whose 32-byte nodes are carved from an ArenaChunkChain.
//
// Exists from the database's construction to the end of its commit. The
// copies describe the current image only; link views made from them are
// valid while that image is loaded. Not thread-safe.

#ifndef RZK_URL_DATABASE_CATEGORY_CATEGORY_SETS_LOAD_PHASE_H_
#define RZK_URL_DATABASE_CATEGORY_CATEGORY_SETS_LOAD_PHASE_H_

#include <cstdint>

#include "url_database/category/category_link_view.h"
#include "url_database/load/arena_chunk_chain.h"
#include "url_database/load/load_arena.h"

namespace um {
namespace db {

class CategoryWeightSets;
class Database;

// Byte offsets into the link section at which each linked reader's links
// begin. Computed in 64 bits from the header counts.
struct LinkBases {
  uint64_t keywords = 0;
  uint64_t blackMasks = 0;
  uint64_t blackHashes = 0;
};

class CategorySetsLoadPhase {
 public:
  // A node of the unique-set tree: tree links and the set's index.
  struct SetNode {
    SetNode* parent;
    SetNode* left;
    SetNode* right;
    uint32_t colour;
    uint32_t index;
  };
  static_assert(sizeof(SetNode) == 32, "tree nodes are 32 bytes");

  CategorySetsLoadPhase(LoadArena& arena, CategoryWeightSets& sets, const Database* database);
  CategorySetsLoadPhase(const CategorySetsLoadPhase&) = delete;
  CategorySetsLoadPhase& operator=(const CategorySetsLoadPhase&) = delete;
  ~CategorySetsLoadPhase();

  // The current image's copies (valid after ReadSection).
  uint8_t* setCopy() { return sectionBlock_ ? sectionBlock_->Data() : nullptr; }
  const uint8_t* setCopy() const { return sectionBlock_ ? sectionBlock_->Data() : nullptr; }
  uint8_t* bitmap() { return setCopy() + setSize_; }
  uint8_t* linkCopy() { return bitmap() + BitmapBytes(setSize_); }
  uint32_t setSize() const { return setSize_; }
  uint32_t linkBytes() const { return linkBytes_; }
  const LinkBases& linkBases() const { return linkBases_; }

  // The view of a reader whose links begin `base` bytes into the link copy.
  CategoryLinkView LinksFrom(uint64_t base) const;
  CategoryLinkView KeywordLinks() const { return LinksFrom(linkBases_.keywords); }
  CategoryLinkView BlackMaskLinks() const { return LinksFrom(linkBases_.blackMasks); }
  CategoryLinkView BlackHashLinks() const { return LinksFrom(linkBases_.blackHashes); }

  static uint64_t BitmapBytes(uint64_t setSize) { return (setSize + 7) / 8; }

 private:
  friend class CategoryWeightSets;

  // Index of the set equal to [begin, end) of the pair array, or -1; `hint`
  // receives the node before which a new set goes.
  int64_t FindSet(uint32_t begin, uint32_t end, SetNode** hint) const;
  // A node for a new set; std::bad_alloc leaves everything unchanged.
  SetNode* CarveNode();
  // Links `node`, naming set `index`, in before `hint`.
  void InsertBefore(SetNode* hint, SetNode* node, uint32_t index);
  void DropTree();

  LoadArena& arena_;
  LoadArena::Block* sectionBlock_ = nullptr;
  uint32_t setSize_ = 0;
  uint32_t linkBytes_ = 0;
  LinkBases linkBases_;
  SetNode treeHeader_;
  ArenaChunkChain nodes_;
  CategoryWeightSets& sets_;
  const Database* database_;
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_CATEGORY_CATEGORY_SETS_LOAD_PHASE_H_