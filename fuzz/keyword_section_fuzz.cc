// Keyword sections and texts, checked against a naive search written apart
// from the automaton (tests/support/keyword). Input: byte 0 the mode, then
//   raw (mode bit 0):  byte count, u16 section length L (little-endian),
//                      L section bytes, then the text;
//   otherwise:         byte K, then K lines "<set byte><keyword bytes>\n",
//                      then the text.
// A raw section is taken as written (links cycle through three category
// sets); keyword lines become records of code units, each byte one unit or
// a pair (see Units). The records are decoded here on their own, the loaded
// and committed database's matcher runs over the text, and its hits must be
// the naive search's, reported in order of their end positions: by the
// matcher as it is (and reused; for a set that mixes bound and marked
// keywords also with its marked texts' automaton walked every other way, see
// tests/support/keyword/marked_walk.h), by the automaton's transition table
// (as built, rebuilt with compact records, and without its report lists)
// and by its packed-node walk.
// Mode bit 1 also matches a long text: copies of the text laid across every
// boundary of the pieces that the matcher walks side by side (and across
// their warm-up starts). Mode bits 2 and 7 together match the long text
// against a fixed set of 12000 keywords whose transition table is large
// (the 32-piece walk), and nothing else. Mode bit 3 writes the text's bytes
// through Units, as UTF-8, so the text can hold the keywords' characters.
// Mode bit 4 drops keyword lines with a marker at either end, so that every
// keyword is bound and the matcher takes its word path (checked beside the
// automaton over every byte, by the word path without its gate and without
// its sieve), and by the word path alone over the text moved across its
// block, tail and chunk edges behind a run of spaces or one long piece.
// A crash, a sanitizer report, a leak, a hang or a disagreement is a finding.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/keyword_section.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/support/keyword/marked_walk.h"
#include "tests/support/keyword/naive_keyword_search.h"
#include "url_database/db/database.h"
#include "url_database/keyword/dar_ede_keyword_matcher.h"
#include "url_database/keyword/keyword_trie.h"
#include "url_database/mask/legacy/legacy_url_masks.h"

namespace {

using Pairs = std::vector<std::pair<uint8_t, uint8_t>>;
const Pairs kSets[3] = {{{1, 10}}, {{2, 20}, {3, 30}}, {{4, 40}, {4, 40}}};

void PutUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-8 of UTF-16 units: pairs joined, a lone surrogate as U+FFFD.
std::string Utf8Of(const std::vector<uint16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      PutUtf8(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u), out);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      PutUtf8(0xFFFD, out);
    } else {
      PutUtf8(u, out);
    }
  }
  return out;
}

// Code units of fuzzed bytes: ASCII as itself (NUL as a lone high
// surrogate), 0x80-0xBF Cyrillic, 0xC0-0xDF CJK, 0xE0-0xEF a pair
// (emoji), 0xF0-0xF7 a lone high, 0xF8-0xFF a lone low surrogate.
std::vector<uint16_t> Units(std::string_view bytes) {
  std::vector<uint16_t> units;
  for (const char ch : bytes) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (b == 0) {
      units.push_back(0xD800);
    } else if (b < 0x80) {
      units.push_back(b);
    } else if (b < 0xC0) {
      units.push_back(static_cast<uint16_t>(0x0400 + b - 0x80));
    } else if (b < 0xE0) {
      units.push_back(static_cast<uint16_t>(0x4E00 + b - 0xC0));
    } else if (b < 0xF0) {
      units.push_back(0xD83D);
      units.push_back(static_cast<uint16_t>(0xDE00 + b - 0xE0));
    } else if (b < 0xF8) {
      units.push_back(static_cast<uint16_t>(0xD800 + b - 0xF0));
    } else {
      units.push_back(static_cast<uint16_t>(0xDC00 + b - 0xF8));
    }
  }
  return units;
}

struct Keywords {
  std::string section;
  uint32_t count = 0;
  std::vector<uint16_t> links;  // indexes into kSets until written
  rzk::test::NaiveKeywordSearch naive;
  bool refused = false;  // a record the loader must refuse
};

void AddRecord(Keywords& k, const std::vector<uint16_t>& units, uint16_t set) {
  k.section += rzk::test::KeywordRecord(units);
  ++k.count;
  k.links.push_back(set);
  if (!k.refused && !k.naive.Add(Utf8Of(units), kSets[set])) k.refused = true;
}

