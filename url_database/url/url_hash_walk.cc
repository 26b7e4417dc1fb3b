#include "url_database/url/url_hash_walk.h"

#include "url_database/database.h"
#include "url_database/url/probe_sequence.h"
#include "url_database/url/url_key.h"
#include "url_database/url_hash_set.h"

namespace um {
namespace db {

URLHashWalk::URLHashWalk(const Database& database)
    : current_(&database.whiteHashes()), database_(&database) {
  MD5::Reset(md5_);
}

bool URLHashWalk::Probe(const URLHashSet& set, uint64_t key, const char* begin, const char* end,
                        std::vector<easy::URLMatch>& matches) const {
  const size_t position = set.Find(key);
  if (position == URLHashSet::npos) return false;
  set.AppendMatches(position, begin, end, database_->categoryWeightSets(), matches);
  return true;
}

bool URLHashWalk::WalkAndRecord(const CanonicalURL& url, std::vector<easy::URLMatch>& matches) {
  const URLHashSet& set = *current_;
  return ForEachProbeSlice(url, [&](const char* begin, const char* end) {
    if (begin == end) return false;
    const uint64_t key = URLKey::Compute(md5_, begin, end);
    probes_.push_back(URLHashProbe{key, begin, end});
    return Probe(set, key, begin, end, matches);
  });
}

bool URLHashWalk::Walk(const URLHashSet& set, const CanonicalURL& url,
                       std::vector<easy::URLMatch>& matches) {
  if (set.empty()) return false;
  return ForEachProbeSlice(url, [&](const char* begin, const char* end) {
    if (begin == end) return false;
    return Probe(set, URLKey::Compute(md5_, begin, end), begin, end, matches);
  });
}

bool URLHashWalk::Replay(std::vector<easy::URLMatch>& matches) {
  const URLHashSet& set = *current_;
  if (set.empty()) return false;
  for (const URLHashProbe& probe : probes_) {
    if (Probe(set, probe.key, probe.begin, probe.end, matches)) return true;
  }
  return false;
}

}  // namespace db
}  // namespace um
