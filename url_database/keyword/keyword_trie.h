// The committed keyword data of a database: the packed Aho-Corasick automaton
// (`nodes`, see keyword_nodes.h for the layout) and the keyword output table
// (`outputs`: per distinct text a header (length << 4) | variant mask, then
// one unique-set index per variant present). Both are empty until commit
// and for a database without keywords; after commit they are only read, so
// any number of matchers may use them at once.
//
// The static operations load a keyword section into the load phase's
// PatternList and build the two arrays from it at commit.
#ifndef RZK_URL_DATABASE_KEYWORD_KEYWORD_TRIE_H_
#define RZK_URL_DATABASE_KEYWORD_KEYWORD_TRIE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "url_database/keyword/keyword_word_index.h"
#include "url_database/load/huge_page_allocator.h"

namespace um {
class ReadableFileI;
}  // namespace um

namespace um::db {

class CategoryLinkView;
class PatternList;
struct Section;

// Transitions derived from `nodes` at commit, so that a match costs about
// one table read per byte instead of label searches along failure chains.
// A state is named by a reference:
//  - a branching state (a full node, and the root), a shallow one, and every
//    state when all rows fit KeywordTrie::kAllDenseBytes, has a dense row,
//    one entry per byte class (class 0: every byte that labels no
//    transition); its reference is the row offset (row index x columns);
//  - another state (one child or none) has a compact record instead, its
//    reference kCompactRef | record index: its child on its label, else the
//    transitions of its failure target. Single-child chains, most of the
//    states, so take 16 bytes instead of a row.
// An entry (a dense row's, or a compact record's child) is the target's
// reference with kOutputFlag set when the target reports an output. Both
// lists are in the nodes' pre-order, so the states along one keyword lie
// close together. Left empty when the table would exceed its budget (the
// matcher then walks `nodes`), and for a set that the word path serves
// (KeywordWordIndex::usable), whose matcher walks no automaton over every
// text (a set mixing in marked texts has its own over those:
// KeywordTrie::marked). `longest` is set in every case.
struct KeywordTransitions {
  static constexpr uint32_t kOutputFlag = 0x80000000u;
  static constexpr uint32_t kCompactRef = 0x40000000u;

  struct CompactState {
    uint32_t child;     // entry of the child, when there is one
    uint32_t failure;   // reference of the failure target
    uint32_t position;  // the node in `nodes`
    uint8_t label;
    uint8_t has_child;
  };

  // Length of the longest keyword text: the automaton's state after a byte
  // depends on no earlier bytes than this many.
  uint32_t longest = 0;
  uint8_t classes[256] = {};
  uint32_t columns = 0;
  std::vector<uint32_t, HugePageAllocator<uint32_t>> table;
  std::vector<uint32_t> positions;  // node of each dense row
  std::vector<CompactState, HugePageAllocator<CompactState>> compact;
  // What each reporting state reports, longest text first (its own output,
  // then those along its failure chain): `reports` holds one list per such
  // state, a count followed by that many output header indexes; `report_of`
  // names the list of each dense row (by row) and of each compact record
  // (after the rows). Both stay empty when the lists would pass their budget;
  // the matcher then follows the failure chain in `nodes`.
  std::vector<uint32_t> report_of;
  std::vector<uint32_t> reports;
  // Row of a dense reference (a multiple of `columns` below 2^30) without a
  // division: (ref * row_magic) >> 32, row_magic being 2^32 / columns + 1.
  uint64_t row_magic = 0;

