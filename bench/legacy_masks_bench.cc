// Legacy mask matching per URL against engines of 10 thousand, 100 thousand
// and 1 million masks. A run costs one walker step per byte of the URL, so
// the time per URL should not grow with the number of masks; and the walk
// of one URL check (a matcher per URL) over the URL check benchmark's
// masks and URLs. Also loading
// and committing a section, per mask, which should stay flat as well (also
// with the heap's free pages given back before every round), and in the
// same run the commit's pattern sort (SortPatterns, a radix sort over
// 14-symbol keys) beside the plain comparison sort of stored symbols.

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/shared_ptr.hpp>

#include "tests/support/dozo/memory_file.h"
#include "url_database/category/category_weight_sets.h"
#include "url_database/load/load_arena.h"
#include "url_database/load/section.h"
#include "url_database/mask/legacy/legacy_load_phase_data.h"
#include "url_database/mask/legacy/legacy_mask_matcher.h"
#include "url_database/mask/legacy/legacy_url_masks.h"
#include "url_database/mask/legacy/pattern_record.h"
#include "url_database/mask/legacy/pattern_sort.h"
#include "url_database/readable_file.h"
#include "url_database/url/canonical_url.h"

namespace {

using um::db::mask::LegacyMaskMatcher;
using um::db::mask::LegacyURLMasks;

std::string Word(std::mt19937& random, int minLength, int maxLength) {
  std::uniform_int_distribution<int> length(minLength, maxLength);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string word;
  for (int n = length(random); n > 0; --n) word += static_cast<char>(letter(random));
  return word;
}

const char* const kTopLevel[] = {"com", "net", "org", "de", "ru", "info"};

// Hosts of two or three labels; a quarter with a leading "*.", a third with
// a path, a few with a `?` or an inner `*`.
std::string MaskFor(std::mt19937& random, uint32_t i) {
  std::string mask;
  if (i % 4 == 0) mask.append("*.");
  if (i % 3 == 0) mask.append(Word(random, 2, 6)).append(".");
  mask.append(Word(random, 4, 10)).append(".").append(kTopLevel[i % 6]);
  if (i % 3 == 1) mask.append("/").append(Word(random, 3, 8));
  if (i % 17 == 0)
    mask.append("/").append(Word(random, 2, 4)).append("?").append(Word(random, 1, 3));
  if (i % 29 == 0) mask.append("/*").append(Word(random, 3, 5));
  return mask;
}

std::string SectionOf(std::mt19937& random, uint32_t count, std::vector<std::string>* masks) {
  std::string section;
  for (uint32_t i = 0; i < count; ++i) {
    masks->push_back(MaskFor(random, i));
    section += masks->back();
    section += '\0';
  }
  return section;
}

// `file` holds just the section, `size` bytes.
void LoadAndCommit(LegacyURLMasks& engine, um::db::LoadArena& arena,
                   const boost::shared_ptr<um::ReadableFileI>& file, uint64_t size,
                   uint32_t count) {
  um::db::Section entry;
  entry.size = static_cast<uint32_t>(size);
  entry.count = count;
  um::db::mask::URLMasksI::LoadPhaseDataPtr data;
  engine.CreateLoadPhaseData(arena, data);
  engine.LoadMasks(entry, file, *data);
  engine.Commit(*data);
}

// An engine over a section and the URLs run against it, kept for the
// program's life once made.
struct Engine {
  Engine(const std::string& section, uint32_t count) {
    LoadAndCommit(engine, arena, rzk::test::MakeFile(section), section.size(), count);
  }
  void AddUrl(const std::string& host, const std::string& rest) {
    um::CanonicalURL url;
    url.Build(host.data(), host.size(), rest.data(), rest.size(), false);
    urls.push_back(url);
  }
  um::db::LoadArena arena;
  LegacyURLMasks engine;
  std::vector<um::CanonicalURL> urls;
};

// The engine that make(count) builds, once per count.
template <class Make>
Engine& EngineOf(std::vector<std::pair<uint32_t, Engine*>>& engines, uint32_t count, Make make) {
  for (auto& [n, e] : engines) {
    if (n == count) return *e;
  }
  engines.emplace_back(count, make(count));
  return *engines.back().second;
}

// MaskFor's masks; half the URLs hit a mask's host, half miss; all with a
// path.
Engine* RandomMasksEngine(uint32_t count) {
  std::mt19937 random(count);
  std::vector<std::string> masks;
  auto* engine = new Engine(SectionOf(random, count, &masks), count);
  for (uint32_t i = 0; i < 1000; ++i) {
    std::string host;
    if (i % 2 == 0) {
      host = masks[(i * 7919u) % count];
      host = host.substr(0, host.find('/'));
      if (host.compare(0, 2, "*.") == 0) {
        host = std::string("www.").append(Word(random, 3, 6)).append(host, 1);
      }
    } else {
      host = Word(random, 5, 12).append(".").append(kTopLevel[i % 6]);
    }
    engine->AddUrl(host, std::string("/")
                             .append(Word(random, 3, 8))
                             .append("/")
                             .append(Word(random, 4, 12))
                             .append(".html"));
  }
  return engine;
}

// The URL check benchmark's masks "*.mkN.example.net/*" and its URL mix: a
// quarter of the hosts hit a mask, the rest miss it with two or three dots,
// all with a path and a query.
Engine* CheckMixEngine(uint32_t count) {
  std::string section;
  for (uint32_t i = 0; i < count; ++i) {
    section.append("*.mk").append(std::to_string(i)).append(".example.net/*");
    section += '\0';
  }
  auto* engine = new Engine(section, count);
  for (uint32_t i = 0; i < 4096; ++i) {
    const std::string n = std::to_string(static_cast<uint64_t>(i) * 7919 % count);
    const char* const hosts[] = {"www.bh", "wh", "cdn.mk", "miss"};
    const char* const domains[] = {".example.com", ".example.org", ".example.net", ".example.info"};
    const std::string host =
        std::string(hosts[i % 4]).append(i % 4 == 3 ? std::to_string(i) : n).append(domains[i % 4]);
    engine->AddUrl(host, std::string("/dir")
                             .append(std::to_string(i % 13))
                             .append("/page")
                             .append(std::to_string(i))
                             .append(".html?id=")
                             .append(std::to_string(i)));
  }
  return engine;
}

void BM_LegacyMaskMatch(benchmark::State& state) {
  static std::vector<std::pair<uint32_t, Engine*>> engines;
  Engine* engine = &EngineOf(engines, static_cast<uint32_t>(state.range(0)), RandomMasksEngine);
  um::db::CategoryWeightSets sets(true);
  LegacyMaskMatcher matcher(sets);
  std::vector<um::easy::URLMatch> matches;
  size_t i = 0;
  uint64_t hits = 0;
  for (auto _ : state) {
    matches.clear();
    hits += matcher.Match(engine->engine, engine->urls[i], matches);
    if (++i == engine->urls.size()) i = 0;
  }
  state.counters["hit_rate"] =
      benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
  state.counters["trie_MiB"] =
      static_cast<double>(engine->engine.trie()->size()) / (1024.0 * 1024.0);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LegacyMaskMatch)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kNanosecond);

