// Keyword matching throughput on real English text: the library's keyword
// matcher as the engine runs it (a new matcher from the check factory for
// every text) beside Hyperscan scanning the same pieces for the same
// keywords. Each pair reads BM_Matcher/<set> beside BM_Hyperscan/<set>.
//
// Text: the corpus of bench/keyword_corpus.h (the machine's documentation
// files and the books `scripts/setup.sh --bench` installs, 16 MiB,
// lower-cased, single spaces, punctuation kept), scanned as texts of at most
// 1 MiB cut at spaces, the engine's cap per response.
//
// Keyword sets (fixed seeds, so one machine always builds the same sets):
// - dense_N: 60 per cent distinct words of the text (3 letters or more,
//   outside its 100 most frequent words), the rest phrases of 2 (two thirds)
//   or 3 consecutive words taken at random places of the text, not made of
//   frequent words only. Every keyword occurs in the text.
// - sparse_N: 1 per cent drawn as for dense_N; the rest do not occur in the
//   text under their markers: 60 per cent words of /usr/share/dict/words that
//   are no word of the text (as far as the dictionary has them), the rest
//   pairs of words of the text that never stand side by side. A candidate
//   that occurs after all (a word found inside a longer word, say) is
//   dropped, so marked absent keywords lean to longer words.
// - markers_1k: fragments of 3 to 8 letters of distinct words of the text,
//   each with '*' at both ends.
// - mixed_N: drawn as sparse_N, but 30 per cent of the keywords with markers:
//   10 per cent a leading '*', 10 a trailing '*' and 10 both.
// In the dense and sparse sets every keyword is bound to word edges (no
// marker), the common case and the one the matcher's word path serves. A text occurs at
// most once in a set, and every keyword links to one set of one (category,
// weight) pair, so every match of the matcher is one (keyword, occurrence).
//
// Hyperscan gets the keyword texts as literals (hs_compile_lit_multi,
// HS_MODE_BLOCK); its callback keeps an occurrence only where the keyword's
// word edges hold (a bound start at the text's start or after a space, a
// bound end at the text's end or before a space). Before timing, both
// engines' occurrences of every set are collected once and compared; a set
// whose (keyword, offset) pairs differ, a failed scan or a failed load fails
// its benchmarks. Counters: hits (the verified occurrences, the same on both
// rows), keywords, present (the share of keywords that occur at least once),
// length (mean bytes per keyword text) and, for Hyperscan, candidates (the
// literal occurrences it reports before the edge rules).

#include <benchmark/benchmark.h>
#include <hs/hs.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "bench/keyword_corpus.h"
#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/keyword_section.h"
#include "tests/support/dozo/memory_file.h"
#include "url_database/check_factory.h"
#include "url_database/create_check_factory.h"
#include "url_database/keyword_match.h"
#include "url_database/load_result.h"

