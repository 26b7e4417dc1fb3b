// The legacy mask walk of one URL check: a matcher made per URL (as a
// checker makes one per lookup) over an engine of state.range(0) masks
// "*.mkN.example.net/*", with the URL mix of the URL check benchmark: a
// quarter of the hosts hit a mask, the rest miss it with two or three dots,
// all with a path and a query. Walk time only: the masks carry no
// categories, so no match texts are built.

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/support/dozo/memory_file.h"
#include "url_database/category/category_weight_sets.h"
#include "url_database/load/load_arena.h"
#include "url_database/load/section.h"
#include "url_database/mask/legacy/legacy_load_phase_data.h"
#include "url_database/mask/legacy/legacy_mask_matcher.h"
#include "url_database/mask/legacy/legacy_url_masks.h"
#include "url_database/url/canonical_url.h"
#include "url_database/url_match.h"

namespace {

using um::db::mask::LegacyMaskMatcher;
using um::db::mask::LegacyURLMasks;

struct Engine {
  explicit Engine(int count) {
    std::string section;
    for (int i = 0; i < count; ++i) {
      section += "*.mk" + std::to_string(i) + ".example.net/*";
      section += '\0';
    }
    um::db::Section entry;
    entry.size = static_cast<uint32_t>(section.size());
    entry.count = static_cast<uint32_t>(count);
    um::db::mask::URLMasksI::LoadPhaseDataPtr data;
    engine.CreateLoadPhaseData(arena, data);
    engine.LoadMasks(entry, rzk::test::MakeFile(section), *data);
    engine.Commit(*data);

    for (int i = 0; i < 4096; ++i) {
      const int n = static_cast<int>((static_cast<int64_t>(i) * 7919) % count);
      std::string host;
      switch (i % 4) {
        case 0:
          host = "www.bh" + std::to_string(n) + ".example.com";
          break;
        case 1:
          host = "wh" + std::to_string(n) + ".example.org";
          break;
        case 2:
          host = "cdn.mk" + std::to_string(n) + ".example.net";
          break;
        default:
          host = "miss" + std::to_string(i) + ".example.info";
      }
      const std::string rest = "/dir" + std::to_string(i % 13) + "/page" + std::to_string(i) +
                               ".html?id=" + std::to_string(i);
      um::CanonicalURL url;
      url.Build(host.data(), host.size(), rest.data(), rest.size(), false);
      urls.push_back(url);
    }
  }
  um::db::LoadArena arena;
  LegacyURLMasks engine;
  std::vector<um::CanonicalURL> urls;
};

Engine& EngineOf(int count) {
  static std::vector<std::pair<int, Engine*>> engines;
  for (auto& [n, e] : engines) {
    if (n == count) return *e;
  }
  engines.emplace_back(count, new Engine(count));  // kept for the program's life
  return *engines.back().second;
}

void BM_LegacyMaskWalkPerURL(benchmark::State& state) {
  Engine& engine = EngineOf(static_cast<int>(state.range(0)));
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

}  // namespace