// Splits a raw section into its declared records, added to the naive
// search; false when the loader must refuse the section (odd size, a record
// without terminator).
bool ParseRaw(std::string_view section, uint32_t count, Keywords& k) {
  if (section.empty() || count == 0) return true;  // no keyword section
  if (section.size() % 2 != 0) return false;
  size_t at = 0;
  for (uint32_t r = 0; r < count; ++r) {
    std::vector<uint16_t> units;
    for (;;) {
      if (at + 2 > section.size()) return false;
      const uint16_t u = static_cast<uint16_t>(static_cast<uint8_t>(section[at]) |
                                               static_cast<uint8_t>(section[at + 1]) << 8);
      at += 2;
      if (u == 0) break;
      units.push_back(u);
    }
    if (!k.refused && !k.naive.Add(Utf8Of(units), kSets[r % 3])) k.refused = true;
  }
  return true;
}

struct Loaded {
  um::db::Database database{false};
  bool ok = false;
};

// Loads and commits the keywords; `parsed` false when the section is one
// the loader must refuse.
std::unique_ptr<Loaded> Load(const Keywords& k, bool parsed = true) {
  auto loaded = std::make_unique<Loaded>();
  rzk::test::ImageWriter writer;
  uint16_t links[3];
  for (int s = 0; s < 3; ++s) {
    std::vector<rzk::test::CategoryPair> pairs(kSets[s].begin(), kSets[s].end());
    links[s] = writer.AddSet(pairs);
  }
  std::vector<uint16_t> written;
  for (uint16_t set : k.links) written.push_back(links[set]);
  rzk::test::AddRawKeywordBytes(writer, k.section, k.count, written);
  um::db::Database& database = loaded->database;
  database.AttachMaskEngines(std::make_unique<um::db::mask::LegacyURLMasks>(),
                             std::make_unique<um::db::mask::LegacyURLMasks>());
  database.CreateMaskLoadPhaseData();
  try {
    loaded->ok =
        database.Load(rzk::test::MakeFile(writer.Build()),
                      um::db::LoadURLData | um::db::LoadKeywords) == um::db::LoadResult::Ok &&
        database.Commit() == um::db::LoadResult::Ok;
  } catch (const std::invalid_argument&) {
    // "empty mask": a record left with no byte.
    if (parsed && !k.refused) std::abort();
    return loaded;
  }
  if (parsed && k.refused) std::abort();  // the record should have been refused
  if (!parsed && loaded->ok) std::abort();
  return loaded;
}

void Check(const std::vector<um::easy::KeywordMatch>& hits, std::string_view text,
           const std::vector<rzk::test::NaiveHit>& expected) {
  std::vector<rzk::test::NaiveHit> got;
  uint64_t last_end = 0;
  for (const um::easy::KeywordMatch& m : hits) {
    std::string_view shown = m.text;
    if (!shown.empty() && shown.front() == '*') shown.remove_prefix(1);
    if (!shown.empty() && shown.back() == '*') shown.remove_suffix(1);
    const uint64_t end = uint64_t{m.offset} + shown.size();
    if (shown.empty() || end > text.size() || text.substr(m.offset, shown.size()) != shown) {
      std::abort();
    }
    if (end < last_end) std::abort();  // reported by end position
    last_end = end;
    got.push_back(rzk::test::NaiveHit{m.offset, m.text, m.category, m.weight});
  }
  // The order within one end position is the automaton's own.
  for (size_t group = 0; group < got.size();) {
    const auto end_of = [](const rzk::test::NaiveHit& h) {
      size_t n = h.text.size();
      if (n > 0 && h.text.front() == '*') --n;
      if (n > 0 && h.text.back() == '*') --n;
      return h.offset + n;
    };
    size_t next = group + 1;
    while (next < got.size() && end_of(got[next]) == end_of(got[group])) ++next;
    std::sort(got.begin() + static_cast<std::ptrdiff_t>(group),
              got.begin() + static_cast<std::ptrdiff_t>(next));
    group = next;
  }
  if (got != expected) std::abort();
}