namespace {

using rzk::bench::KeywordCorpus;
using rzk::bench::TextCorpus;

constexpr uint8_t kStartBound = 1;  // no leading '*'
constexpr uint8_t kEndBound = 2;    // no trailing '*'
constexpr size_t kMinCorpusBytes = size_t{8} << 20;
constexpr size_t kFrequentWords = 100;
constexpr uint32_t kIdBits = 20;  // keyword ids in an occurrence key

enum class Kind { Dense, Sparse, Markers };

struct SetSpec {
  const char* name;
  Kind kind;
  size_t count;
  uint32_t marked_percent;  // of the keywords given markers
};

const SetSpec kSets[] = {
    {"dense_100", Kind::Dense, 100, 0},       {"sparse_100", Kind::Sparse, 100, 0},
    {"dense_1k", Kind::Dense, 1000, 0},       {"sparse_1k", Kind::Sparse, 1000, 0},
    {"dense_10k", Kind::Dense, 10000, 0},     {"sparse_10k", Kind::Sparse, 10000, 0},
    {"dense_100k", Kind::Dense, 100000, 0},   {"sparse_100k", Kind::Sparse, 100000, 0},
    {"mixed_10k", Kind::Sparse, 10000, 30},   {"mixed_100k", Kind::Sparse, 100000, 30},
    {"markers_1k", Kind::Markers, 1000, 100},
};

bool IsWord(std::string_view token) {
  return !token.empty() &&
         std::all_of(token.begin(), token.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The words of the corpus that keyword sets are drawn from.
struct TextWords {
  // Every space-separated token in text order; an empty token between two
  // pieces, so that no phrase spans pieces.
  std::vector<std::string_view> tokens;
  std::unordered_set<std::string_view> vocabulary;  // every distinct token
  std::unordered_set<std::string_view> frequent;    // the most frequent words
  std::vector<std::string_view> words;  // distinct words of 3+ letters, not frequent, sorted
};

const TextWords& Words() {
  static const TextWords words = [] {
    TextWords w;
    std::unordered_map<std::string_view, uint32_t> counts;
    for (std::string_view piece : KeywordCorpus().pieces) {
      size_t pos = 0;
      while (pos < piece.size()) {
        size_t end = piece.find(' ', pos);
        if (end == std::string_view::npos) end = piece.size();
        const std::string_view token = piece.substr(pos, end - pos);
        w.tokens.push_back(token);
        ++counts[token];
        pos = end + 1;
      }
      w.tokens.emplace_back();
    }
    std::vector<std::pair<uint32_t, std::string_view>> ranked;
    for (const auto& [token, count] : counts) {
      w.vocabulary.insert(token);
      if (IsWord(token)) ranked.emplace_back(count, token);
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (size_t i = 0; i < ranked.size(); ++i) {
      if (i < kFrequentWords) {
        w.frequent.insert(ranked[i].second);
      } else if (ranked[i].second.size() >= 3) {
        w.words.push_back(ranked[i].second);
      }
    }
    std::sort(w.words.begin(), w.words.end());
    return w;
  }();
  return words;
}

struct KeywordSet {
  std::vector<std::string> stored;    // as the database stores them, markers included
  std::vector<std::string> literals;  // without markers
  std::vector<uint8_t> bounds;        // kStartBound | kEndBound
  std::unordered_set<std::string> seen;
  uint32_t marked_percent = 0;  // for AddMarked

  size_t size() const { return stored.size(); }

  // Adds `literal` with the given bounds unless the set has it already.
  bool Add(const std::string& literal, uint8_t bound) {
    if (literal.empty() || !seen.insert(literal).second) return false;
    stored.push_back(((bound & kStartBound) ? "" : "*") + literal +
                     ((bound & kEndBound) ? "" : "*"));
    literals.push_back(literal);
    bounds.push_back(bound);
    return true;
  }
  // Adds `literal`, with markers in the shares the header states.
  bool AddMarked(const std::string& literal, std::mt19937& rng) {
    const uint32_t percent = std::uniform_int_distribution<uint32_t>(0, 99)(rng);
    const uint32_t bound_share = 100 - marked_percent, third = marked_percent / 3;
    const uint8_t bound = percent < bound_share              ? kStartBound | kEndBound
                          : percent < bound_share + third     ? kEndBound
                          : percent < bound_share + 2 * third ? kStartBound
                                                               : 0;
    return Add(literal, bound);
  }
};

template <class T>
const T& Pick(const std::vector<T>& items, std::mt19937& rng) {
  return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(rng)];
}

// A phrase of 2 or 3 consecutive words at a random place of the text, or an
// empty text when the place has none.
std::string Phrase(const TextWords& w, std::mt19937& rng) {
  const size_t words = std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? 3 : 2;
  const size_t at = std::uniform_int_distribution<size_t>(0, w.tokens.size() - words)(rng);
  std::string phrase;
  bool rare = false;
  for (size_t i = at; i < at + words; ++i) {
    if (!IsWord(w.tokens[i])) return {};
    rare = rare || w.frequent.count(w.tokens[i]) == 0;
    if (!phrase.empty()) phrase += ' ';
    phrase += w.tokens[i];
  }
  return rare ? phrase : std::string();
}

// Adds `count` keywords that occur in the text.
void AddPresent(size_t count, std::mt19937& rng, KeywordSet& set) {
  const TextWords& w = Words();
  const size_t goal = set.size() + count;
  std::vector<std::string_view> words = w.words;
  std::shuffle(words.begin(), words.end(), rng);
  const size_t singles = std::min(count * 6 / 10, words.size());
  for (size_t i = 0; i < words.size() && set.size() < goal - (count - singles); ++i) {
    set.AddMarked(std::string(words[i]), rng);
  }
  for (size_t tries = 0; set.size() < goal && tries < 100 * count; ++tries) {
    set.AddMarked(Phrase(w, rng), rng);
  }
}

// Hyperscan over the keyword texts of a set, one id per keyword.
class LiteralScanner {
 public:
  explicit LiteralScanner(const KeywordSet& set) {
    std::vector<const char*> expressions;
    std::vector<size_t> lengths;
    std::vector<unsigned> flags(set.size(), 0), ids;
    for (size_t i = 0; i < set.size(); ++i) {
      expressions.push_back(set.literals[i].data());
      lengths.push_back(set.literals[i].size());
      ids.push_back(static_cast<unsigned>(i));
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                             static_cast<unsigned>(expressions.size()), HS_MODE_BLOCK, nullptr,
                             &database_, &error) != HS_SUCCESS) {
      error_ = std::string("hs_compile_lit_multi failed: ") +
               (error != nullptr && error->message != nullptr ? error->message : "");
      hs_free_compile_error(error);
      return;
    }
    if (hs_alloc_scratch(database_, &scratch_) != HS_SUCCESS) error_ = "hs_alloc_scratch failed";
  }
  ~LiteralScanner() {
    hs_free_scratch(scratch_);
    hs_free_database(database_);
  }
  LiteralScanner(const LiteralScanner&) = delete;
  LiteralScanner& operator=(const LiteralScanner&) = delete;

  const std::string& error() const { return error_; }

  // False when the scan fails.
  bool Scan(std::string_view text, match_event_handler handler, void* context) {
    return hs_scan(database_, text.data(), static_cast<unsigned>(text.size()), 0, scratch_, handler,
                   context) == HS_SUCCESS;
  }

 private:
  hs_database_t* database_ = nullptr;
  hs_scratch_t* scratch_ = nullptr;
  std::string error_;
};

// What a Hyperscan callback knows of the text and the keywords.
struct EdgeContext {
  const char* text;
  unsigned long long length;
  const KeywordSet* set;
  size_t hits = 0;      // occurrences whose edges hold
  size_t reported = 0;  // occurrences Hyperscan reported (counted when collecting)
  uint64_t base = 0;    // the text's offset in the corpus
  std::vector<uint64_t>* found = nullptr;  // occurrence keys
  std::vector<uint8_t>* present = nullptr;
};

uint64_t OccurrenceKey(uint64_t offset, uint32_t id) { return offset << kIdBits | id; }

// Whether the occurrence of keyword `id` ending at `to` keeps its word edges.
inline bool EdgesHold(const EdgeContext& c, unsigned id, unsigned long long to,
                      unsigned long long* start) {
  const uint8_t bound = c.set->bounds[id];
  *start = to - c.set->literals[id].size();
  if ((bound & kStartBound) && *start > 0 && c.text[*start - 1] != ' ') return false;
  if ((bound & kEndBound) && to < c.length && c.text[to] != ' ') return false;
  return true;
}

int CountAccepted(unsigned id, unsigned long long, unsigned long long to, unsigned, void* context) {
  EdgeContext& c = *static_cast<EdgeContext*>(context);
  unsigned long long start;
  if (EdgesHold(c, id, to, &start)) ++c.hits;
  return 0;
}

int CollectAccepted(unsigned id, unsigned long long, unsigned long long to, unsigned,
                    void* context) {
  EdgeContext& c = *static_cast<EdgeContext*>(context);
  unsigned long long start;
  ++c.reported;
  if (EdgesHold(c, id, to, &start)) c.found->push_back(OccurrenceKey(c.base + start, id));
  return 0;
}

int MarkPresent(unsigned id, unsigned long long, unsigned long long to, unsigned, void* context) {
  EdgeContext& c = *static_cast<EdgeContext*>(context);
  unsigned long long start;
  if (EdgesHold(c, id, to, &start)) (*c.present)[id] = 1;
  return 0;
}

uint64_t OffsetOf(std::string_view piece) {
  return static_cast<uint64_t>(piece.data() - KeywordCorpus().text.data());
}

// Which keywords of `set` occur in the text; empty when the scan fails.
std::vector<uint8_t> Presence(const KeywordSet& set, std::string& error) {
  LiteralScanner scanner(set);
  if (!scanner.error().empty()) {
    error = scanner.error();
    return {};
  }
  std::vector<uint8_t> present(set.size(), 0);
  for (std::string_view piece : KeywordCorpus().pieces) {
    EdgeContext c{piece.data(), piece.size(), &set};
    c.present = &present;
    if (!scanner.Scan(piece, MarkPresent, &c)) {
      error = "hs_scan failed";
      return {};
    }
  }
  return present;
}

// Adds `count` keywords that don't occur in the text.
bool AddAbsent(size_t count, std::mt19937& rng, KeywordSet& set, std::string& error) {
  const TextWords& w = Words();
  std::vector<std::string> unknown;
  for (const std::string& word : rzk::bench::DictionaryWords()) {
    if (w.vocabulary.count(word) == 0) unknown.push_back(word);
  }
  std::shuffle(unknown.begin(), unknown.end(), rng);
  size_t singles = count * 6 / 10;
  size_t next_unknown = 0;
  const size_t goal = set.size() + count;
  for (int round = 0; round < 8 && set.size() < goal; ++round) {
    // Candidates with some to spare, checked together.
    KeywordSet candidates;
    candidates.marked_percent = set.marked_percent;
    const size_t missing = goal - set.size();
    const size_t want = missing + missing / 4 + 16;
    while (candidates.size() < want / 2 && singles > 0 && next_unknown < unknown.size()) {
      if (set.seen.count(unknown[next_unknown]) == 0) {
        candidates.AddMarked(unknown[next_unknown], rng);
      }
      ++next_unknown;
    }
    for (size_t tries = 0; candidates.size() < want && tries < 100 * want; ++tries) {
      const std::string pair =
          std::string(Pick(w.words, rng)) + ' ' + std::string(Pick(w.words, rng));
      if (set.seen.count(pair) == 0) candidates.AddMarked(pair, rng);
    }
    const std::vector<uint8_t> present = Presence(candidates, error);
    if (!error.empty()) return false;
    for (size_t i = 0; i < candidates.size() && set.size() < goal; ++i) {
      if (present[i]) continue;
      const bool single = candidates.literals[i].find(' ') == std::string::npos;
      if (single && singles == 0) continue;
      if (set.Add(candidates.literals[i], candidates.bounds[i]) && single) --singles;
    }
  }
  return set.size() == goal;
}

// Word fragments of 3 to 8 letters with '*' at both ends.
void AddFragments(size_t count, std::mt19937& rng, KeywordSet& set) {
  const std::vector<std::string_view>& words = Words().words;
  const size_t goal = set.size() + count;
  for (size_t tries = 0; set.size() < goal && tries < 100 * count; ++tries) {
    const std::string_view word = Pick(words, rng);
    const size_t length =
        std::uniform_int_distribution<size_t>(3, std::min<size_t>(8, word.size()))(rng);
    const size_t at = std::uniform_int_distribution<size_t>(0, word.size() - length)(rng);
    set.Add(std::string(word.substr(at, length)), 0);
  }
}

// A check factory as the engine makes one (DarEde checkers, legacy masks),
// loaded with one image of the set's keywords, each linked to one set of one
// (category, weight) pair.
class KeywordDatabase {
 public:
  explicit KeywordDatabase(const KeywordSet& set) : factory_(anon::easy::CreateCheckFactory(1, 0)) {
    rzk::test::ImageWriter writer;
    const uint16_t link = writer.AddSet({{10, 90}});
    for (const std::string& keyword : set.stored) rzk::test::AddKeyword(writer, keyword, link);
    ok_ = factory_->Load(rzk::test::MakeFile(writer.Build())) == um::db::LoadResult::Ok &&
          factory_->Commit() == um::db::LoadResult::Ok;
  }
  bool ok() const { return ok_; }
  um::easy::CheckFactoryI& factory() const { return *factory_; }

 private:
  boost::shared_ptr<um::easy::CheckFactoryI> factory_;
  bool ok_ = false;
};

// A keyword set with both engines ready and their answers compared.
struct PreparedSet {
  KeywordSet set;
  std::unique_ptr<KeywordDatabase> database;
  std::unique_ptr<LiteralScanner> scanner;
  std::string error;      // why the set's benchmarks fail; empty when they run
  size_t hits = 0;        // verified (keyword, occurrence) pairs over the corpus
  size_t candidates = 0;  // Hyperscan's literal occurrences, before the edge rules
  double present = 0;
};

std::string Describe(const KeywordSet& set, uint64_t key) {
  return "[" + set.stored[key & ((1u << kIdBits) - 1)] + "] at " + std::to_string(key >> kIdBits);
}

// Compares the matcher's occurrences with Hyperscan's; sets p.error when they
// differ.
void Verify(PreparedSet& p) {
  const TextCorpus& corpus = KeywordCorpus();
  std::unordered_map<std::string_view, uint32_t> ids;
  for (size_t i = 0; i < p.set.size(); ++i) ids.emplace(p.set.stored[i], static_cast<uint32_t>(i));

  std::vector<uint64_t> matched;
  for (std::string_view piece : corpus.pieces) {
    const boost::shared_ptr<um::easy::KeywordMatcherI> matcher =
        p.database->factory().CreateKeywordMatcher();
    const std::vector<um::easy::KeywordMatch>* matches = matcher->Match(
        reinterpret_cast<const uint8_t*>(piece.data()), static_cast<uint32_t>(piece.size()));
    if (matches == nullptr) {
      p.error = "the matcher answered no list";
      return;
    }
    for (const um::easy::KeywordMatch& match : *matches) {
      const auto id = ids.find(match.text);
      if (id == ids.end()) {
        p.error = "the matcher reported [" + match.text + "], which is no keyword of the set";
        return;
      }
      matched.push_back(OccurrenceKey(OffsetOf(piece) + match.offset, id->second));
    }
  }
  std::sort(matched.begin(), matched.end());
  const auto twice = std::adjacent_find(matched.begin(), matched.end());
  if (twice != matched.end()) {
    p.error = "the matcher reported " + Describe(p.set, *twice) + " twice";
    return;
  }

  std::vector<uint64_t> scanned;
  for (std::string_view piece : corpus.pieces) {
    EdgeContext c{piece.data(), piece.size(), &p.set};
    c.base = OffsetOf(piece);
    c.found = &scanned;
    if (!p.scanner->Scan(piece, CollectAccepted, &c)) {
      p.error = "hs_scan failed";
      return;
    }
    p.candidates += c.reported;
  }
  std::sort(scanned.begin(), scanned.end());

  if (matched != scanned) {
    const auto [m, s] =
        std::mismatch(matched.begin(), matched.end(), scanned.begin(), scanned.end());
    const bool only_matcher = s == scanned.end() || (m != matched.end() && *m < *s);
    p.error = "hits differ: matcher " + std::to_string(matched.size()) + ", Hyperscan " +
              std::to_string(scanned.size()) +
              "; first difference: " + Describe(p.set, only_matcher ? *m : *s) + " found only by " +
              (only_matcher ? "the matcher" : "Hyperscan");
    return;
  }
  p.hits = matched.size();
  std::vector<uint8_t> seen(p.set.size(), 0);
  for (const uint64_t key : matched) seen[key & ((1u << kIdBits) - 1)] = 1;
  p.present = static_cast<double>(std::count(seen.begin(), seen.end(), 1)) /
              static_cast<double>(p.set.size());
}

void Prepare(const SetSpec& spec, PreparedSet& p) {
  const TextCorpus& corpus = KeywordCorpus();
  if (corpus.text.size() < kMinCorpusBytes) {
    p.error = "only " + std::to_string(corpus.text.size()) +
              " bytes of text found; run scripts/setup.sh --bench";
    return;
  }
  std::mt19937 rng(20261226 + static_cast<uint32_t>(spec.count) * 4 +
                   static_cast<uint32_t>(spec.kind) + spec.marked_percent);
  p.set.marked_percent = spec.marked_percent;
  switch (spec.kind) {
    case Kind::Dense:
      AddPresent(spec.count, rng, p.set);
      break;
    case Kind::Sparse:
      if (rzk::bench::DictionaryWords().empty()) {
        p.error = "no /usr/share/dict/words; run scripts/setup.sh --bench";
        return;
      }
      AddPresent(std::max<size_t>(1, spec.count / 100), rng, p.set);
      if (!AddAbsent(spec.count - p.set.size(), rng, p.set, p.error) && p.error.empty()) {
        p.error = "too few absent keywords";
      }
      if (!p.error.empty()) return;
      break;
    case Kind::Markers:
      AddFragments(spec.count, rng, p.set);
      break;
  }
  if (p.set.size() != spec.count) {
    p.error = "only " + std::to_string(p.set.size()) + " keywords could be drawn";
    return;
  }
  p.database = std::make_unique<KeywordDatabase>(p.set);
  if (!p.database->ok()) {
    p.error = "the keyword image did not load";
    return;
  }
  p.scanner = std::make_unique<LiteralScanner>(p.set);
  if (!p.scanner->error().empty()) {
    p.error = p.scanner->error();
    return;
  }
  Verify(p);
}

PreparedSet& Prepared(const SetSpec& spec) {
  static std::map<std::string, std::unique_ptr<PreparedSet>> sets;
  std::unique_ptr<PreparedSet>& p = sets[spec.name];
  if (p) return *p;
  p = std::make_unique<PreparedSet>();
  const TextCorpus& corpus = KeywordCorpus();
  static const bool reported = [&corpus] {
    std::fprintf(stderr, "keyword corpus: %zu bytes from %zu files, %zu texts\n",
                 corpus.text.size(), corpus.files, corpus.pieces.size());
    return true;
  }();
  static_cast<void>(reported);
  try {
    Prepare(spec, *p);
  } catch (const std::exception& e) {
    p->error = std::string("preparing the set failed: ") + e.what();
  }
  return *p;
}

uint64_t ScannedBytes() {
  uint64_t bytes = 0;
  for (std::string_view piece : KeywordCorpus().pieces) bytes += piece.size();
  return bytes;
}

double MeanLength(const KeywordSet& set) {
  double bytes = 0;
  for (const std::string& literal : set.literals) bytes += static_cast<double>(literal.size());
  return bytes / static_cast<double>(set.size());
}

void Report(benchmark::State& state, const PreparedSet& p, size_t hits) {
  if (hits != p.hits) state.SkipWithError("hits differ from the verified count");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ScannedBytes()));
  state.counters["hits"] = static_cast<double>(p.hits);
  state.counters["keywords"] = static_cast<double>(p.set.size());
  state.counters["present"] = p.present;
  state.counters["length"] = MeanLength(p.set);
}

