/*
 * Appends the raw keys of each hash section to one unsorted array, while the set indexes of black
 * keys gather in a store in the same order. Commit sorts keys and indexes together and packs the
 * indexes by position. Find then turns a key into a position, and AppendMatches turns that
 * position into the category pairs of its set. Probe indexes are built over the sorted keys, so
 * ShareIndex must follow the Commit of both sets.
 */
#include "url_database/hash/url_hash_set.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "url_database/category/category_link_view.h"
#include "url_database/category/category_weight_sets.h"
#include "url_database/category/set_index_store.h"
#include "url_database/errors.h"
#include "url_database/hash/key_find.h"
#include "url_database/load/file_reader.h"
#include "url_database/load/section.h"

namespace um {
namespace db {

static_assert(std::endian::native == std::endian::little, "keys are read as stored, little-endian");

size_t URLHashSet::ReadKeys(const Section& section, ReadableFileI& file) {
  // A section of 20 bytes gives 20 / 8 = 2 keys.
  const size_t count = section.size / 8;
  const size_t before = keys.size();
  keys.resize(before + count);
  try {
    // Only whole keys are read; bytes past the last one are ignored.
    ReadExactly(file, section.offset, keys.data() + before, uint64_t{count} * 8);
  } catch (...) {
    keys.resize(before);
    throw;
  }
  return before;
}

void URLHashSet::LoadKeysWithLinks(const Section& section,
                                   const boost::shared_ptr<ReadableFileI>& file,
                                   SetIndexStore& store, const CategoryLinkView& links) {
  const size_t count = section.size / 8;
  if (count == 0) return;
  const size_t before = ReadKeys(section, *file);
  try {
    store.Append(count, links);
  } catch (...) {
    // The keys are already in: left without their indexes, they would shift the pairing of every
    // later section.
    keys.resize(before);
    throw;
  }
}

void URLHashSet::LoadKeys(const Section& section, const boost::shared_ptr<ReadableFileI>& file) {
  if (section.size / 8 == 0) return;
  ReadKeys(section, *file);
}

void URLHashSet::Commit(SetIndexStore& store, bool ownIndex) {
  // Without a block the store is one run of a single value, so the keys can be sorted alone.
  if (!store.chain.HasBlock()) {
    std::sort(keys.begin(), keys.end());
    indexes_.AssignConstant(store.runCount, store.runValue);
    store.Reset();
    if (ownIndex) BuildOwnIndex();
    return;
  }
  // The store holds one value per key, in key order.
  std::vector<std::pair<uint64_t, uint32_t>> entries;
  entries.reserve(keys.size());
  size_t i = 0;
  store.chain.Drain([&](const uint8_t* element) {
    uint32_t value;
    std::memcpy(&value, element, sizeof value);
    if (i < keys.size()) entries.emplace_back(keys[i], value);
    ++i;
  });
  // Read before Reset empties the store.
  const uint32_t max = store.max;
  store.Reset();
  std::sort(entries.begin(), entries.end(),
            [](const std::pair<uint64_t, uint32_t>& a, const std::pair<uint64_t, uint32_t>& b) {
              return a.first < b.first;
            });
  // Keys that got no value from the store are cut off here.
  keys.resize(entries.size());
  indexes_.Assign(static_cast<uint32_t>(entries.size()), max);
  for (size_t k = 0; k < entries.size(); ++k) {
    keys[k] = entries[k].first;
    indexes_.Put(k, entries[k].second);
  }
  if (ownIndex) BuildOwnIndex();
}

void URLHashSet::BuildOwnIndex() {
  auto index = std::make_shared<KeyBucketIndex>();
  index->Build(keys.data(), keys.size());
  bucketIndex_ = std::move(index);
  // A set that was side 1 of a shared index is side 0 of its own.
  indexSide_ = 0;
}

void URLHashSet::ShareIndex(URLHashSet& white, URLHashSet& black) {
  // The sets' own indexes go first: the shared one takes their place.
  white.bucketIndex_ = std::make_shared<KeyBucketIndex>();
  black.bucketIndex_ = white.bucketIndex_;
  auto index = std::make_shared<KeyBucketIndex>();
  index->Build(white.keys.data(), white.keys.size(), black.keys.data(), black.keys.size());
  const size_t total = white.keys.size() + black.keys.size();
  // No lines although LinesFor asks for some means that Build got no memory; when it asks for
  // none, the empty index is shared as it is.
  if (index->lineCount() == 0 && KeyBucketIndex::LinesFor(total) != 0) {
    white.BuildOwnIndex();
    black.BuildOwnIndex();
    return;
  }
  white.bucketIndex_ = index;
  white.indexSide_ = 0;
  black.bucketIndex_ = std::move(index);
  black.indexSide_ = 1;
}

size_t URLHashSet::Find(uint64_t key) const {
  const KeyProbe probe{
      bucketIndex_.get(), indexSide_, keys.data(), keys.size(), key, nullptr, 0, 0};
  size_t position;
  FindKeys(&probe, 1, &position);
  return position;
}

void URLHashSet::AppendMatches(size_t position, const char* begin, const char* end,
                               const CategoryWeightSets& sets,
                               std::vector<easy::URLMatch>& matches) const {
  // npos is the largest size_t, so a failed Find ends here too.
  if (position >= indexes_.count()) return;
  const auto pairs = sets.PairsOf(indexes_.Get(position));
  // One growth for all the pairs, still geometric over many appends.
  if (matches.capacity() - matches.size() < pairs.size()) {
    // With size 3, capacity 4 and 2 pairs, this reserves max(5, 8) = 8.
    matches.reserve(std::max(matches.size() + pairs.size(), 2 * matches.capacity()));
  }
  for (const CategoryWeightPair& pair : pairs) {
    matches.push_back(easy::URLMatch{pair.category, pair.weight, std::string(begin, end)});
  }
}

}  // namespace db
}  // namespace um