// The walk of one URL check: a matcher made per URL, as a checker makes one
// per lookup, over CheckMixEngine. Walk time only: the masks carry no
// categories, so no match texts are built.
void BM_LegacyMaskWalkPerURL(benchmark::State& state) {
  static std::vector<std::pair<uint32_t, Engine*>> engines;
  Engine& engine = EngineOf(engines, static_cast<uint32_t>(state.range(0)), CheckMixEngine);
  const um::db::CategoryWeightSets sets(true);
  std::vector<um::easy::URLMatch> matches;
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    LegacyMaskMatcher matcher(sets);
    hits += matcher.Match(engine.engine, engine.urls[i], matches);
    if (++i == engine.urls.size()) i = 0;
    benchmark::DoNotOptimize(matcher);
  }
  state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LegacyMaskWalkPerURL)->Arg(100)->Arg(100000);

// Loads and commits a section of state.range(0) masks per round. With
// coldHeap every round starts with the C heap's free pages given back
// (untimed), as a load in a fresh process does: a small engine cannot reuse
// the pages of the previous round while a large one's chunks come fresh
// from the kernel either way, so both pay for every page they touch, and
// faults per mask are then the same at every size.
void LoadCommitRounds(benchmark::State& state, bool coldHeap) {
  const uint32_t count = static_cast<uint32_t>(state.range(0));
  std::mt19937 random(count);
  std::vector<std::string> masks;
  const std::string section = SectionOf(random, count, &masks);
  // One file for every round: the rounds time the engine, not a copy of the
  // section into a new file.
  const boost::shared_ptr<um::ReadableFileI> file = rzk::test::MakeFile(section);
  for (auto _ : state) {
    if (coldHeap) {
      state.PauseTiming();
      malloc_trim(0);
      state.ResumeTiming();
    }
    um::db::LoadArena arena;
    LegacyURLMasks engine;
    LoadAndCommit(engine, arena, file, section.size(), count);
    benchmark::DoNotOptimize(engine.trie());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

void BM_LegacyMaskLoadCommit(benchmark::State& state) { LoadCommitRounds(state, false); }
void BM_LegacyMaskLoadCommitColdHeap(benchmark::State& state) { LoadCommitRounds(state, true); }
BENCHMARK(BM_LegacyMaskLoadCommit)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacyMaskLoadCommitColdHeap)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// The records of state.range(0) loaded masks sorted and de-duplicated as the
// commit does; state.range(1) 1 by SortPatterns, 0 by the plain
// ComparePatterns sort (the baseline). Per mask.
void BM_LegacyPatternSort(benchmark::State& state) {
  using um::db::mask::PatternRecord;
  const uint32_t count = static_cast<uint32_t>(state.range(0));
  const bool keyed = state.range(1) != 0;
  std::mt19937 random(count);
  std::vector<std::string> masks;
  const std::string section = SectionOf(random, count, &masks);
  um::db::LoadArena arena;
  LegacyURLMasks engine;
  um::db::Section entry;
  entry.size = static_cast<uint32_t>(section.size());
  entry.count = count;
  um::db::mask::URLMasksI::LoadPhaseDataPtr data;
  engine.CreateLoadPhaseData(arena, data);
  engine.LoadMasks(entry, rzk::test::MakeFile(section), *data);
  const auto& phaseRecords = static_cast<LegacyURLMasks::LoadPhaseData&>(*data).records;
  const std::vector<PatternRecord> loaded(phaseRecords.begin(), phaseRecords.end());
  std::vector<PatternRecord> records;
  for (auto _ : state) {
    state.PauseTiming();
    records = loaded;
    state.ResumeTiming();
    if (keyed) {
      um::db::mask::SortPatterns(records);
    } else {
      std::sort(records.begin(), records.end(), [](const PatternRecord& a, const PatternRecord& b) {
        const int order = um::db::mask::ComparePatterns(a, b);
        return order != 0 ? order < 0 : a.maskId < b.maskId;
      });
      records.erase(std::unique(records.begin(), records.end(),
                                [](const PatternRecord& a, const PatternRecord& b) {
                                  return um::db::mask::ComparePatterns(a, b) == 0;
                                }),
                    records.end());
    }
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["records"] = static_cast<double>(loaded.size());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_LegacyPatternSort)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
