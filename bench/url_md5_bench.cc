// MD5 of URL-slice-sized inputs (16 to 128 bytes): the library's own digest
// side by side with OpenSSL's one-shot MD5 and its EVP interface.

#include <openssl/evp.h>
#include <openssl/md5.h>

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "url_database/hash/url_key.h"
#include "url_database/url/md5.h"
#include "url_database/url/md5_lanes.h"

namespace {

// Builds deterministic text, so runs of the same size hash the same bytes. The step of 7 shares no
// factor with 26, so all 26 letters occur before the pattern repeats: indexes 0 to 4 give a, h, o,
// v and c.
std::string Input(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7) % 26);
  return text;
}

// The text and the digest state are set up outside the loop, so the timing covers the Digest call
// and not the allocation.
void BM_LibraryMD5(benchmark::State& state) {
  const std::string text = Input(static_cast<size_t>(state.range(0)));
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  um::MD5::State md5;
  for (auto _ : state) {
    um::MD5::Digest(md5, p, p + text.size());
    // Makes the digest count as used; otherwise the optimizer could drop the work being timed.
    benchmark::DoNotOptimize(md5);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LibraryURLKey(benchmark::State& state) {
  const std::string text = Input(static_cast<size_t>(state.range(0)));
  um::MD5::State md5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(um::db::URLKey::Compute(md5, text.data(), text.data() + text.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void BM_OpenSSLMD5(benchmark::State& state) {
  const std::string text = Input(static_cast<size_t>(state.range(0)));
  unsigned char digest[MD5_DIGEST_LENGTH];
  for (auto _ : state) {
    MD5(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
#pragma GCC diagnostic pop

void BM_OpenSSLEVP(benchmark::State& state) {
  const std::string text = Input(static_cast<size_t>(state.range(0)));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The method pointer is fetched once, so the loop times EVP_Digest and not this lookup. The
  // buffer has EVP_MAX_MD_SIZE bytes, although MD5 fills only 16.
  const EVP_MD* md5 = EVP_md5();
  for (auto _ : state) {
    EVP_Digest(text.data(), text.size(), digest, &size, md5, nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Five slice-sized inputs at once, as a URL check hashes them; bytes per
// second count all five.
void BM_LibraryMD5Lanes(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::string texts[5];
  const uint8_t* begins[5];
  size_t sizes[5];
  for (int i = 0; i < 5; ++i) {
    // The lanes get unequal lengths: an argument of 16 gives texts of 16, 17, 18, 19 and 20 bytes.
    texts[i] = Input(size + static_cast<size_t>(i));
    begins[i] = reinterpret_cast<const uint8_t*>(texts[i].data());
    sizes[i] = texts[i].size();
  }
  um::MD5::State digests[5];
  for (auto _ : state) {
    um::MD5Lanes::Digest(begins, sizes, 5, digests);
    benchmark::DoNotOptimize(digests);
  }
  // The five lengths add up to 5 * size + (0+1+2+3+4), which is 5 * (size + 2). For 16 that is 90
  // bytes per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 5 * (size + 2)));
  state.SetLabel(um::MD5Lanes::PathName());
}

// The longest lane is 48 + 4 = 52 bytes, so each input still fits one 64-byte MD5 block with its
// padding.
BENCHMARK(BM_LibraryMD5Lanes)->Arg(16)->Arg(32)->Arg(48);
// MD5 adds at least 9 bytes of padding and length, so 55 is the largest input that takes one
// block. 64 and 100 take two blocks, and 128 takes three.
BENCHMARK(BM_LibraryMD5)->Arg(16)->Arg(32)->Arg(55)->Arg(64)->Arg(100)->Arg(128);
BENCHMARK(BM_OpenSSLMD5)->Arg(16)->Arg(32)->Arg(55)->Arg(64)->Arg(100)->Arg(128);
BENCHMARK(BM_OpenSSLEVP)->Arg(16)->Arg(32)->Arg(55)->Arg(64)->Arg(100)->Arg(128);
BENCHMARK(BM_LibraryURLKey)->Arg(16)->Arg(64)->Arg(128);

}  // namespace
