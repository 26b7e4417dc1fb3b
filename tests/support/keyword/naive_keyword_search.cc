/*
 * Finds keywords by brute force: Add strips the markers and files the text under its binding
 * variant, and Search tries each known length at each end position. Two cheap filters, on the last
 * byte and on the (first, last) byte pair, come before the hash lookup and can only rule out texts
 * that are not in the table. Word boundaries are checked after the lookup, per variant.
 */
#include "tests/support/keyword/naive_keyword_search.h"

#include <algorithm>

namespace rzk::test {

bool NaiveKeywordSearch::Add(std::string_view written,
                             const std::vector<std::pair<uint8_t, uint8_t>>& pairs) {
  std::string text(written);
  const bool leading = !text.empty() && text.front() == '*';
  const bool trailing = !text.empty() && text.back() == '*';
  // A lone "*" counts as both markers; this pop empties it, hence the second emptiness test before
  // the erase.
  if (trailing) text.pop_back();
  if (leading && !text.empty()) text.erase(0, 1);
  if (text.empty()) return false;
  // A set bit means a bound end: "ab" gives 3, "*ab" 2, "ab*" 1 and "*ab*" 0.
  const uint32_t variant = (leading ? 0u : 1u) | (trailing ? 0u : 2u);
  std::vector<std::pair<uint8_t, uint8_t>> sorted = pairs;
  std::sort(sorted.begin(), sorted.end());
  // The table's keys are views into the strings of texts_, whose set nodes do not move on later
  // inserts. A repeated text yields the stored string.
  const std::string_view key = *texts_.insert(text).first;
  table_[key].emplace(variant, std::move(sorted));  // the first record stays
  lengths_.insert(text.size());
  last_[static_cast<uint8_t>(text.back())] = true;
  return true;
}

std::vector<NaiveHit> NaiveKeywordSearch::Search(std::string_view text) const {
  // A filter before each lookup: per keyword length, the (first byte, last
  // byte) pairs that some keyword of that length has.
  const std::vector<size_t> lengths(lengths_.begin(), lengths_.end());
  constexpr size_t kWords = 65536 / 64;
  std::vector<uint64_t> edges(lengths.size() * kWords);
  // Row index in a 65536-bit map: 'a','b' gives 0x6162 = 24930, which is word 389, bit 34.
  const auto edge = [](char first, char last) {
    return static_cast<size_t>(static_cast<uint8_t>(first)) << 8 | static_cast<uint8_t>(last);
  };
  for (const std::string& t : texts_) {
    const size_t i = static_cast<size_t>(
        std::lower_bound(lengths.begin(), lengths.end(), t.size()) - lengths.begin());
    const size_t bit = edge(t.front(), t.back());
    edges[i * kWords + bit / 64] |= uint64_t{1} << (bit % 64);
  }
  std::vector<NaiveHit> hits;
  for (size_t end = 1; end <= text.size(); ++end) {
    if (!last_[static_cast<uint8_t>(text[end - 1])]) continue;
    const size_t group = hits.size();
    for (size_t i = 0; i < lengths.size(); ++i) {
      const size_t length = lengths[i];
      // Lengths come from a std::set in ascending order, so the remaining ones are too long as
      // well.
      if (length > end) break;
      const size_t start = end - length;
      const size_t bit = edge(text[start], text[end - 1]);
      if (!((edges[i * kWords + bit / 64] >> (bit % 64)) & 1)) continue;
      const std::string_view key = text.substr(start, length);
      const auto found = table_.find(key);
      if (found == table_.end()) continue;
      const bool start_ok = start == 0 || text[start - 1] == ' ';
      const bool end_ok = end == text.size() || text[end] == ' ';
      // One text may be filed under several variants, and each that fits its boundaries reports
      // its own hits.
      for (const auto& [variant, pairs] : found->second) {
        if ((variant & 1) && !start_ok) continue;
        if ((variant & 2) && !end_ok) continue;
        const std::string shown =
            ((variant & 1) ? "" : "*") + std::string(key) + ((variant & 2) ? "" : "*");
        for (const auto& [category, weight] : pairs) {
          hits.push_back(NaiveHit{static_cast<uint32_t>(start), shown, category, weight});
        }
      }
    }
    // Sorts just the hits added for this end position, keeping the groups in order of end.
    std::sort(hits.begin() + static_cast<std::ptrdiff_t>(group), hits.end());
  }
  return hits;
}

}  // namespace rzk::test
