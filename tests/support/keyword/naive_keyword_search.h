// A reference keyword search for tests and fuzz targets, written apart from
// the library's automaton: keywords are kept by text in a hash table and
// every (end position, keyword length) pair of the text is looked up.
//
// Rules it implements: a written keyword loses one leading and one trailing
// '*' marker; a keyword without the leading marker must start the text or
// follow a space byte, one without the trailing marker must end the text or
// precede a space byte. A repeated (text, variant) keeps the pairs of its
// first record. Each hit yields one match per (category, weight) pair, the
// pairs sorted; the match text gets '*' at each unbound end.
//
// Plain value type; not thread-safe while Add runs.

#ifndef RZK_TESTS_SUPPORT_KEYWORD_NAIVE_KEYWORD_SEARCH_H_
#define RZK_TESTS_SUPPORT_KEYWORD_NAIVE_KEYWORD_SEARCH_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rzk::test {

struct NaiveHit {
  uint32_t offset = 0;  // start of the matched bytes
  std::string text;     // as the matcher shows it, markers included
  uint32_t category = 0;
  uint32_t weight = 0;

  friend bool operator<(const NaiveHit& a, const NaiveHit& b) {
    return std::tie(a.offset, a.text, a.category, a.weight) <
           std::tie(b.offset, b.text, b.category, b.weight);
  }
  friend bool operator==(const NaiveHit& a, const NaiveHit& b) {
    return std::tie(a.offset, a.text, a.category, a.weight) ==
           std::tie(b.offset, b.text, b.category, b.weight);
  }
};

class NaiveKeywordSearch {
 public:
  // Adds a keyword as written (UTF-8 bytes, markers included) with its
  // set's pairs. Answers false, adding nothing, when no byte is left once
  // the markers are gone (the loader refuses such a record).
  bool Add(std::string_view written, const std::vector<std::pair<uint8_t, uint8_t>>& pairs);

  // Every hit in `text`, by end position; the hits of one end position
  // sorted (operator<).
  std::vector<NaiveHit> Search(std::string_view text) const;

  size_t longest() const { return lengths_.empty() ? 0 : *lengths_.rbegin(); }
  bool empty() const { return table_.empty(); }

 private:
  using Variants = std::map<uint32_t, std::vector<std::pair<uint8_t, uint8_t>>>;
  // The keyword texts, and by text: variant (bit 0 start bound, bit 1 end
  // bound) -> sorted pairs.
  std::set<std::string> texts_;
  std::unordered_map<std::string_view, Variants> table_;
  std::set<size_t> lengths_;
  bool last_[256] = {};  // bytes that end a keyword
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_KEYWORD_NAIVE_KEYWORD_SEARCH_H_
