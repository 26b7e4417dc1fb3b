// A URL-hash set: the 64-bit keys of URL-text slices loaded from every
// image's black or white URL-hash section, sorted at commit together with
// the unique-set index of each black key, then searched through a probe
// index of bucket table and fingerprints (built at commit, see
// key_bucket_index.h and key_find.h).
//
// A hash section is size / 8 little-endian u64 keys; any remainder is
// ignored. Black key k of an image takes the set of that image's black-hash
// link k. Loading keeps keys and indexes in step: a section is added whole
// or not at all.
//
// Loading and commit run on one thread; afterwards the set is only read, by
// any number of checkers at once.

#ifndef RZK_URL_DATABASE_HASH_URL_HASH_SET_H_
#define RZK_URL_DATABASE_HASH_URL_HASH_SET_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "url_database/category/packed_set_indexes.h"
#include "url_database/hash/key_bucket_index.h"
#include "url_database/load/huge_page_allocator.h"
#include "url_database/readable_file.h"
#include "url_database/url_match.h"

namespace um {
namespace db {

class CategoryLinkView;
class CategoryWeightSets;
class SetIndexStore;
struct Section;

class URLHashSet {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  URLHashSet() = default;
  URLHashSet(const URLHashSet&) = delete;
  URLHashSet& operator=(const URLHashSet&) = delete;

  // Black section: the keys and, in `store`, the sets named by the first
  // count links of `links`. Throws intl::FileIOError, std::bad_alloc.
  void LoadKeysWithLinks(const Section& section, const boost::shared_ptr<ReadableFileI>& file,
                         SetIndexStore& store, const CategoryLinkView& links);
  // White section: keys only.
  void LoadKeys(const Section& section, const boost::shared_ptr<ReadableFileI>& file);

  // Sorts the keys with their indexes, packs the indexes and, with
  // ownIndex, builds the set's own probe index (else it has none until
  // ShareIndex); the store is empty afterwards.
  void Commit(SetIndexStore& store, bool ownIndex = true);

  // After both sets' Commit: one probe index over both (white side 0, black
  // side 1) in place of their own, so that a key's probes of both read one
  // line. Without memory for it each gets its own.
  static void ShareIndex(URLHashSet& white, URLHashSet& black);

  // Position of the first key equal to `key`, or npos.
  size_t Find(uint64_t key) const;

  // Appends one match per pair of the set of the key at `position`, each
  // with the slice [begin, end) as its text; nothing when the key has no
  // index or its index names no set.
  void AppendMatches(size_t position, const char* begin, const char* end,
                     const CategoryWeightSets& sets, std::vector<easy::URLMatch>& matches) const;

  bool empty() const { return keys.empty(); }
  const PackedSetIndexes& indexes() const { return indexes_; }
  // The probe index over the keys (maybe shared with the other set), and
  // the side of it that describes this set's keys.
  const KeyBucketIndex& bucketIndex() const { return *bucketIndex_; }
  int indexSide() const { return indexSide_; }

  // Sorted ascending after commit; the bucket index follows the keys as of
  // the last commit. Large arrays sit on huge pages: a search reads them at
  // random, and a TLB miss would add a page walk to each read.
  using KeyArray = std::vector<uint64_t, HugePageAllocator<uint64_t>>;
  KeyArray keys;

 private:
  // bucketIndex_ := a new index over these keys alone.
  void BuildOwnIndex();
  // Grows the key array by the section's keys; all or nothing.
  size_t ReadKeys(const Section& section, ReadableFileI& file);

  PackedSetIndexes indexes_;
  std::shared_ptr<const KeyBucketIndex> bucketIndex_ = std::make_shared<KeyBucketIndex>();
  int indexSide_ = 0;
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_HASH_URL_HASH_SET_H_