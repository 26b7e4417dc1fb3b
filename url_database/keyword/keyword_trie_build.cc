// Building the packed keyword automaton from the sorted, folded pattern list.
//
// A state is a range of consecutive records sharing a prefix of length d;
// its children are the sub-ranges grouped by the byte at d. States with one
// child and no output are walked as one step: the bytes shared by the first
// and the last record of a range lead through them to the next state that
// branches or ends a keyword. The walk runs twice, once to size the buffer
// and once to write it, with an explicit stack because keyword depth comes
// from the image.
#include <algorithm>
#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

#include "url_database/keyword/keyword_nodes.h"
#include "url_database/keyword/keyword_trie.h"
#include "url_database/keyword/pattern_list.h"

namespace um::db {

namespace {

using keyword_nodes::kChainOutput;
using keyword_nodes::kCompact;
using keyword_nodes::kKindBits;
using keyword_nodes::kLeaf;
using keyword_nodes::kMaxTrieBytes;
using keyword_nodes::kOwnOutput;
using keyword_nodes::Load32;
using keyword_nodes::Store32;
using Pattern = PatternList::Pattern;

class TrieWriter {
 public:
  // With `out` null the walk only adds up the node sizes.
  TrieWriter(const std::vector<Pattern>& patterns, uint8_t* out) : patterns_(patterns), out_(out) {}

  // Walks every state in pre-order and returns the total node size; a
  // sizing walk stops early once the total passes the limit.
  uint64_t Walk() {
    pos_ = 0;
    stack_.clear();
    Enter(nullptr, 0, static_cast<uint32_t>(patterns_.size()), 0, 0);
    while (!stack_.empty()) {
      if (out_ == nullptr && pos_ > kMaxTrieBytes) break;
      Frame& top = stack_.back();
      if (top.cursor >= top.hi) {
        stack_.pop_back();
        continue;
      }
      const uint32_t lo = top.cursor;
      const uint32_t hi = GroupEnd(lo, top.hi, top.depth);
      const uint32_t depth = CommonLength(lo, hi - 1, top.depth + 1);
      top.cursor = hi;
      const Frame parent = top;  // Enter may grow the stack
      ++top.child;
      Enter(&parent, lo, hi, parent.depth, depth);
    }
    return pos_;
  }

 private:
  struct Frame {
    uint32_t lo, hi, depth;  // the state's records and prefix length
    uint32_t node;           // position of the state's own node
    uint32_t children;       // number of children
    uint32_t cursor;         // first record of the next child
    uint32_t child;          // index of the next child
  };

  uint8_t Byte(uint32_t record, uint32_t i) const {
    const Pattern& p = patterns_[record];
    return p.bytes()[p.head() + i];
  }
  uint32_t Length(uint32_t record) const {
    const Pattern& p = patterns_[record];
    return p.length() - p.head();
  }

