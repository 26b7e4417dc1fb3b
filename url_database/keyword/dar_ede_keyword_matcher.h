// The library's keyword matcher: runs the committed keyword automaton of a
// database over a UTF-8 text and reports, for every keyword occurrence whose
// word boundaries hold, one match per (category, weight) pair of the
// keyword's set. Only the space byte separates words; the start and the end
// of the text count as boundaries. When every keyword is bound to word edges
// it takes the word path instead (keyword_word_index.h, keyword_word_scan.cc):
// a short hash per piece between spaces and per pair of pieces checked
// against a small gate in cache, the few pieces that pass then hashed in full and
// checked against a filter, with the same matches in the same order. When
// the set also has keywords with markers, the automaton over those alone
// (KeywordTrie::marked) walks the text beside the word path and the two
// lists of hits are merged in the automaton's order.
//
// A matcher refers to the database's keyword arrays and category-weight
// sets without owning them: the database must outlive it. All working state
// is the matcher's own, so many matchers may run at once over one committed
// database; one matcher serves one caller at a time, and the returned list is
// valid until its next Match.
#ifndef RZK_URL_DATABASE_KEYWORD_DAR_EDE_KEYWORD_MATCHER_H_
#define RZK_URL_DATABASE_KEYWORD_DAR_EDE_KEYWORD_MATCHER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "url_database/keyword_match.h"
#include "url_database/keyword_matcher.h"

namespace um::db {
class CategoryWeightSets;
struct KeywordTransitions;
struct KeywordTrie;
}  // namespace um::db

namespace anon::easy {

// Indexed by an output header's variant mask. Byte 0 lists the variants
// present as 2-bit codes from the low end (the first code is always read,
// reading stops when the remaining bits are 0); byte 1 is their OR, saying
// which boundaries need a test (bit 0 start, bit 1 end).
extern const uint8_t kKeywordVariantTable[16][2];

class DarEdeKeywordMatcher : public um::easy::KeywordMatcherI {
 public:
  DarEdeKeywordMatcher(const um::db::KeywordTrie& trie, const um::db::CategoryWeightSets& sets);
  ~DarEdeKeywordMatcher() override;

  const std::vector<um::easy::KeywordMatch>* Match(const uint8_t* text, uint32_t length) override;

  // Bytes its vectors keep allocated between texts.
  size_t retained_bytes() const;

  // A dense transition table of at most this many bytes mostly hits the
  // core's own caches: a long text is walked over it as kSmallTableStreams
  // pieces side by side (more streams only spill their states to memory).
  static constexpr size_t kSmallTableBytes = size_t{4} << 20;

 private:
  // Texts this long or longer (per stream, beyond the longest keyword) are
  // walked as pieces side by side: kStreams of them, or kManyStreams over a
  // large transition table (KeywordTransitions::large), whose reads wait on
  // memory and gain from more of them at once, or kSmallTableStreams over
  // a small dense table (kSmallTableBytes).
  static constexpr uint32_t kStreams = 8;
  static constexpr uint32_t kManyStreams = 32;
  static constexpr uint32_t kSmallTableStreams = 4;
  static constexpr uint64_t kMinPiece = 4096;
  // Steps of every stream between two checks of their hit lists' room.
  static constexpr uint32_t kHitBlock = 256;
  // Beyond this many hits the outputs they report are counted before the
  // match list is sized.
  static constexpr size_t kCountedHits = 4096;

  struct Hit {
    uint32_t end;    // end position of the outputs
    uint32_t state;  // the walker's state that reports them
  };

  // A keyword hit found by the word path: the end of the occurrence and the
  // output header of its text.
  struct WordHit {
    uint32_t end;
    uint32_t header;
  };