  bool empty() const { return table.empty(); }
  bool has_reports() const { return !report_of.empty(); }
  uint32_t RowOf(uint32_t ref) const { return static_cast<uint32_t>((ref * row_magic) >> 32); }
  // The report list of the state `ref` (one whose entries carry kOutputFlag).
  const uint32_t* ReportsOf(uint32_t ref) const {
    const size_t slot = (ref & kCompactRef) ? positions.size() + (ref & ~kCompactRef) : RowOf(ref);
    return reports.data() + report_of[slot];
  }
  // Whether the table is too large to stay in a core's caches (8 MiB), so
  // that its reads mostly wait on memory.
  bool large() const {
    return table.size() * sizeof(uint32_t) + compact.size() * sizeof(CompactState) >
           (size_t{8} << 20);
  }
};

struct KeywordTrie {
  // The automaton over the texts that have a variant with a marker, for a
  // set that mixes them with texts bound at both ends (at most half of its
  // texts marked; a set of more is left to the whole set's automaton): the
  // word path finds the bound ones, this automaton (far smaller than the
  // whole set's when markers are rare) the rest. Its outputs are entries of
  // `outputs`.
  struct MarkedAutomaton {
    std::vector<uint8_t> nodes;
    KeywordTransitions transitions;
    bool empty() const { return nodes.empty(); }
  };

  std::vector<uint8_t> nodes;
  std::vector<uint32_t> outputs;
  KeywordTransitions transitions;
  KeywordWordIndex words;  // the matcher's word path
  MarkedAutomaton marked;  // empty unless `words` leaves texts out

  // Dense entries allowed for `transitions` (128 MiB); references must stay
  // below kCompactRef as well.
  static constexpr uint64_t kMaxTransitionEntries = uint64_t{32} << 20;

  // Reads the keyword section of one image and appends one pattern per
  // record, each linked through `links` (the image's links from the keyword
  // base). Throws um::db::Error BadData for an odd size or a record without
  // terminator, um::intl::FileIOError for a failed read, and
  // std::invalid_argument "empty mask" for a record that converts to no
  // byte. Records before a failing one stay in the list.
  static void LoadSection(const Section& section, const boost::shared_ptr<ReadableFileI>& file,
                          PatternList& list, const CategoryLinkView& links);

  // Decodes `count` UTF-16LE code units (2 bytes each at `units`) into UTF-8
  // bytes, one per element of `buffer`, and strips one leading and one
  // trailing '*' marker, reporting each in its flag (both false on entry).
  // An unpaired surrogate decodes to U+FFFD.
  static void ConvertKeyword(const uint8_t* units, size_t count, std::vector<uint32_t>& buffer,
                             bool& leading, bool& trailing);

  // Builds the arrays from the list when it holds patterns; otherwise leaves
  // them empty.
  static void Commit(KeywordTrie& trie, PatternList& list);

  // Sorts and folds the list, builds the packed automaton, the word index
  // and, for a set that mixes bound and marked texts, the automaton over the
  // marked ones, or else the packed automaton's derived transitions, and
  // moves them into `trie`, replacing what it held. Throws
  // std::out_of_range "Maximun supported packed AC trie size exceeded" when
  // the nodes would take more than 0xfffffff bytes; `trie` is then left
  // unchanged. The walk's stack and the failure pass's queue are standard
  // containers (the queue frees its blocks as it is read).
  static void Build(PatternList& list, KeywordTrie& trie);

  // Every state gets a dense row when all rows together take no more than
  // this: a step is then one table read, a cache hit in the shared cache at
  // worst, where the compact records' branches would cost more.
  static constexpr uint64_t kAllDenseBytes = uint64_t{16} << 20;

  // Derives the transition table from `nodes` (already linked), or leaves it
  // empty when it would pass `max_entries`; `longest` is set from `outputs`
  // in either case. With rows for all states in `all_dense_bytes` or less,
  // every state gets one.
  static KeywordTransitions BuildTransitions(const std::vector<uint8_t>& nodes,
                                             const std::vector<uint32_t>& outputs,
                                             uint64_t max_entries,
                                             uint64_t all_dense_bytes = kAllDenseBytes);
};

}  // namespace um::db

#endif  // RZK_URL_DATABASE_KEYWORD_KEYWORD_TRIE_H_