// The keyword word index: what the matcher's word path needs to find every
// keyword occurrence the automaton reports by looking at the pieces of a
// text, the byte runs between its spaces (a text of m spaces has m + 1
// pieces, some possibly empty), when every keyword is bound to word edges at
// both ends. A bound occurrence starts at a piece's start and ends at a
// piece's end, so a keyword text without a space ("word") is a whole piece,
// and one with spaces ("span") is a run of whole pieces:
//  - `words`: every word text by its bytes (values: output headers);
//  - `pairs`: every span text by two neighbouring pieces of it (those
//    least likely to be frequent words), hashed with keyword_hash::PairHash
//    of the two pieces' hashes (values: indexes of `texts`, compared in
//    full where the pair matches, from `lead` bytes before the pair);
//  - `filter`: the hashes of both tables' keys;
//  - `gate`: the short hashes (keyword_word_gate.h) of every word text and
//    of every span text's keyed pair of pieces, probed first, for every piece;
//    left empty for a set too large for it to pay, whose pieces all go to
//    the filter;
//  - `sieve`: the same hashes for a small set, as keyword_word_sieve.h
//    keeps them (the gate's stand-in where vectors can test it), left
//    empty for a larger set.
// A keyword with a marker may start or end inside a piece: a text with any
// variant that has one is left out of the index and found by an automaton
// (the whole set's, or KeywordTrie::marked beside the word path).
//
// Built at commit from the folded pattern list, then only read: any number
// of matchers may use it at once.
#ifndef RZK_URL_DATABASE_KEYWORD_KEYWORD_WORD_INDEX_H_
#define RZK_URL_DATABASE_KEYWORD_KEYWORD_WORD_INDEX_H_

#include <cstdint>
#include <vector>

#include "url_database/keyword/byte_key_table.h"
#include "url_database/keyword/keyword_filter.h"
#include "url_database/keyword/keyword_word_gate.h"
#include "url_database/keyword/keyword_word_sieve.h"
#include "url_database/keyword/pattern_list.h"

namespace um::db {

struct KeywordWordIndex {
  static constexpr uint32_t kBoundOnly = 0x8;  // variant mask: variant 3 alone

  struct Text {
    uint32_t offset;  // of its bytes in `pool`
    uint32_t length;
    uint32_t header;  // its entry in the keyword output table
    uint32_t lead;    // of its keyed pair of pieces, bytes from its start
  };

  // Whether the word path may serve the texts it indexes; otherwise the
  // automaton walks every byte for all of them (no text bound at both ends
  // only, or a pool past 4 GiB).
  bool usable = false;
  // Whether some texts were left out (they have a variant with a marker).
  bool partial = false;
  std::vector<uint8_t> pool;  // every text's bytes, then 8 zero bytes
  std::vector<Text> texts;    // the span texts
  ByteKeyTable words, pairs;
  KeywordFilter filter;
  KeywordWordGate gate;
  KeywordWordSieve sieve;

  // Whether the text of output header `header` is indexed: bound at both
  // ends in every variant it has.
  static bool Indexes(uint32_t header) { return (header & 0xF) == kBoundOnly; }

  // Builds the index of the texts of `patterns` that it indexes (one
  // pattern per distinct text, its value the text's header index in
  // `outputs`, as PatternList::AssignUnique leaves them). Throws
  // std::bad_alloc.
  static KeywordWordIndex Build(const std::vector<PatternList::Pattern>& patterns,
                                const std::vector<uint32_t>& outputs);
};

}  // namespace um::db

#endif  // RZK_URL_DATABASE_KEYWORD_KEYWORD_WORD_INDEX_H_