void BM_Matcher(benchmark::State& state, const SetSpec& spec) {
  PreparedSet& p = Prepared(spec);
  if (!p.error.empty()) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  const TextCorpus& corpus = KeywordCorpus();
  size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (std::string_view piece : corpus.pieces) {
      // A new matcher for every text, as the engine makes one per request.
      const boost::shared_ptr<um::easy::KeywordMatcherI> matcher =
          p.database->factory().CreateKeywordMatcher();
      hits += matcher
                  ->Match(reinterpret_cast<const uint8_t*>(piece.data()),
                          static_cast<uint32_t>(piece.size()))
                  ->size();
    }
    benchmark::DoNotOptimize(hits);
  }
  Report(state, p, hits);
}

void BM_Hyperscan(benchmark::State& state, const SetSpec& spec) {
  PreparedSet& p = Prepared(spec);
  if (!p.error.empty()) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  const TextCorpus& corpus = KeywordCorpus();
  size_t hits = 0;
  bool failed = false;
  for (auto _ : state) {
    hits = 0;
    for (std::string_view piece : corpus.pieces) {
      EdgeContext c{piece.data(), piece.size(), &p.set};
      // A failed scan is a failed benchmark, not a fast one.
      if (!p.scanner->Scan(piece, CountAccepted, &c)) {
        failed = true;
        break;
      }
      hits += c.hits;
    }
    benchmark::DoNotOptimize(hits);
    if (failed) {
      state.SkipWithError("hs_scan failed");
      break;
    }
  }
  if (failed) return;
  Report(state, p, hits);
  state.counters["candidates"] = static_cast<double>(p.candidates);
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const SetSpec& spec : kSets) {
    benchmark::RegisterBenchmark((std::string("BM_Matcher/") + spec.name).c_str(), BM_Matcher, spec)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_Hyperscan/") + spec.name).c_str(), BM_Hyperscan,
                                 spec)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
