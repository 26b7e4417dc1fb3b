// Masks from the input packed into a joint trie and walked over texts from
// the input; the walker's answer is checked against a dynamic-programming
// glob matcher whenever its 32-state pool did not run out.
//
// Input: lines separated by '\n'. The first byte picks how many leading
// lines are masks (1..8); the remaining lines are texts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "url_database/mask/joint/joint_trie.h"
#include "url_database/mask/joint/mask_parts.h"
#include "url_database/mask/packed_trie.h"
#include "url_database/mask/packed_trie_build_node.h"
#include "url_database/mask/packed_trie_walker.h"

namespace {

using um::db::mask::kAnyByteSymbol;
using um::db::mask::kAnyRunSymbol;
using um::db::mask::LiteralSymbol;
using um::db::mask::PackedTrieWalker;
using um::db::mask::joint::SymbolVector;

bool Matches(const SymbolVector& s, const uint8_t* text, size_t n) {
  // can[j]: the symbols from i on match text[j, n).
  std::vector<char> can(n + 1, 0), next(n + 1, 0);
  can[n] = 1;
  for (size_t i = s.size(); i-- > 0;) {
    next.assign(n + 1, 0);
    bool anySuffix = false;
    for (size_t j = n + 1; j-- > 0;) {
      if (s[i] == kAnyRunSymbol) {
        anySuffix = anySuffix || can[j];
        next[j] = anySuffix;
      } else if (j < n && (s[i] == kAnyByteSymbol || s[i] == LiteralSymbol(text[j]))) {
        next[j] = can[j + 1];
      }
    }
    can.swap(next);
  }
  return can[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t maskCount = 1 + data[0] % 8;
  std::vector<std::pair<const uint8_t*, size_t>> lines;
  const uint8_t* start = data + 1;
  const uint8_t* end = data + size;
  for (const uint8_t* p = start; p <= end; ++p) {
    if (p == end || *p == '\n') {
      lines.emplace_back(start, static_cast<size_t>(p - start));
      start = p + 1;
    }
  }

  um::db::mask::joint::JointTrie trie;
  std::vector<SymbolVector> sequences;
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < lines.size() && i < maskCount; ++i) {
    SymbolVector symbols;
    um::db::mask::joint::MaskToSymbols(lines[i].first, lines[i].first + lines[i].second, &symbols);
    if (symbols.empty() || symbols.size() > 64) continue;
    ids.push_back(trie.Insert(symbols.data(), symbols.size()));
    sequences.push_back(symbols);
  }
  if (trie.empty()) return 0;
  const um::db::mask::PackedTrie packed = trie.Pack();

  PackedTrieWalker walker(PackedTrieWalker::LabelOrder::kSigned);
  std::vector<uint32_t> found;
  for (size_t i = maskCount; i < lines.size(); ++i) {
    const uint8_t* text = lines[i].first;
    const size_t n = lines[i].second > 256 ? 256 : lines[i].second;
    walker.Release();
    walker.Reset(&packed);
    for (size_t j = 0; j < n; ++j) walker.Step(text[j]);
    found.clear();
    walker.AppendAcceptingIds(&found);
    if (walker.poolExhausted()) continue;
    for (size_t k = 0; k < sequences.size(); ++k) {
      bool reported = false;
      for (uint32_t id : found) reported = reported || id == ids[k];
      if (reported != Matches(sequences[k], text, n)) abort();
    }
  }
  walker.Release();
  return 0;
}