// The matcher's word path (a new matcher, then the same one reused, whose
// piece cache carries over), then the automaton over every byte through the
// table and through the packed nodes. `table_only`: the large table's text is
// long and its node walk slow; its automaton copy is made once.
void MatchBoth(const um::db::Database& database, std::string_view text,
               const std::vector<rzk::test::NaiveHit>& expected, bool table_only = false) {
  const um::db::KeywordTrie& trie = database.keywordTrie();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<uint32_t>(text.size());
  anon::easy::DarEdeKeywordMatcher by_words(trie, database.categoryWeightSets());
  Check(*by_words.Match(bytes, length), text, expected);
  Check(*by_words.Match(bytes, length), text, expected);
  if (!table_only && !trie.marked.empty()) {
    // The automaton over the marked texts, beside the word path, walked
    // every other way.
    for (const rzk::test::MarkedWalk walk : rzk::test::kMarkedWalks) {
      const um::db::KeywordTrie copy = rzk::test::WithMarkedWalk(trie, walk);
      anon::easy::DarEdeKeywordMatcher by_walk(copy, database.categoryWeightSets());
      Check(*by_walk.Match(bytes, length), text, expected);
    }
  }
  static um::db::KeywordTrie* large_automaton = nullptr;
  um::db::KeywordTrie automaton;
  if (!table_only || large_automaton == nullptr) {
    automaton.nodes = trie.nodes;
    automaton.outputs = trie.outputs;
    // A set the word path serves has no table: built here.
    automaton.transitions =
        trie.transitions.empty() && trie.words.usable
            ? um::db::KeywordTrie::BuildTransitions(trie.nodes, trie.outputs,
                                                    um::db::KeywordTrie::kMaxTransitionEntries)
            : trie.transitions;
    if (table_only) large_automaton = new um::db::KeywordTrie(std::move(automaton));
  }
  const um::db::KeywordTrie& by_bytes = table_only ? *large_automaton : automaton;
  anon::easy::DarEdeKeywordMatcher by_table(by_bytes, database.categoryWeightSets());
  Check(*by_table.Match(bytes, length), text, expected);
  if (table_only || by_bytes.transitions.empty()) return;
  // The same automaton without its table: walked through the packed nodes.
  um::db::KeywordTrie nodes_only;
  nodes_only.nodes = trie.nodes;
  nodes_only.outputs = trie.outputs;
  nodes_only.transitions.longest = trie.transitions.longest;
  anon::easy::DarEdeKeywordMatcher by_nodes(nodes_only, database.categoryWeightSets());
  Check(*by_nodes.Match(bytes, length), text, expected);
  // The table rebuilt with compact records, as a large set has it, and then
  // without its report lists: outputs found along the failure chains.
  um::db::KeywordTrie compact;
  compact.nodes = trie.nodes;
  compact.outputs = trie.outputs;
  compact.transitions = um::db::KeywordTrie::BuildTransitions(
      trie.nodes, trie.outputs, um::db::KeywordTrie::kMaxTransitionEntries, 0);
  anon::easy::DarEdeKeywordMatcher by_compact(compact, database.categoryWeightSets());
  Check(*by_compact.Match(bytes, length), text, expected);
  compact.transitions.report_of.clear();
  compact.transitions.reports.clear();
  anon::easy::DarEdeKeywordMatcher by_chains(compact, database.categoryWeightSets());
  Check(*by_chains.Match(bytes, length), text, expected);
}

// At least `streams` pieces of kMinPiece bytes beyond the longest keyword:
// the text repeated, with a copy centred on every piece boundary and on
// every piece's warm-up start.
std::string LongText(std::string_view text, size_t longest, size_t streams) {
  const size_t length = streams * (longest + 4096) + text.size() + 31;
  std::string out;
  out.reserve(length);
  while (out.size() < length) out.append(text.substr(0, length - out.size()));
  const size_t piece = length / streams;
  for (size_t k = 1; k < streams; ++k) {
    for (const size_t at : {k * piece, k * piece - longest}) {
      const size_t from = at > text.size() / 2 ? at - text.size() / 2 : 0;
      out.replace(from, std::min(text.size(), out.size() - from),
                  text.substr(0, out.size() - from));
    }
  }
  out.resize(length);
  return out;
}

