#include "url_database/hash/url_hash_walk.h"

#include <algorithm>
#include <cstring>

#include "url_database/category/category_weight_sets.h"
#include "url_database/hash/key_find.h"
#include "url_database/hash/probe_sequence.h"
#include "url_database/hash/url_hash_set.h"
#include "url_database/hash/url_key.h"
#include "url_database/url/md5_lanes.h"

namespace um {
namespace db {
namespace {

// A lookup of key in set; the set index of a found key is read when its
// matches are appended, so it is requested with the key.
KeyProbe ProbeOf(const URLHashSet& set, uint64_t key) {
  const PackedSetIndexes& indexes = set.indexes();
  return KeyProbe{&set.bucketIndex(),
                  set.indexSide(),
                  set.keys.data(),
                  set.keys.size(),
                  key,
                  indexes.width() != 0 ? indexes.words().data() : nullptr,
                  indexes.count(),
                  indexes.width()};
}

static_assert(kKeyNotFound == URLHashSet::npos, "a missing key's position is npos");

// The non-empty probe slices of one text with their keys, and where each key
// would stand in a set. A text has at most 12 slices.
struct SliceBatch {
  static constexpr size_t kMax = URLHashWalk::kInlineProbes;
  static_assert(2 * kMax <= kMaxKeyBatch, "one batched search per text and two sets");

  size_t size = 0;
  const char* begin[kMax];
  const char* end[kMax];
  uint64_t key[kMax];
  size_t position[kMax];

  void Collect(const CanonicalURL& url, MD5::State& md5) {
    size = 0;
    ForEachProbeSlice(url, [&](const char* b, const char* e) {
      if (b == e || size == kMax) return false;
      begin[size] = b;
      end[size] = e;
      ++size;
      return false;
    });
    // Hashed in lanes, several slices at a time.
    for (size_t first = 0; first < size; first += MD5Lanes::kLanes) {
      const size_t n = std::min(MD5Lanes::kLanes, size - first);
      const uint8_t* begins[MD5Lanes::kLanes];
      size_t sizes[MD5Lanes::kLanes];
      MD5::State digests[MD5Lanes::kLanes];
      for (size_t i = 0; i < n; ++i) {
        begins[i] = reinterpret_cast<const uint8_t*>(begin[first + i]);
        sizes[i] = static_cast<size_t>(end[first + i] - begin[first + i]);
      }
      MD5Lanes::Digest(begins, sizes, n, digests);
      for (size_t i = 0; i < n; ++i) key[first + i] = URLKey::Fold(digests[i]);
      // The context's state holds the last digest, as after a plain walk.
      std::memcpy(md5, digests[n - 1], sizeof(MD5::State));
    }
  }

  // Searches every key at once: their cache misses overlap. With `also`,
  // the same keys are searched in that set too, in the same rounds.
  void Search(const URLHashSet* set, const URLHashSet* also, size_t* alsoPosition) {
    KeyProbe probes[2 * kMax];
    size_t answers[2 * kMax];
    size_t n = 0;
    for (const URLHashSet* target : {set, also}) {
      if (target == nullptr) continue;
      for (size_t i = 0; i < size; ++i, ++n) probes[n] = ProbeOf(*target, key[i]);
    }
    FindKeys(probes, n, answers);
    n = 0;
    if (set != nullptr) {
      for (size_t i = 0; i < size; ++i, ++n) position[i] = answers[n];
    }
    if (also != nullptr) {
      for (size_t i = 0; i < size; ++i, ++n) alsoPosition[i] = answers[n];
    }
  }

  // After Search over that set: whether key i was found (at position[i]).
  bool Found(size_t i) const { return position[i] != URLHashSet::npos; }
};

}  // namespace

URLHashWalk::URLHashWalk(const URLHashSet& white, const URLHashSet& black,
                         const CategoryWeightSets& weights)
    : white_(&white), black_(&black), weights_(&weights), current_(&white) {
  MD5::Reset(md5_);
}

// The probe sequence stops at its first found slice. All keys of a text are
// computed and searched together before the first found one is taken: the
// answer and the recorded probes are those of probing one slice after the
// other, but the searches of a large set no longer wait for each other.
bool URLHashWalk::WalkAndRecord(const CanonicalURL& url, std::vector<easy::URLMatch>& matches) {
  const URLHashSet& set = *current_;
  SliceBatch batch;
  batch.Collect(url, md5_);
  const bool searchable = !set.empty();
  const URLHashSet* replay = replaySet_ != nullptr && !replaySet_->empty() ? replaySet_ : nullptr;
  size_t replayPosition[SliceBatch::kMax];
  batch.Search(searchable ? &set : nullptr, replay, replayPosition);
  // Positions for the replay are kept only while they cover every probe.
  const bool keepPositions = replay != nullptr && replayPositions_.size() == probes_.size() &&
                             (probes_.empty() || replayPositionsSet_ == replay);
  if (!keepPositions) replayPositions_.clear();
  replayPositionsSet_ = replay;
  probes_.reserve(probes_.size() + batch.size);
  if (keepPositions) replayPositions_.reserve(probes_.size() + batch.size);
  for (size_t i = 0; i < batch.size; ++i) {
    // Field by field: a whole-record copy through the stack would wait on
    // its own stores.
    URLHashProbe& probe = probes_.emplace_back();
    probe.key = batch.key[i];
    probe.begin = batch.begin[i];
    probe.end = batch.end[i];
    if (keepPositions) replayPositions_.push_back(replayPosition[i]);
    if (searchable && batch.Found(i)) {
      set.AppendMatches(batch.position[i], batch.begin[i], batch.end[i], *weights_, matches);
      return true;
    }
  }
  return false;
}

bool URLHashWalk::Walk(const URLHashSet& set, const CanonicalURL& url,
                       std::vector<easy::URLMatch>& matches) {
  if (set.empty()) return false;
  SliceBatch batch;
  batch.Collect(url, md5_);
  batch.Search(&set, nullptr, nullptr);
  for (size_t i = 0; i < batch.size; ++i) {
    if (batch.Found(i)) {
      set.AppendMatches(batch.position[i], batch.begin[i], batch.end[i], *weights_, matches);
      return true;
    }
  }
  return false;
}

bool URLHashWalk::Replay(std::vector<easy::URLMatch>& matches) {
  const URLHashSet& set = *current_;
  if (set.empty()) return false;
  if (replayPositionsSet_ == &set && replayPositions_.size() == probes_.size()) {
    for (size_t i = 0; i < probes_.size(); ++i) {
      const size_t position = replayPositions_[i];
      if (position < set.keys.size() && set.keys[position] == probes_[i].key) {
        set.AppendMatches(position, probes_[i].begin, probes_[i].end, *weights_, matches);
        return true;
      }
    }
    return false;
  }
  KeyProbe probes[kMaxKeyBatch];
  size_t positions[kMaxKeyBatch];
  for (size_t start = 0; start < probes_.size(); start += kMaxKeyBatch) {
    const size_t n = std::min(kMaxKeyBatch, probes_.size() - start);
    for (size_t i = 0; i < n; ++i) probes[i] = ProbeOf(set, probes_[start + i].key);
    FindKeys(probes, n, positions);
    for (size_t i = 0; i < n; ++i) {
      const size_t position = positions[i];
      if (position != URLHashSet::npos) {
        const URLHashProbe& probe = probes_[start + i];
        set.AppendMatches(position, probe.begin, probe.end, *weights_, matches);
        return true;
      }
    }
  }
  return false;
}

}  // namespace db
}  // namespace um
