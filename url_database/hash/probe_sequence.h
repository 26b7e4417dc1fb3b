// The slices of a canonical URL text that are looked up in a URL-hash set,
// in probe order: the whole lookup text, the text up to its last directory,
// the host, then up to nine parent domains, shortest first. At most 12 slices.
//
// ForEachProbeSlice calls probe(begin, end) for each slice and stops at the
// first call that returns true; it returns whether one did. Empty slices are
// passed on too (the probe decides; a URL-hash probe skips them).
//
// Thread safety: reads only the text.

#ifndef RZK_URL_DATABASE_HASH_PROBE_SEQUENCE_H_
#define RZK_URL_DATABASE_HASH_PROBE_SEQUENCE_H_

#include <cstdint>
#include <cstring>

#include "url_database/url/canonical_url.h"

namespace um {

// At most this many parent domains are probed.
constexpr int kMaxParentDomainProbes = 9;

template <class Probe>
bool ForEachProbeSlice(const CanonicalURL& url, Probe&& probe) {
  const uint32_t h = url.hostOffset;
  const uint32_t he = url.hostEnd;
  const uint32_t ke = url.keyEnd;
  if (h >= ke) return false;
  const char* text = url.text.data();

  if (probe(text + h, text + ke)) return true;

  // The last directory before the query: a decoded '?' ends the scan too.
  const void* question = std::memchr(text + h, '?', ke - h);
  const uint32_t queryAt =
      question == nullptr ? ke : static_cast<uint32_t>(static_cast<const char*>(question) - text);
  for (uint32_t s = queryAt; s > h;) {
    --s;
    if (text[s] == '/') {
      if (s + 1 != ke && s != he && probe(text + h, text + s)) return true;
      break;
    }
  }

  if (probe(text + h, text + he)) return true;
  if (he <= h) return false;

  // Parent domains: the dot before the top-level label is skipped, the byte
  // at h is never looked at.
  int dots = 0;
  for (uint32_t i = he - 1; i > h; --i) {
    if (text[i] != '.') continue;
    ++dots;
    if (dots == 1) continue;
    if (probe(text + i + 1, text + he)) return true;
    if (dots == kMaxParentDomainProbes + 1) break;
  }
  return false;
}

}  // namespace um

#endif  // RZK_URL_DATABASE_HASH_PROBE_SEQUENCE_H_