// Masks from the input packed into tries and walked over texts from the
// input:
//  - a joint trie (breadth-first writer, signed labels), whose answers are
//    checked against a dynamic-programming glob matcher whenever the
//    32-state pool did not run out;
//  - the same sequences in legacy layout (append writer, unsigned labels),
//    which must answer the same ids;
//  - a joint engine loaded with the masks as one section, committed and
//    matched with each text split at its first '/' into host and path.
//
// Input: lines separated by '\n'. The first byte picks how many leading
// lines are masks (1..8); the remaining lines are texts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "tests/support/mask/legacy_trie_layout.h"
#include "url_database/check/joint_collect.h"
#include "url_database/errors.h"
#include "url_database/load/load_arena.h"
#include "url_database/load/section.h"
#include "url_database/mask/joint/joint_mask_matcher.h"
#include "url_database/mask/joint/joint_url_masks.h"

#include "url_database/mask/joint/joint_trie.h"
#include "url_database/mask/joint/mask_parts.h"
#include "url_database/mask/packed_trie.h"
#include "url_database/mask/packed_trie_build_node.h"
#include "url_database/mask/packed_trie_walker.h"

namespace {

using rzk::test::LegacyLayout;
using um::db::mask::kAnyByteSymbol;
using um::db::mask::kAnyRunSymbol;
using um::db::mask::LiteralSymbol;
using um::db::mask::PackedTrie;
using um::db::mask::PackedTrieWalker;
using um::db::mask::joint::SymbolVector;

class BytesFile : public um::ReadableFileI {
 public:
  explicit BytesFile(std::string bytes) : bytes_(std::move(bytes)) {}
  int64_t Seek(uint64_t position) override {
    if (position > bytes_.size()) return -1;
    position_ = position;
    return static_cast<int64_t>(position);
  }
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  int64_t Read(void* buffer, uint64_t count) override {
    if (count > bytes_.size() - position_) return -1;
    std::memcpy(buffer, bytes_.data() + position_, count);
    return static_cast<int64_t>(count);
  }

 private:
  std::string bytes_;
  uint64_t position_ = 0;
};

std::vector<uint32_t> Walk(PackedTrieWalker& walker, const PackedTrie& trie, const uint8_t* text,
                           size_t n, bool* exhausted) {
  walker.Release();
  walker.Reset(&trie);
  for (size_t j = 0; j < n; ++j) walker.Step(text[j]);
  std::vector<uint32_t> ids;
  walker.AppendAcceptingIds(&ids);
  *exhausted = walker.poolExhausted();
  walker.Release();
  std::sort(ids.begin(), ids.end());
  return ids;
}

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

  const PackedTrie legacy = LegacyLayout(trie.root());

  PackedTrieWalker walker(PackedTrieWalker::LabelOrder::kSigned);
  PackedTrieWalker legacyWalker(PackedTrieWalker::LabelOrder::kUnsigned);
  for (size_t i = maskCount; i < lines.size(); ++i) {
    const uint8_t* text = lines[i].first;
    const size_t n = lines[i].second > 256 ? 256 : lines[i].second;
    bool exhausted = false;
    bool legacyExhausted = false;
    const std::vector<uint32_t> found = Walk(walker, packed, text, n, &exhausted);
    const std::vector<uint32_t> legacyFound = Walk(legacyWalker, legacy, text, n, &legacyExhausted);
    if (exhausted) continue;
    for (size_t k = 0; k < sequences.size(); ++k) {
      const bool reported = std::find(found.begin(), found.end(), ids[k]) != found.end();
      if (reported != Matches(sequences[k], text, n)) abort();
    }
    if (!legacyExhausted && found != legacyFound) abort();
  }

  // The joint engine over the same mask lines.
  std::string section;
  uint32_t declared = 0;
  for (size_t i = 0; i < lines.size() && i < maskCount; ++i) {
    section.append(reinterpret_cast<const char*>(lines[i].first), lines[i].second);
    section.push_back('\0');
    ++declared;
  }
  um::db::LoadArena arena;
  um::db::mask::JointURLMasks engine;
  um::db::mask::URLMasksI::LoadPhaseDataPtr slot;
  engine.CreateLoadPhaseData(arena, slot);
  um::db::Section entry;
  entry.size = static_cast<uint32_t>(section.size());
  entry.count = declared + data[0] / 128;  // sometimes one mask more than the section holds
  try {
    engine.LoadMasks(entry, boost::make_shared<BytesFile>(section), *slot);
  } catch (const um::Error&) {
  }
  engine.Commit(*slot);
  slot.reset();
  um::db::mask::JointMaskMatcher matcher;
  for (size_t i = maskCount; i < lines.size(); ++i) {
    const uint8_t* text = lines[i].first;
    const uint8_t* textEnd = text + lines[i].second;
    const uint8_t* slash = std::find(text, textEnd, '/');
    matcher.Select(&engine);
    matcher.MatchPath(slash == textEnd ? slash : slash + 1, textEnd);
    matcher.MatchHost(text, slash);
    anon::easy::CollectJointMasks(engine.pairs(), engine.slotStarts(), matcher.hostIds(),
                                  matcher.pathIds(), [&](uint32_t m) {
                                    if (m >= engine.maskCount()) abort();
                                  });
  }
  return 0;
}