  // Calls run(streams, walker) with the walker that suits an automaton's
  // transitions (walking `packed` when there are none) and the number of
  // pieces it walks side by side, as an std::integral_constant.
  template <class Run>
  static void WithWalker(const std::vector<uint8_t>& packed,
                         const um::db::KeywordTransitions& transitions, Run&& run);
  // Reports the outputs the walker's automaton finds in the text.
  template <uint32_t Streams, class Walker>
  void Scan(const Walker& walker, const uint8_t* text, uint32_t length);
  // Whether Scan walks the text as `Streams` pieces side by side.
  template <uint32_t Streams, class Walker>
  static bool WalkedAsPieces(const Walker& walker, uint32_t length);
  // The hits of a text walked as pieces: into hits_, one list per piece,
  // returning their number.
  template <uint32_t Streams, class Walker>
  size_t WalkPieces(const Walker& walker, const uint8_t* text, uint32_t length);
  // The outputs the automaton over the marked texts finds, into
  // marked_hits_ in the automaton's order (cleared when there is none).
  void ScanMarked(const uint8_t* text, uint32_t length);
  // The word path (keyword_word_index.h): the same outputs as Scan, found
  // piece by piece, with ScanMarked's where the index leaves texts out.
  void ScanWords(const uint8_t* text, uint32_t length);
  // The word path without the gate (a set too large for it): every piece
  // hashed in full and checked against the filter.
  void ScanEveryPiece(const uint8_t* text, uint32_t length);
  // The full check of a piece [start, end) that passed the word index's
  // gate: the word text it is, and the span texts keyed by the piece before
  // it (from `previous`) and this one.
  void CheckPiece(uint32_t previous, uint32_t start, uint32_t end, const uint8_t* text,
                  uint32_t length);
  // Records the span text `index` when its keyed pair of pieces, found at
  // `start`, lies inside an occurrence of the whole text that starts a piece.
  void CheckSpan(uint32_t index, uint32_t start, const uint8_t* text, uint32_t length);
  // Reports the word path's hits and the marked ones in the automaton's
  // order.
  void ReportWordHits(const uint8_t* text, uint32_t length);
  // Scan's walk of a long text over a dense table (DenseWalker): the hits of
  // `Streams` pieces of `piece` bytes (the last one also the rest) into
  // hits_, returning their number.
  template <uint32_t Streams, class Walker>
  size_t WalkDensePieces(const Walker& walker, const uint8_t* text, uint32_t length,
                         uint32_t piece);
  // Reports the outputs of the walker's `state`, all ending at `end`: from
  // its report list when the walker has them, else along the failure chain.
  template <class Walker>
  void ReportState(const Walker& walker, uint32_t state, const uint8_t* text, uint32_t length,
                   uint32_t end);
  // Calls visit(header index) for each output of the walker's `state`,
  // longest text first.
  template <class Walker, class Visit>
  static void ForEachOutput(const Walker& walker, uint32_t state, Visit&& visit);
  // Reports the outputs of packed node `state` and of its failure chain,
  // all ending at `end`.
  void ReportChain(const uint8_t* packed, uint32_t state, const uint8_t* text, uint32_t length,
                   uint32_t end);
  void ReportOutput(uint32_t header_index, const uint8_t* text, uint32_t end, bool end_fails);
  // ReportOutput's body, inlined where the automaton reports.
  void EmitOutput(uint32_t header_index, const uint8_t* text, uint32_t end, bool end_fails);

  const um::db::KeywordTrie& trie_;
  const um::db::CategoryWeightSets& sets_;
  std::vector<um::easy::KeywordMatch> matches_;
  std::string matched_text_;             // reused while building each match's text
  uint32_t text_length_ = 0;             // of the text being matched
  std::vector<Hit> hits_[kManyStreams];  // per piece of a long text
  std::vector<WordHit> word_hits_;       // in order
  std::vector<WordHit> span_hits_;       // in order of their first piece
  std::vector<WordHit> marked_hits_;     // by the marked texts' automaton, in order
};

}  // namespace anon::easy

#endif  // RZK_URL_DATABASE_KEYWORD_DAR_EDE_KEYWORD_MATCHER_H_