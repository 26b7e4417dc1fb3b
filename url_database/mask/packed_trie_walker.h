// PackedTrieWalker: the matching automaton over a PackedTrie.
//
// A non-deterministic automaton with a fixed pool of 32 states, each on one
// record of the trie (with the index of the next label inside a chain
// record) and carrying the number of automaton paths that reach it. Every
// state is on exactly one of four ordered lists: free, labelled (states that
// consume the next byte), star (states parked on the target of a `*` edge,
// sorted by record position and label index, one per target) and new
// (states created during the current step).
//
// A run: Reset(trie), one Step per input byte (or StepBytes over a range of
// them), then read the accepting states (labelled list in order, then star
// list in order); Release() puts every state back on the free list before
// the next Reset. When all 32 states are in use, further states are silently
// not created and the run answers from the states that remain: that loss is
// part of the matching semantics, not an error.
//
// Path counts add with saturation at 2^32 - 1. A read reports one id at most
// kMaxReportsPerId times (summed over the states that carry it), so masks
// such as '*a*a*a*' over a long text cannot blow up the id lists; smaller
// counts are reported exactly.
//
// Labels are compared as signed bytes for joint tries and as unsigned bytes
// for legacy tries; the form is fixed at construction.
//
// Matching allocates nothing. Thread safety: one walker is used by one thread
// at a time; any number of walkers may read one trie.

#ifndef RZK_URL_DATABASE_MASK_PACKED_TRIE_WALKER_H_
#define RZK_URL_DATABASE_MASK_PACKED_TRIE_WALKER_H_

#include <cstdint>
#include <vector>

#include "url_database/mask/packed_trie.h"
#include "url_database/mask/packed_trie_layout.h"

namespace um {
namespace db {
namespace mask {

class PackedTrieWalker {
 public:
  static constexpr int kPoolSize = 32;
  static constexpr uint32_t kMaxReportsPerId = 256;

  enum class LabelOrder : uint8_t { kSigned, kUnsigned };

  struct State {
    uint32_t record = 0;      // byte offset of a chain or branching record
    uint32_t labelIndex = 0;  // next chain label; 0 on a branching record
    uint32_t pathCount = 0;
    // Links of 16 bits: stores of a character type could alias anything and
    // would make the compiler reload every field after each of them.
    int16_t prev = -1;
    int16_t next = -1;
  };

  enum ListId : uint8_t { kFree, kLabelled, kStar, kNew, kListCount };

  explicit PackedTrieWalker(LabelOrder order);
  PackedTrieWalker(const PackedTrieWalker&) = delete;
  PackedTrieWalker& operator=(const PackedTrieWalker&) = delete;

  // Starts a run at the root of `trie` (kept until the next Reset). Requires
  // every state on the free list. With no trie it does nothing.
  void Reset(const PackedTrie* trie);
  // Consumes one input byte.
  void Step(uint8_t byte);
  // Consumes the bytes [begin, end), leaving every list as Step with each
  // byte in turn would. While no star state has a `?` child, a byte that is
  // none of the star states' next labels (tested in a bitmap) leaves the
  // star states without children: with no labelled state alive it changes
  // nothing and is passed over; otherwise only the labelled states step,
  // and a lone labelled state inside a chain record just moves along it
  // or ends.
  void StepBytes(const uint8_t* begin, const uint8_t* end);
  // Enters the `*` child of state `s`'s record: merges into the star state
  // already on that target, else takes a free state for it.
  void AddStarChild(int s);
  // Moves the labelled and star states back to the free list, in order.
  void Release();

  // Calls visit(id, pathCount) for every accepting state: the labelled list
  // in order, then the star list in order.
  template <class Visit>
  void ForEachAccepting(Visit&& visit) const;

  // Appends the ids of the accepting states to `ids`, each once per path,
  // an id at most kMaxReportsPerId times in this read; ids for which
  // keep(id) is false are skipped (and not counted).
  template <class Keep>
  void AppendAcceptingIds(std::vector<uint32_t>* ids, Keep&& keep) const;
  void AppendAcceptingIds(std::vector<uint32_t>* ids) const {
    AppendAcceptingIds(ids, [](uint32_t) { return true; });
  }

  // The accepting states of a read, in ForEachAccepting order.
  struct Accepted {
    uint32_t id;
    uint32_t pathCount;
  };
  // Copies the accepting states to accepted[0, n) (room for kPoolSize)
  // and answers n.
  int CopyAccepting(Accepted* accepted) const {
    int n = 0;
    ForEachAccepting([&](uint32_t id, uint32_t paths) { accepted[n++] = {id, paths}; });
    return n;
  }
  // What AppendAcceptingIds appends for a read that CopyAccepting kept.
  template <class Keep>
  static void AppendIds(const Accepted* accepted, int count, std::vector<uint32_t>* ids,
                        Keep&& keep);

  // Inspection (tests and assertions).
  const PackedTrie* trie() const { return trie_; }
  LabelOrder order() const { return order_; }
  const State& state(int s) const { return pool_.states[s]; }
  int front(ListId list) const { return pool_.lists[list].head; }
  int next(int s) const { return pool_.states[s].next; }
  int count(ListId list) const { return pool_.lists[list].size; }
  // Whether the free list ran empty since the last Reset: only then can
  // states have been lost.
  bool poolExhausted() const { return poolExhausted_; }

