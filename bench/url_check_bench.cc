// URL checks per second on one core, a checker created for every check as
// the engine's URL database does, over one image of 1 million black and
// 1 million white URL hashes and 100 thousand black masks, with a mix of
// hash hits, mask hits and misses.

#include <cstdlib>
#include <memory>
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

// The image of kBlackHashes, kWhiteHashes and kBlackMasks entries divided by
// `scale`.
um::db::Database* BuildDatabase(int scale) {
  auto* db = new um::db::Database(false);
  db->AttachMaskEngines(std::make_unique<LegacyURLMasks>(), std::make_unique<LegacyURLMasks>());
  db->CreateMaskLoadPhaseData();
  rzk::test::ImageWriter writer;
  std::vector<uint16_t> links;
  for (int s = 0; s < kSets; ++s) {
    links.push_back(writer.AddSet(
        {{static_cast<uint8_t>(s % 100), 95}, {static_cast<uint8_t>(s % 7 + 100), 60}}));
  }
  for (int i = 0; i < kBlackHashes / scale; ++i)
    writer.AddBlackHash(BlackHost(i), links[i % kSets]);
  for (int i = 0; i < kWhiteHashes / scale; ++i) writer.AddWhiteHash(WhiteHost(i));
  for (int i = 0; i < kBlackMasks / scale; ++i) {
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
  if (database == nullptr) database = BuildDatabase(scale);
  return *database;
}

// One in four URLs hits a black hash, one a white hash, one a black mask,
// one nothing; all with paths and queries.
std::vector<std::string> MixedUrls(int scale) {
  std::vector<std::string> urls;
  for (int i = 0; i < 4096; ++i) {
    const int n = (i * 7919) % (1000000 / scale);
    const std::string path = "/dir" + std::to_string(i % 13) + "/page" + std::to_string(i) +
                             ".html?id=" + std::to_string(i);
    switch (i % 4) {
      case 0:
        urls.push_back("http://www." + BlackHost(n) + path);
        break;
      case 1:
        urls.push_back("http://" + WhiteHost(n) + path);
        break;
      case 2:
        urls.push_back("http://cdn." + MaskDomain(n % (kBlackMasks / scale)) + path);
        break;
      default:
        urls.push_back("http://miss" + std::to_string(n) + ".example.info" + path);
        break;
    }
  }
  return urls;
}

// state.range(0) divides the image's size: 1 is the full image, 1000 one
// small enough to stay in cache (the cost of a check without memory stalls).
template <class Checker>
void CheckPerURL(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const um::db::Database& database = LoadedDatabase(scale);
  const std::vector<std::string> urls = MixedUrls(scale);
  size_t i = 0;
  int64_t black = 0, white = 0;
  for (auto _ : state) {
    boost::shared_ptr<um::easy::URLCheckerI> checker = boost::make_shared<Checker>(database);
    const um::easy::CheckResult* result = checker->Check(urls[i++ % urls.size()], nullptr);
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

void BM_DarEdeLegacyCheckerPerURL(benchmark::State& state) {
  CheckPerURL<anon::easy::DarEdeUrlChecker<LegacyURLMasks>>(state);
}
void BM_ZEVLegacyCheckerPerURL(benchmark::State& state) {
  CheckPerURL<anon::easy::ZEVUrlChecker<LegacyURLMasks>>(state);
}

BENCHMARK(BM_DarEdeLegacyCheckerPerURL)->Arg(1)->Arg(1000);
BENCHMARK(BM_ZEVLegacyCheckerPerURL)->Arg(1)->Arg(1000);

}  // namespace
