// Canonical URL text plus the keys of every probed slice, per URL: what a
// URL check computes before it searches the hash sets.

#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "url_database/hash/probe_sequence.h"
#include "url_database/hash/url_key.h"
#include "url_database/url/canonical_url.h"
#include "url_database/url/md5_lanes.h"
#include "url_database/url/parsed_url.h"

namespace {

// Times the steps that turn URL text into lookup keys. Each iteration takes the next of eight
// fixed URLs, parses it, builds the canonical text and, except in the text-only benchmark, walks
// the probe slices and hashes them to keys. One helper hashes slice by slice, the other collects
// the slices and hashes them in batches; both run with the query cut and with it kept. The keys
// are folded together and not looked up, so no database takes part.
const std::vector<std::string>& Urls() {
  static const std::vector<std::string> urls = {
      "http://www.example.com/",
      "http://WWW.News.Example.CO.UK/world/europe/2024/03/article-12345.html?ref=rss#top",
      "https://user@shop.example.net:8443/cart/items?id=42&session=abcdef0123456789",
      "example.org/a%20b/c%2Fd/%7Euser/index.php",
      "http://10.0.0.1/admin/login",
      "http://cdn.static.img.media.example.com/assets/v2/images/logo@2x.png",
      "ftp://files.example.com//pub///linux/",
      "http://a.b.c.d.e.f.g.h.i.j.k.example/deep/path/",
  };
  return urls;
}

void CanonicalAndKeys(benchmark::State& state, bool cutQuery) {
  const auto& urls = Urls();
  // Made outside the loop, so the iterations time Build and the hashing rather than the
  // construction of these objects.
  um::CanonicalURL canonical;
  um::MD5::State md5;
  size_t i = 0;
  int64_t keys = 0;
  for (auto _ : state) {
    const std::string& text = urls[i++ % urls.size()];
    um::StringParsedURL parsed;
    um::StringParsedURL::Parse(parsed, text.begin(), text.end());
    canonical.Build(parsed, cutQuery);
    // XOR makes the value handed to DoNotOptimize depend on the computed keys, so the compiler
    // can't drop the hashing.
    uint64_t folded = 0;
    um::ForEachProbeSlice(canonical, [&](const char* b, const char* e) {
      if (b != e) {
        folded ^= um::db::URLKey::Compute(md5, b, e);
        ++keys;
      }
      return false;
    });
    benchmark::DoNotOptimize(folded);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["keys_per_url"] =
      benchmark::Counter(static_cast<double>(keys) / static_cast<double>(state.iterations()));
}

// As a URL check computes them: the slices first, then their keys hashed
// side by side in MD5 lanes.
void CanonicalAndLaneKeys(benchmark::State& state, bool cutQuery) {
  const auto& urls = Urls();
  um::CanonicalURL canonical;
  size_t i = 0;
  int64_t keys = 0;
  for (auto _ : state) {
    const std::string& text = urls[i++ % urls.size()];
    um::StringParsedURL parsed;
    um::StringParsedURL::Parse(parsed, text.begin(), text.end());
    canonical.Build(parsed, cutQuery);
    // Only pointers are kept and no bytes are copied, so they must be used before canonical is
    // built again. There is room for twelve: the n < 12 test below keeps writes in bounds, and a
    // slice past the twelfth would be neither hashed nor counted.
    const uint8_t* begins[12];
    size_t sizes[12];
    size_t n = 0;
    um::ForEachProbeSlice(canonical, [&](const char* b, const char* e) {
      if (b != e && n < 12) {
        begins[n] = reinterpret_cast<const uint8_t*>(b);
        sizes[n++] = static_cast<size_t>(e - b);
      }
      return false;
    });
    uint64_t folded = 0;
    for (size_t first = 0; first < n; first += um::MD5Lanes::kLanes) {
      // The last batch may be partial: were kLanes 4 and n 6, the counts would be 4 and then 2.
      // Only the first count digests are read back below.
      const size_t count = std::min(um::MD5Lanes::kLanes, n - first);
      um::MD5::State digests[um::MD5Lanes::kLanes];
      um::MD5Lanes::Digest(begins + first, sizes + first, count, digests);
      for (size_t k = 0; k < count; ++k) folded ^= um::db::URLKey::Fold(digests[k]);
    }
    keys += static_cast<int64_t>(n);
    benchmark::DoNotOptimize(folded);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["keys_per_url"] =
      benchmark::Counter(static_cast<double>(keys) / static_cast<double>(state.iterations()));
}

void BM_CanonicalTextAndLaneKeys_QueryCut(benchmark::State& state) {
  CanonicalAndLaneKeys(state, true);
}
void BM_CanonicalTextAndLaneKeys_QueryKept(benchmark::State& state) {
  CanonicalAndLaneKeys(state, false);
}

void BM_CanonicalTextAndProbeKeys_QueryCut(benchmark::State& state) {
  CanonicalAndKeys(state, true);
}
void BM_CanonicalTextAndProbeKeys_QueryKept(benchmark::State& state) {
  CanonicalAndKeys(state, false);
}

// Parses and builds as the QueryCut benchmarks do but makes no keys, so the difference from them
// is the cost of slicing and hashing.
void BM_CanonicalTextOnly(benchmark::State& state) {
  const auto& urls = Urls();
  um::CanonicalURL canonical;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& text = urls[i++ % urls.size()];
    um::StringParsedURL parsed;
    um::StringParsedURL::Parse(parsed, text.begin(), text.end());
    canonical.Build(parsed, true);
    benchmark::DoNotOptimize(canonical.text.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CanonicalTextAndProbeKeys_QueryCut);
BENCHMARK(BM_CanonicalTextAndProbeKeys_QueryKept);
BENCHMARK(BM_CanonicalTextAndLaneKeys_QueryCut);
BENCHMARK(BM_CanonicalTextAndLaneKeys_QueryKept);
BENCHMARK(BM_CanonicalTextOnly);

}  // namespace
