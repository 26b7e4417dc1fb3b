// URL checks per second on one core, a checker created for every check as
// the engine's URL database does, over one image of 1 million black and
// 1 million white URL hashes and 100 thousand black masks, with a mix of
// hash hits, mask hits and misses. Then over 1 million distinct shuffled
// URLs at 100 thousand, 1 million and 10 million keys.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/mask_section.h"
#include "tests/support/dozo/memory_file.h"
#include "url_database/check/dar_ede_url_checker.h"
#include "url_database/check/legacy_mask_run.h"
#include "url_database/check/zev_url_checker.h"
#include "url_database/db/database.h"
#include "url_database/mask/legacy/legacy_url_masks.h"

namespace {

using um::db::mask::LegacyURLMasks;

constexpr int kBlackHashes = 1000000;
constexpr int kWhiteHashes = 1000000;
constexpr int kBlackMasks = 100000;
constexpr int kSets = 200;

std::string BlackHost(int i) { return "bh" + std::to_string(i) + ".example.com"; }
std::string WhiteHost(int i) { return "wh" + std::to_string(i) + ".example.org"; }
std::string MaskDomain(int i) { return "mk" + std::to_string(i) + ".example.net"; }

// An image of `black` black and `white` white URL hashes and `masks` black
// masks.
um::db::Database* BuildDatabase(int black, int white, int masks) {
  auto* db = new um::db::Database(false);
  db->AttachMaskEngines(std::make_unique<LegacyURLMasks>(), std::make_unique<LegacyURLMasks>());
  db->CreateMaskLoadPhaseData();
  rzk::test::ImageWriter writer;
  std::vector<uint16_t> links;
  for (int s = 0; s < kSets; ++s) {
    links.push_back(writer.AddSet(
        {{static_cast<uint8_t>(s % 100), 95}, {static_cast<uint8_t>(s % 7 + 100), 60}}));
  }
  for (int i = 0; i < black; ++i) writer.AddBlackHash(BlackHost(i), links[i % kSets]);
  for (int i = 0; i < white; ++i) writer.AddWhiteHash(WhiteHost(i));
  for (int i = 0; i < masks; ++i) {
    rzk::test::AddBlackMask(writer, "*." + MaskDomain(i) + "/*", links[i % kSets]);
  }
  if (db->Load(rzk::test::MakeFile(writer.Build()), um::db::LoadURLData) !=
          um::db::LoadResult::Ok ||
      db->Commit() != um::db::LoadResult::Ok) {
    std::abort();
  }
  return db;
}

um::db::Database& LoadedDatabase(int scale) {
  static um::db::Database* full = nullptr;
  static um::db::Database* small = nullptr;
  um::db::Database*& database = scale == 1 ? full : small;
  if (database == nullptr) {
    database = BuildDatabase(kBlackHashes / scale, kWhiteHashes / scale, kBlackMasks / scale);
  }
  return *database;
}

// The kinds of URL in the mix, in mix order.
enum UrlKind { kBlackHashHit, kWhiteHashHit, kBlackMaskHit, kMiss, kUrlKinds };

// URL i of the mix, of kind `kind`: it hits black hash n, white hash n or
// black mask n % masks, or nothing (host "miss<miss>"); all with paths and
// queries.
std::string UrlOfKind(int kind, int i, int n, int masks, int miss) {
  const std::string path = "/dir" + std::to_string(i % 13) + "/page" + std::to_string(i) +
                           ".html?id=" + std::to_string(i);
  switch (kind) {
    case kBlackHashHit:
      return "http://www." + BlackHost(n) + path;
    case kWhiteHashHit:
      return "http://" + WhiteHost(n) + path;
    case kBlackMaskHit:
      return "http://cdn." + MaskDomain(n % masks) + path;
    default:
      return "http://miss" + std::to_string(miss) + ".example.info" + path;
  }
}

// By i % 4, one URL of each kind.
std::string MixedUrl(int i, int n, int masks, int miss) {
  return UrlOfKind(i % kUrlKinds, i, n, masks, miss);
}

std::vector<std::string> MixedUrls(int scale) {
  std::vector<std::string> urls;
  for (int i = 0; i < 4096; ++i) {
    const int n = (i * 7919) % (1000000 / scale);
    urls.push_back(MixedUrl(i, n, kBlackMasks / scale, n));
  }
  return urls;
}

// A new checker per URL, as the engine makes one per lookup, cycling
// through urls; counts the verdicts' shares.
template <class Checker>
void CheckEachUrl(benchmark::State& state, const um::db::Database& database,
                  const std::vector<std::string>& urls) {
  size_t i = 0;
  int64_t black = 0, white = 0;
  for (auto _ : state) {
    boost::shared_ptr<um::easy::URLCheckerI> checker = boost::make_shared<Checker>(database);
    const um::easy::CheckResult* result = checker->Check(urls[i], nullptr);
    if (++i == urls.size()) i = 0;
    black += result->verdict == um::easy::Black;
    white += result->verdict == um::easy::White;
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["black_share"] =
      static_cast<double>(black) / static_cast<double>(state.iterations());
  state.counters["white_share"] =
      static_cast<double>(white) / static_cast<double>(state.iterations());
}

// state.range(0) divides the image's size: 1 is the full image, 1000 one
// small enough to stay in cache (the cost of a check without memory stalls).
template <class Checker>
void CheckPerURL(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const std::vector<std::string> urls = MixedUrls(scale);
  CheckEachUrl<Checker>(state, LoadedDatabase(scale), urls);
}

void BM_DarEdeLegacyCheckerPerURL(benchmark::State& state) {
  CheckPerURL<anon::easy::DarEdeUrlChecker<LegacyURLMasks>>(state);
}
void BM_ZEVLegacyCheckerPerURL(benchmark::State& state) {
  CheckPerURL<anon::easy::ZEVUrlChecker<LegacyURLMasks>>(state);
}

BENCHMARK(BM_DarEdeLegacyCheckerPerURL)->Arg(1)->Arg(1000);
BENCHMARK(BM_ZEVLegacyCheckerPerURL)->Arg(1)->Arg(1000);

// Distinct URLs: 1 million URLs, each checked once per pass, in shuffled
// order, against images of state.range(0) URL hashes (half black, half
// white) and 100 thousand black masks, so that every probe reads cold
// memory as it does over real traffic. The URL texts themselves are laid out
// in check order (see DistinctUrls).
constexpr int kDistinctUrls = 1000000;

const um::db::Database& KeysDatabase(int keys) {
  // One large image at a time, the one of the last size asked for.
  static int builtFor = -1;
  static um::db::Database* database = nullptr;
  if (builtFor != keys) {
    delete database;
    database = BuildDatabase(keys / 2, keys / 2, kBlackMasks);
    builtFor = keys;
  }
  return *database;
}

// The same mix as MixedUrls over kDistinctUrls distinct URLs, shuffled;
// with `kind` one of UrlKind, URLs of that kind alone.
const std::vector<std::string>& DistinctUrls(int keys, int kind = kUrlKinds) {
  static int builtFor = -1;
  static int builtKind = -1;
  static std::vector<std::string> urls;
  if (builtFor == keys && builtKind == kind) return urls;
  urls.clear();
  urls.reserve(kDistinctUrls);
  const int half = keys / 2;
  for (int i = 0; i < kDistinctUrls; ++i) {
    const int n = static_cast<int>((static_cast<int64_t>(i) * 7919) % half);
    urls.push_back(kind == kUrlKinds ? MixedUrl(i, n, kBlackMasks, i)
                                     : UrlOfKind(kind, i, n, kBlackMasks, i));
  }
  std::mt19937_64 random(42);
  std::shuffle(urls.begin(), urls.end(), random);
  // Each text copied afresh in check order: a caller's URL text has just
  // arrived and is in cache, as the texts read one after the other are here;
  // only the image is read cold.
  std::vector<std::string> inOrder(urls.begin(), urls.end());
  urls.swap(inOrder);
  builtFor = keys;
  builtKind = kind;
  return urls;
}

// state.range(0) keys.
template <class Checker>
void CheckDistinctURL(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const um::db::Database& database = KeysDatabase(keys);
  CheckEachUrl<Checker>(state, database, DistinctUrls(keys));
}

void BM_DarEdeLegacyDistinctURL(benchmark::State& state) {
  CheckDistinctURL<anon::easy::DarEdeUrlChecker<LegacyURLMasks>>(state);
}
void BM_ZEVLegacyDistinctURL(benchmark::State& state) {
  CheckDistinctURL<anon::easy::ZEVUrlChecker<LegacyURLMasks>>(state);
}

// One pass over the URLs per run.
BENCHMARK(BM_DarEdeLegacyDistinctURL)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Iterations(kDistinctUrls);
BENCHMARK(BM_ZEVLegacyDistinctURL)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Iterations(kDistinctUrls);

// The mix's kinds one at a time at state.range(0) keys, state.range(1) one
// of UrlKind: where a check's time goes by what it finds.
void BM_DarEdeLegacyDistinctURLOfKind(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const um::db::Database& database = KeysDatabase(keys);
  CheckEachUrl<anon::easy::DarEdeUrlChecker<LegacyURLMasks>>(
      state, database, DistinctUrls(keys, static_cast<int>(state.range(1))));
}

BENCHMARK(BM_DarEdeLegacyDistinctURLOfKind)
    ->ArgNames({"keys", "kind"})
    ->ArgsProduct({{10000000}, {kBlackHashHit, kWhiteHashHit, kBlackMaskHit, kMiss}})
    ->Iterations(kDistinctUrls);

}  // namespace
