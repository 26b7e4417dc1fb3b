// Keyword matching throughput over English-like text: the library's keyword
// matcher (a new matcher per text, as the engine does) beside Hyperscan
// scanning the same keyword texts as literals, with 10 thousand and 100
// thousand keywords. Hyperscan reports every literal occurrence without the
// word-boundary rules; the matcher applies them, so its hit count is lower.
//
// Text: pseudo-words with English letter frequencies, drawn with Zipf
// frequencies (s = 1) from a vocabulary of 200,000 words and separated by
// single spaces. Keywords: vocabulary words outside the 200 most frequent,
// one in four a two-word phrase, 70 per cent without markers, the rest with a
// leading, a trailing or both markers.

#include <benchmark/benchmark.h>
#include <hs/hs.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/keyword_section.h"
#include "tests/support/dozo/memory_file.h"
#include "url_database/db/database.h"
#include "url_database/keyword/dar_ede_keyword_matcher.h"
#include "url_database/mask/legacy/legacy_url_masks.h"

namespace {

constexpr size_t kVocabulary = 200000;
constexpr size_t kTextBytes = 4 << 20;

const char kLetters[] =
    "eeeeeeeeeeeetttttttttaaaaaaaaooooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrrddddllllcccuuummmwwff"
    "ggyyppbbvkjxqz";

std::string PseudoWord(std::mt19937& rng) {
  std::uniform_int_distribution<int> length(2, 11);
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  std::string word;
  for (int n = length(rng); n > 0; --n) word += kLetters[letter(rng)];
  return word;
}

struct Corpus {
  std::vector<std::string> keywords;  // as stored, markers included
  std::vector<std::string> literals;  // without markers
  std::string text;
};

const Corpus& CorpusFor(size_t keyword_count) {
  static std::unique_ptr<Corpus> corpora[2];
  std::unique_ptr<Corpus>& slot = corpora[keyword_count > 10000 ? 1 : 0];
  if (slot) return *slot;
  slot = std::make_unique<Corpus>();
  std::mt19937 rng(20261226);
  std::vector<std::string> vocabulary;
  std::set<std::string> seen;
  while (vocabulary.size() < kVocabulary) {
    std::string w = PseudoWord(rng);
    if (seen.insert(w).second) vocabulary.push_back(w);
  }
  std::uniform_int_distribution<size_t> rare(200, kVocabulary - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::set<std::string> chosen;
  while (chosen.size() < keyword_count) {
    std::string w = vocabulary[rare(rng)];
    if (percent(rng) < 25) w += " " + vocabulary[rare(rng)];
    if (w.size() < 4 || !chosen.insert(w).second) continue;
    const int kind = percent(rng);
    const std::string stored = kind < 70   ? w
                               : kind < 80 ? "*" + w
                               : kind < 90 ? w + "*"
                                           : "*" + w + "*";
    slot->keywords.push_back(stored);
    slot->literals.push_back(w);
  }
  // Zipf: rank r drawn with weight 1 / (r + 1).
  std::vector<double> cumulative(kVocabulary);
  double sum = 0;
  for (size_t r = 0; r < kVocabulary; ++r) cumulative[r] = sum += 1.0 / static_cast<double>(r + 1);
  std::uniform_real_distribution<double> u(0, sum);
  while (slot->text.size() < kTextBytes) {
    const size_t r = static_cast<size_t>(
        std::lower_bound(cumulative.begin(), cumulative.end(), u(rng)) - cumulative.begin());
    slot->text += vocabulary[r < kVocabulary ? r : kVocabulary - 1];
    slot->text += ' ';
  }
  return *slot;
}

class KeywordDatabase {
 public:
  explicit KeywordDatabase(const Corpus& corpus) : database_(false) {
    database_.AttachMaskEngines(std::make_unique<um::db::mask::LegacyURLMasks>(),
                                std::make_unique<um::db::mask::LegacyURLMasks>());
    database_.CreateMaskLoadPhaseData();
    rzk::test::ImageWriter writer;
    const uint16_t links[] = {writer.AddSet({{10, 90}}), writer.AddSet({{11, 95}, {12, 80}})};
    for (size_t i = 0; i < corpus.keywords.size(); ++i) {
      rzk::test::AddKeyword(writer, corpus.keywords[i], links[i % 2]);
    }
    ok_ = database_.Load(rzk::test::MakeFile(writer.Build()),
                         um::db::LoadURLData | um::db::LoadKeywords) == um::db::LoadResult::Ok &&
          database_.Commit() == um::db::LoadResult::Ok;
  }
  bool ok() const { return ok_; }
  const um::db::Database& database() const { return database_; }

 private:
  um::db::Database database_;
  bool ok_ = false;
};

void BM_KeywordMatcher(benchmark::State& state) {
  const Corpus& corpus = CorpusFor(static_cast<size_t>(state.range(0)));
  static std::unique_ptr<KeywordDatabase> databases[2];
  std::unique_ptr<KeywordDatabase>& db = databases[state.range(0) > 10000 ? 1 : 0];
  if (!db) db = std::make_unique<KeywordDatabase>(corpus);
  if (!db->ok()) {
    state.SkipWithError("image did not load");
    return;
  }
  size_t hits = 0;
  for (auto _ : state) {
    anon::easy::DarEdeKeywordMatcher matcher(db->database().keywordTrie(),
                                             db->database().categoryWeightSets());
    hits = matcher
               .Match(reinterpret_cast<const uint8_t*>(corpus.text.data()),
                      static_cast<uint32_t>(corpus.text.size()))
               ->size();
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.text.size()));
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["table"] = db->database().keywordTrie().transitions.empty() ? 0 : 1;
  state.counters["rows"] =
      static_cast<double>(db->database().keywordTrie().transitions.positions.size());
}

int CountHit(unsigned, unsigned long long, unsigned long long, unsigned, void* context) {
  ++*static_cast<size_t*>(context);
  return 0;
}

void BM_Hyperscan(benchmark::State& state) {
  const Corpus& corpus = CorpusFor(static_cast<size_t>(state.range(0)));
  std::vector<const char*> expressions;
  std::vector<size_t> lengths;
  std::vector<unsigned> flags, ids;
  for (size_t i = 0; i < corpus.literals.size(); ++i) {
    expressions.push_back(corpus.literals[i].data());
    lengths.push_back(corpus.literals[i].size());
    flags.push_back(0);
    ids.push_back(static_cast<unsigned>(i));
  }
  hs_database_t* database = nullptr;
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                           static_cast<unsigned>(expressions.size()), HS_MODE_BLOCK, nullptr,
                           &database, &error) != HS_SUCCESS) {
    state.SkipWithError(error->message);
    hs_free_compile_error(error);
    return;
  }
  hs_scratch_t* scratch = nullptr;
  if (hs_alloc_scratch(database, &scratch) != HS_SUCCESS) {
    hs_free_database(database);
    state.SkipWithError("hs_alloc_scratch failed");
    return;
  }
  size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    // A failed scan is a failed benchmark, not a fast one.
    if (hs_scan(database, corpus.text.data(), static_cast<unsigned>(corpus.text.size()), 0,
                scratch, CountHit, &hits) != HS_SUCCESS) {
      state.SkipWithError("hs_scan failed");
      break;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.text.size()));
  state.counters["hits"] = static_cast<double>(hits);
  hs_free_scratch(scratch);
  hs_free_database(database);
}

BENCHMARK(BM_KeywordMatcher)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hyperscan)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
