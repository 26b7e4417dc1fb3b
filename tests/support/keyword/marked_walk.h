// Copies of a committed keyword trie whose automaton over the marked texts
// (KeywordTrie::marked, walked beside the word path) is walked another way
// than its commit chose, so that tests can check every walk gives the same
// matches: its transitions rebuilt with compact records (as a large set
// gets them), without report lists (outputs found along the failure
// chains), or dropped (the packed nodes walked).
#ifndef RZK_TESTS_SUPPORT_KEYWORD_MARKED_WALK_H_
#define RZK_TESTS_SUPPORT_KEYWORD_MARKED_WALK_H_

#include <cstdint>

#include "url_database/keyword/keyword_trie.h"

namespace rzk::test {

enum class MarkedWalk { kCompactRecords, kFailureChains, kPackedNodes };

inline constexpr MarkedWalk kMarkedWalks[] = {MarkedWalk::kCompactRecords,
                                              MarkedWalk::kFailureChains, MarkedWalk::kPackedNodes};

inline um::db::KeywordTrie WithMarkedWalk(const um::db::KeywordTrie& trie, MarkedWalk walk) {
  um::db::KeywordTrie copy = trie;
  um::db::KeywordTransitions& transitions = copy.marked.transitions;
  const uint32_t longest = transitions.longest;
  switch (walk) {
    case MarkedWalk::kCompactRecords:
      transitions = um::db::KeywordTrie::BuildTransitions(
          copy.marked.nodes, copy.outputs, um::db::KeywordTrie::kMaxTransitionEntries, 0);
      break;
    case MarkedWalk::kFailureChains:
      transitions.report_of.clear();
      transitions.reports.clear();
      break;
    case MarkedWalk::kPackedNodes:
      transitions = um::db::KeywordTransitions();
      break;
  }
  transitions.longest = longest;
  return copy;
}

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_KEYWORD_MARKED_WALK_H_
