#include "url_database/keyword/dar_ede_keyword_matcher.h"

#include "url_database/category_weight_sets.h"
#include "url_database/keyword/keyword_bounds.h"
#include "url_database/keyword/keyword_nodes.h"
#include "url_database/keyword/keyword_trie.h"

namespace anon::easy {

namespace {

using um::db::KeywordBounds;
namespace nodes = um::db::keyword_nodes;

constexpr uint8_t kSpace = 0x20;

}  // namespace

const uint8_t kKeywordVariantTable[16][2] = {
    {0x00, 0x00}, {0x00, 0x00}, {0x01, 0x01}, {0x04, 0x01}, {0x02, 0x02}, {0x08, 0x02},
    {0x09, 0x03}, {0x24, 0x03}, {0x03, 0x03}, {0x0C, 0x03}, {0x0D, 0x03}, {0x34, 0x03},
    {0x0E, 0x03}, {0x38, 0x03}, {0x39, 0x03}, {0xE4, 0x03},
};

DarEdeKeywordMatcher::DarEdeKeywordMatcher(const um::db::KeywordTrie& trie,
                                           const um::db::CategoryWeightSets& sets)
    : trie_(trie), sets_(sets) {}

DarEdeKeywordMatcher::~DarEdeKeywordMatcher() = default;

const std::vector<um::easy::KeywordMatch>* DarEdeKeywordMatcher::Match(const uint8_t* text,
                                                                 uint32_t length) {
  matches_.clear();
  if (trie_.nodes.empty() || length == 0 || text == nullptr) return &matches_;
  const um::db::KeywordTransitions& transitions = trie_.transitions;
  if (!transitions.empty()) {
    // One table read per byte; the table answers what the walk below would.
    const uint32_t* table = transitions.table.data();
    const uint8_t* classes = transitions.classes;
    uint32_t row = 0;
    for (uint32_t i = 0; i < length; ++i) {
      const uint32_t entry = table[row + classes[text[i]]];
      row = entry & ~um::db::KeywordTransitions::kOutputFlag;
      if (entry & um::db::KeywordTransitions::kOutputFlag) {
        ReportChain(transitions.positions[row / transitions.columns], text, length, i + 1);
      }
    }
    return &matches_;
  }

  const uint8_t* base = trie_.nodes.data();
  uint32_t state = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t c = text[i];
    for (;;) {
      const uint32_t child = nodes::FindChild(base, state, c);
      if (child != 0) {
        state = child;
        break;
      }
      if (state == 0) break;
      state += nodes::FailureOffset(nodes::Load32(base + state));
    }
    if (nodes::Load32(base + state) & (nodes::kOwnOutput | nodes::kChainOutput)) {
      ReportChain(state, text, length, i + 1);
    }
  }
  return &matches_;
}

void DarEdeKeywordMatcher::ReportChain(uint32_t state, const uint8_t* text, uint32_t length,
                                       uint32_t end) {
  const uint8_t* base = trie_.nodes.data();
  const bool end_fails = end < length && text[end] != kSpace;
  uint32_t node = state;
  uint32_t header = nodes::Load32(base + node);
  do {
    if (header & nodes::kOwnOutput) {
      ReportOutput(nodes::OutputIndex(base, node), text, end, end_fails);
    }
    node += nodes::FailureOffset(header);
    header = nodes::Load32(base + node);
  } while (header & (nodes::kOwnOutput | nodes::kChainOutput));
}

void DarEdeKeywordMatcher::ReportOutput(uint32_t header_index, const uint8_t* text, uint32_t end,
                                        bool end_fails) {
  const uint32_t* outputs = trie_.outputs.data();
  const uint32_t header = outputs[header_index];
  const uint32_t length = header >> 4;
  const uint32_t start = end - length;
  const uint8_t* entry = kKeywordVariantTable[header & 0xF];
  uint32_t violated = 0;
  if ((entry[1] & KeywordBounds::EndBound) && end_fails) violated |= KeywordBounds::EndBound;
  if ((entry[1] & KeywordBounds::StartBound) && start > 0 && text[start - 1] != kSpace) {
    violated |= KeywordBounds::StartBound;
  }
  uint32_t codes = entry[0];
  uint32_t k = 0;
  do {
    const uint32_t variant = codes & 3;
    const uint32_t set_index = outputs[header_index + 1 + k];
    ++k;
    codes >>= 2;
    if (variant & violated) continue;
    matched_text_.clear();
    if (!(variant & KeywordBounds::StartBound)) matched_text_.push_back('*');
    matched_text_.append(reinterpret_cast<const char*>(text + start), length);
    if (!(variant & KeywordBounds::EndBound)) matched_text_.push_back('*');
    for (const auto& pair : sets_.PairsOf(set_index)) {
      matches_.push_back(um::easy::KeywordMatch{pair.category, pair.weight, matched_text_, start});
    }
  } while (codes != 0);
}

}  // namespace anon::easy