  // End of the records from `first` on (all longer than d) with the byte at
  // d equal to that of `first`.
  uint32_t GroupEnd(uint32_t first, uint32_t hi, uint32_t d) const {
    const uint8_t label = Byte(first, d);
    uint32_t lo = first + 1;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (Byte(mid, d) == label) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  uint32_t CommonLength(uint32_t a, uint32_t b, uint32_t from) const {
    if (a == b) return Length(a);
    const uint32_t la = Length(a), lb = Length(b);
    uint32_t i = from;
    while (i < la && i < lb && Byte(a, i) == Byte(b, i)) ++i;
    return i;
  }

  // Writes the chain of compact inner nodes from `parent` and the node of
  // the state [lo, hi) at `depth`, then pushes the state.
  void Enter(const Frame* parent, uint32_t lo, uint32_t hi, uint32_t parent_depth, uint32_t depth) {
    if (parent != nullptr) {
      if (out_ != nullptr) {
        uint8_t* p = out_ + parent->node;
        const uint8_t label = Byte(lo, parent_depth);
        if (parent->children == 1) {
          p[4] = label;
        } else {
          p[5 + parent->child] = label;
          Store32(p + 5 + parent->children + 4 * parent->child,
                  static_cast<uint32_t>(pos_) - parent->node);
        }
      }
      if (out_ == nullptr) {
        pos_ += uint64_t{5} * (depth - parent_depth - 1);
      } else {
        for (uint32_t d = parent_depth + 1; d < depth; ++d) {
          Store32(out_ + pos_, kCompact);
          out_[pos_ + 4] = Byte(lo, d);
          pos_ += 5;
        }
      }
    }
    const bool output = Length(lo) == depth;
    uint32_t children = 0;
    for (uint32_t c = output ? lo + 1 : lo; c < hi; c = GroupEnd(c, hi, depth)) ++children;

    const uint32_t node = static_cast<uint32_t>(pos_);
    uint32_t size;
    if (children == 0) {
      size = 8;
      if (out_ != nullptr) {
        Store32(out_ + node, kLeaf);
        Store32(out_ + node + 4, patterns_[lo].value);
      }
    } else if (children == 1) {
      size = output ? 9 : 5;
      if (out_ != nullptr) {
        Store32(out_ + node, kCompact | (output ? kOwnOutput : 0));
        if (output) Store32(out_ + node + 5, patterns_[lo].value);
      }
    } else {
      size = 5 + 5 * children + (output ? 4 : 0);
      if (out_ != nullptr) {
        Store32(out_ + node, output ? kOwnOutput : 0);
        out_[node + 4] = static_cast<uint8_t>(children - 1);
        if (output) Store32(out_ + node + 5 + 5 * children, patterns_[lo].value);
      }
    }
    pos_ += size;
    stack_.push_back(Frame{lo, hi, depth, node, children, output ? lo + 1 : lo, 0});
  }

  const std::vector<Pattern>& patterns_;
  uint8_t* out_;
  uint64_t pos_ = 0;
  std::vector<Frame> stack_;
};

// Sets every node's failure offset and chain-output bit, breadth-first so
// that a node's (shallower) failure target is complete when it is read.
void LinkFailures(uint8_t* nodes) {
  std::deque<uint32_t> queue;
  auto link = [&](uint32_t node, uint32_t target) {
    uint32_t header = Load32(nodes + node) & kKindBits;
    const int64_t offset = static_cast<int64_t>(target) - static_cast<int64_t>(node);
    header |= static_cast<uint32_t>(offset) << 3;
    if ((header & (kOwnOutput | kChainOutput)) == 0 &&
        (Load32(nodes + target) & (kOwnOutput | kChainOutput)) != 0) {
      header |= kChainOutput;
    }
    Store32(nodes + node, header);
    queue.push_back(node);
  };
  keyword_nodes::ForEachChild(nodes, 0, [&](uint8_t, uint32_t child) { link(child, 0); });
  while (!queue.empty()) {
    const uint32_t parent = queue.front();
    queue.pop_front();
    const uint32_t parent_failure = parent + keyword_nodes::FailureOffset(Load32(nodes + parent));
    keyword_nodes::ForEachChild(nodes, parent, [&](uint8_t label, uint32_t child) {
      uint32_t state = parent_failure;
      uint32_t target;
      for (;;) {
        target = keyword_nodes::FindChild(nodes, state, label);
        if (target != 0 || state == 0) break;
        state += keyword_nodes::FailureOffset(Load32(nodes + state));
      }
      link(child, target);
    });
  }
}

}  // namespace

void KeywordTrie::Commit(KeywordTrie& trie, PatternList& list) {
  if (list.empty()) return;
  Build(list, trie);
}

namespace {

// The packed, linked automaton of sorted, distinct `patterns`.
std::vector<uint8_t> BuildNodes(const std::vector<Pattern>& patterns) {
  const uint64_t total = TrieWriter(patterns, nullptr).Walk();
  if (total > kMaxTrieBytes) {
    throw std::out_of_range("Maximun supported packed AC trie size exceeded");
  }
  std::vector<uint8_t> nodes(static_cast<size_t>((total + 3) & ~uint64_t{3}), 0);
  TrieWriter(patterns, nodes.data()).Walk();
  LinkFailures(nodes.data());
  return nodes;
}

// The automaton over the texts the word index leaves out, when it indexes
// the others and they are at most half of the texts; empty otherwise. (A set
// mostly of marked texts is left to the whole set's automaton: the word
// path beside a walk over nearly as many texts would cost more than it
// saves.)
KeywordTrie::MarkedAutomaton BuildMarked(const std::vector<Pattern>& patterns,
                                         const std::vector<uint32_t>& outputs,
                                         const KeywordWordIndex& words) {
  KeywordTrie::MarkedAutomaton marked;
  if (!words.usable || !words.partial) return marked;
  std::vector<Pattern> left_out;
  uint32_t longest = 0;
  for (const Pattern& p : patterns) {
    if (KeywordWordIndex::Indexes(outputs[p.value])) continue;
    left_out.push_back(p);  // still sorted
    longest = std::max(longest, p.length());
  }
  if (left_out.size() > patterns.size() / 2) return marked;
  marked.nodes = BuildNodes(left_out);
  marked.transitions =
      KeywordTrie::BuildTransitions(marked.nodes, outputs, KeywordTrie::kMaxTransitionEntries);
  // The walk's overlap between pieces follows its own texts.
  marked.transitions.longest = longest;
  return marked;
}

}  // namespace

void KeywordTrie::Build(PatternList& list, KeywordTrie& trie) {
  list.Sort();
  std::vector<uint32_t> outputs = list.AssignUnique();
  std::vector<uint8_t> nodes = BuildNodes(list.patterns());
  KeywordWordIndex words = KeywordWordIndex::Build(list.patterns(), outputs);
  MarkedAutomaton marked = BuildMarked(list.patterns(), outputs, words);
  if (words.partial && marked.empty()) words = KeywordWordIndex();
  // The whole set's transitions only serve a set the word path does not.
  KeywordTransitions transitions;
  if (words.usable) {
    for (const Pattern& p : list.patterns()) {
      transitions.longest = std::max(transitions.longest, p.length());
    }
  } else {
    transitions = BuildTransitions(nodes, outputs, kMaxTransitionEntries);
  }
  trie.nodes = std::move(nodes);
  trie.transitions = std::move(transitions);
  trie.outputs = std::move(outputs);
  trie.words = std::move(words);
  trie.marked = std::move(marked);
}

}  // namespace um::db