 private:
  struct List {
    int16_t head = -1;
    int16_t tail = -1;
    uint16_t size = 0;
  };
  struct Pool {
    State states[kPoolSize];
    List lists[kListCount];
  };
  // The pool and lists of a new walker.
  static constexpr Pool FreshPool();
  static const Pool kFreshPool;

  template <bool kSignedLabels>
  void StepWith(uint8_t byte);
  // Step for a byte that no star state waits for while no star state has a
  // `?` child: the star states create nothing, only the labelled ones move.
  template <bool kSignedLabels>
  void StepLabelled(uint8_t byte);
  template <bool kSignedLabels>
  void StepBytesWith(const uint8_t* begin, const uint8_t* end);
  // Passes over the labels that the only labelled state's chain record
  // still expects, up to but not including its last one, and frees the
  // state on a byte it does not expect, while no star state waits for the
  // bytes (see StepBytes); answers where it stopped.
  const uint8_t* FollowChain(const uint8_t* p, const uint8_t* end);
  // On a label match moves `st` to the record that follows the label;
  // answers whether it matched.
  template <bool kSignedLabels>
  bool Advance(State& st, uint8_t byte) const;

  // The bytes that change a walker without labelled states: the next
  // label of every star state. False (no skipping) when a star state has a
  // `?` child, on which every byte creates a state.
  bool BuildSkipSet();
  bool Changes(uint8_t byte) const { return (changing_[byte >> 6] >> (byte & 63)) & 1; }
  // The first byte of [p, end) that Changes, or end; [begin, p) may be
  // read as well.
  const uint8_t* SkipUnchanging(const uint8_t* begin, const uint8_t* p, const uint8_t* end) const;

  // Offset of the `?` child of a branching record, or 0 when it has none.
  uint32_t AnyByteChild(uint32_t at) const;
  // Takes a free state onto the new list.
  void Create(uint32_t record, uint32_t labelIndex, uint32_t paths);
  int TakeFree();
  void PushBack(ListId list, int s);
  void Unlink(ListId list, int s);
  void InsertStar(int s);
  void AppendList(ListId to, ListId from);

  const uint8_t* Record(uint32_t at) const { return trie_->data() + at; }
  bool Accepting(const State& st) const {
    const uint8_t* record = Record(st.record);
    return (record[0] & (node_layout::kChain | node_layout::kAccepting)) == node_layout::kAccepting;
  }
  uint32_t IdOf(const State& st) const {
    const uint8_t* record = Record(st.record);
    return node_layout::ReadU32(record + node_layout::IdOffset(record));
  }

  // A variant member so that nothing initialises it before the
  // constructor copies kFreshPool over it.
  union {
    Pool pool_;
  };
  const PackedTrie* trie_ = nullptr;
  LabelOrder order_;
  bool poolExhausted_ = false;
  // changing_ describes the star list as it was when built; any change of
  // that list clears skipValid_.
  bool skipValid_ = false;
  bool skippable_ = false;
  uint64_t changing_[4] = {};
  // With at most kNeedles changing bytes, they are searched for by vector
  // compares: needles_ holds them (repeating the first), else
  // needleCount_ is kNeedles + 1.
  static constexpr int kNeedles = 4;
  uint8_t needleCount_ = 0;
  uint8_t needles_[kNeedles] = {};
};

template <class Visit>
void PackedTrieWalker::ForEachAccepting(Visit&& visit) const {
  if (!trie_) return;
  for (ListId list : {kLabelled, kStar}) {
    for (int s = pool_.lists[list].head; s >= 0; s = pool_.states[s].next) {
      if (Accepting(pool_.states[s])) visit(IdOf(pool_.states[s]), pool_.states[s].pathCount);
    }
  }
}

template <class Keep>
void PackedTrieWalker::AppendIds(const Accepted* accepted, int count, std::vector<uint32_t>* ids,
                                 Keep&& keep) {
  // At most 32 accepting states: the ids reported so far in this read are
  // tracked in a fixed table.
  uint32_t seenIds[kPoolSize];
  uint32_t seenReports[kPoolSize];
  int seen = 0;
  for (int a = 0; a < count; ++a) {
    const uint32_t id = accepted[a].id;
    if (!keep(id)) continue;
    int k = 0;
    while (k < seen && seenIds[k] != id) ++k;
    if (k == seen) {
      seenIds[seen] = id;
      seenReports[seen] = 0;
      ++seen;
    }
    const uint32_t room = kMaxReportsPerId - seenReports[k];
    const uint32_t paths = accepted[a].pathCount;
    const uint32_t reports = paths < room ? paths : room;
    seenReports[k] += reports;
    ids->insert(ids->end(), reports, id);
  }
}

template <class Keep>
void PackedTrieWalker::AppendAcceptingIds(std::vector<uint32_t>* ids, Keep&& keep) const {
  Accepted accepted[kPoolSize];
  AppendIds(accepted, CopyAccepting(accepted), ids, keep);
}

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_PACKED_TRIE_WALKER_H_