// The lookup context of one URL checker: runs the probe sequence of a
// canonical URL text against a URL-hash set and appends the matches of the
// first slice whose key is found.
//
// The recording walk keeps every key it computes (with its slice) so that
// the black lookup replays the same keys without hashing again. Recorded
// slices point into the canonical text they came from: the owner clears the
// probe list before that text changes or goes away.
//
// Thread safety: one context per checker, used by one thread at a time; the
// hash sets and the category-weight sets are only read, and must outlive it.

#ifndef RZK_URL_DATABASE_HASH_URL_HASH_WALK_H_
#define RZK_URL_DATABASE_HASH_URL_HASH_WALK_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "url_database/url/canonical_url.h"
#include "url_database/url/md5.h"
#include "url_database/url_match.h"

namespace um {
namespace db {

class CategoryWeightSets;
class URLHashSet;

// One recorded lookup: the key and the slice it was computed from.
struct URLHashProbe {
  uint64_t key;
  const char* begin;
  const char* end;
};

class URLHashWalk {
 public:
  // The probes of one URL text fit in place (a text has at most 12 slices):
  // a checker made for a single check allocates no probe list.
  static constexpr size_t kInlineProbes = 12;
  using ProbeList = boost::container::small_vector<URLHashProbe, kInlineProbes>;

  // Walks the white and black URL-hash sets, whose matches take their pairs
  // from `weights`. Starts on the white set with an empty probe list.
  URLHashWalk(const URLHashSet& white, const URLHashSet& black, const CategoryWeightSets& weights);

  const URLHashSet& white() const { return *white_; }
  const URLHashSet& black() const { return *black_; }

  void SetCurrentSet(const URLHashSet& set) { current_ = &set; }
  const URLHashSet& currentSet() const { return *current_; }

  // The probe sequence against the current set, recording every non-empty
  // slice probed (also when the set is empty). True at the first key found.
  bool WalkAndRecord(const CanonicalURL& url, std::vector<easy::URLMatch>& matches);

  // The probe sequence against set, recording nothing; false at once for an
  // empty set.
  bool Walk(const URLHashSet& set, const CanonicalURL& url, std::vector<easy::URLMatch>& matches);

  // Searches the current set for the recorded keys in order; at the first
  // key found appends that probe's matches and answers true.
  bool Replay(std::vector<easy::URLMatch>& matches);

  // Names the set that a later Replay will search (or none). WalkAndRecord
  // then searches it together with the current set, so the replay reads
  // positions already found instead of waiting on memory a second time. The
  // answers are the same either way.
  void SetReplaySet(const URLHashSet* set) { replaySet_ = set; }

  void ClearProbes() {
    probes_.clear();
    replayPositions_.clear();
  }
  const ProbeList& probes() const { return probes_; }

 private:
  MD5::State md5_;
  ProbeList probes_;
  const URLHashSet* white_;
  const URLHashSet* black_;
  const CategoryWeightSets* weights_;
  const URLHashSet* current_;
  const URLHashSet* replaySet_ = nullptr;
  // Where each recorded key stands in replayPositionsSet_ (npos: not there),
  // when WalkAndRecord searched it.
  boost::container::small_vector<size_t, kInlineProbes> replayPositions_;
  const URLHashSet* replayPositionsSet_ = nullptr;
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_HASH_URL_HASH_WALK_H_