// 12000 keywords over about 160 distinct bytes: a large transition table.
const Loaded& LargeTable(rzk::test::NaiveKeywordSearch** naive) {
  static rzk::test::NaiveKeywordSearch* large_naive = nullptr;
  static const Loaded* large = [] {
    std::vector<std::string> alphabet;
    for (char c = 0x21; c < 0x7f; ++c) {
      if (c != '*') alphabet.push_back(std::string(1, c));
    }
    for (unsigned cp = 0xA0; cp <= 0xFF; ++cp) {
      std::string s;
      PutUtf8(cp, s);
      alphabet.push_back(s);
    }
    std::mt19937 rng(61);
    std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(3, 7), variant(0, 3);
    auto* k = new Keywords;
    std::set<std::string> seen;
    while (k->count < 12000) {
      std::string text;
      for (int n = length(rng); n > 0; --n) text += alphabet[letter(rng)];
      if (!seen.insert(text).second) continue;
      const int v = variant(rng);
      const std::string written = (v & 1 ? "" : "*") + text + (v & 2 ? "" : "*");
      AddRecord(*k, rzk::test::Utf16Of(written), static_cast<uint16_t>(k->count % 2));
    }
    large_naive = &k->naive;
    return Load(*k).release();
  }();
  *naive = large_naive;
  return *large;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  if ((mode & 0x84) == 0x84) {
    // The fixed large table, over the long form of the input text.
    if (rest.empty()) return 0;
    rzk::test::NaiveKeywordSearch* naive = nullptr;
    const Loaded& large = LargeTable(&naive);
    if (!large.ok || !large.database.keywordTrie().transitions.large()) std::abort();
    const std::string text = LongText(rest, naive->longest(), 32);
    MatchBoth(large.database, text, naive->Search(text), /*table_only=*/true);
    return 0;
  }

  Keywords k;
  std::string_view text;
  if (mode & 1) {
    if (rest.size() < 3) return 0;
    const uint32_t count = static_cast<uint8_t>(rest[0]);
    size_t length =
        static_cast<uint8_t>(rest[1]) | static_cast<size_t>(static_cast<uint8_t>(rest[2])) << 8;
    if (length > rest.size() - 3) length = rest.size() - 3;
    const std::string_view section = rest.substr(3, length);
    k.section.assign(section);
    k.count = count;
    for (uint32_t r = 0; r < count; ++r) k.links.push_back(static_cast<uint16_t>(r % 3));
    if (!ParseRaw(section, count, k)) {
      (void)Load(k, /*parsed=*/false);
      return 0;
    }
    text = rest.substr(3 + length);
  } else {
    if (rest.empty()) return 0;
    const size_t lines = static_cast<uint8_t>(rest[0]);
    rest.remove_prefix(1);
    for (size_t n = 0; n < lines && !rest.empty(); ++n) {
      size_t end = rest.find('\n');
      if (end == std::string_view::npos) end = rest.size();
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(std::min(rest.size(), end + 1));
      if (line.empty()) continue;
      const std::vector<uint16_t> units = Units(line.substr(1));
      // Mode bit 4: keywords bound at both ends only (the word path).
      if ((mode & 0x10) && !units.empty() && (units.front() == '*' || units.back() == '*')) {
        continue;
      }
      AddRecord(k, units, static_cast<uint16_t>(static_cast<uint8_t>(line[0]) % 3));
    }
    text = rest;
  }

  std::string mapped;
  if (mode & 8) {
    mapped = Utf8Of(Units(text));
    text = mapped;
  }

  const std::unique_ptr<Loaded> loaded = Load(k);
  if (!loaded->ok) {
    if (!k.refused) std::abort();  // a well-formed section must load
    return 0;
  }
  const um::db::KeywordTrie& trie = loaded->database.keywordTrie();
  if ((mode & 0x11) == 0x10 && !trie.nodes.empty() && !trie.words.usable) std::abort();
  const std::vector<rzk::test::NaiveHit> expected = k.naive.Search(text);
  MatchBoth(loaded->database, text, expected);
  if ((mode & 0x10) && trie.words.usable && text.size() <= 512) {
    // The word path over a copy of the trie with one of its filters taken
    // out.
    const auto check_without = [&](auto&& take_out) {
      um::db::KeywordTrie copy = trie;
      take_out(copy.words);
      anon::easy::DarEdeKeywordMatcher matcher(copy, loaded->database.categoryWeightSets());
      Check(*matcher.Match(reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<uint32_t>(text.size())),
            text, expected);
    };
    // Without the gate, as a set too large for it runs.
    check_without([](um::db::KeywordWordIndex& w) { w.gate = um::db::KeywordWordGate(); });
    // Without the sieve, as processors without the vector walk run a small
    // set.
    check_without([](um::db::KeywordWordIndex& w) { w.sieve = um::db::KeywordWordSieve(); });
    anon::easy::DarEdeKeywordMatcher by_words(trie, loaded->database.categoryWeightSets());
    for (const size_t shift : {1, 57, 63, 64, 65, 2047, 2048, 2049}) {
      for (const char filler : {' ', 'q'}) {
        std::string moved(shift, filler);
        moved.back() = ' ';
        moved.append(text);
        // Exactly its own bytes on the heap, so that a read past them is
        // reported.
        const std::vector<uint8_t> bytes(moved.begin(), moved.end());
        Check(*by_words.Match(bytes.data(), static_cast<uint32_t>(bytes.size())), moved,
              k.naive.Search(moved));
      }
    }
  }
  // The long text repeats the short one some 8 * (longest + 4096) / size
  // times; with too many hits the checking would dominate the run.
  const uint64_t repeats = 8 * (k.naive.longest() + 4096) / std::max<size_t>(text.size(), 1) + 1;
  if ((mode & 2) && !text.empty() && (expected.size() + 1) * repeats < 5000) {
    const std::string long_text = LongText(text, k.naive.longest(), 8);
    MatchBoth(loaded->database, long_text, k.naive.Search(long_text));
  }
  return 0;
}
