// The searches through the bucket index answer what std::lower_bound over
// the whole array answers: the range of the sought key's bucket with the
// interpolating search inside it, and the exact lookup by fingerprint (as
// the hash walk runs it), on evenly spread keys and on crafted ones that fill
// one bucket, leave most empty or sit on bucket edges.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/support/dozo/recording_url_masks.h"
#include "url_database/db/database.h"
#include "url_database/hash/key_bucket_index.h"
#include "url_database/hash/key_find.h"
#include "url_database/hash/key_search.h"
#include "url_database/hash/url_hash_set.h"

namespace {

using um::db::KeyBucketIndex;
using um::db::KeyQuery;
using um::db::KeyRange;

size_t PlainLowerBound(const std::vector<uint64_t>& keys, uint64_t key) {
  return static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
}

size_t PlainFind(const std::vector<uint64_t>& keys, uint64_t key) {
  const size_t at = PlainLowerBound(keys, key);
  return at < keys.size() && keys[at] == key ? at : um::db::kKeyNotFound;
}

// Every sought key, in batches, by FindKeys through side `side` of the index
// and, every third probe of a batch, without one.
void ExpectFoundAsPlain(const KeyBucketIndex& index, int side, const std::vector<uint64_t>& keys,
                        const std::vector<uint64_t>& sought) {
  for (size_t start = 0; start < sought.size(); start += um::db::kMaxKeyBatch) {
    const size_t n = std::min(um::db::kMaxKeyBatch, sought.size() - start);
    um::db::KeyProbe probes[um::db::kMaxKeyBatch];
    size_t out[um::db::kMaxKeyBatch];
    for (size_t i = 0; i < n; ++i) {
      probes[i] = um::db::KeyProbe{i % 3 == 2 ? nullptr : &index,
                                   side,
                                   keys.data(),
                                   keys.size(),
                                   sought[start + i],
                                   nullptr,
                                   0,
                                   0};
    }
    um::db::FindKeys(probes, n, out);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(PlainFind(keys, sought[start + i]), out[i])
          << "size " << keys.size() << " key " << sought[start + i];
    }
  }
}

// Every sought key's bucket range on side `side` holds its lower bound, and
// the interpolating search inside it finds it, alone and in batches.
void ExpectRangesAsPlain(const KeyBucketIndex& index, int side, const std::vector<uint64_t>& keys,
                         const std::vector<uint64_t>& sought) {
  for (size_t start = 0; start < sought.size(); start += um::db::kMaxKeyBatch) {
    const size_t n = std::min(um::db::kMaxKeyBatch, sought.size() - start);
    KeyQuery queries[um::db::kMaxKeyBatch];
    size_t bases[um::db::kMaxKeyBatch];
    size_t out[um::db::kMaxKeyBatch];
    for (size_t i = 0; i < n; ++i) {
      const KeyRange range = index.RangeOf(side, sought[start + i], keys.size());
      ASSERT_LE(range.first, range.last);
      ASSERT_LE(range.last, keys.size());
      // The keys of the range lie in its value range.
      if (range.last > range.first) {
        ASSERT_GE(keys[range.first], range.low);
        ASSERT_LE(keys[range.last - 1], range.high);
      }
      bases[i] = range.first;
      queries[i] = KeyQuery{keys.data() + range.first, range.last - range.first, sought[start + i],
                            range.low, range.high};
    }
    um::db::LowerBoundKeys(queries, n, out);
    for (size_t i = 0; i < n; ++i) {
      const uint64_t key = sought[start + i];
      const size_t expected = PlainLowerBound(keys, key);
      ASSERT_EQ(expected, bases[i] + out[i]) << "size " << keys.size() << " key " << key;
      ASSERT_EQ(expected, bases[i] + um::db::LowerBoundKey(queries[i].keys, queries[i].count, key))
          << "size " << keys.size() << " key " << key;
    }
  }
}

// Every sought key, alone and in batches, through an index of keys alone and
// through indexes shared with `other`, keys on either side.
void ExpectIndexedMatchesPlain(const std::vector<uint64_t>& keys,
                               const std::vector<uint64_t>& sought,
                               const std::vector<uint64_t>& other) {
  for (int layout = 0; layout < 3; ++layout) {
    SCOPED_TRACE(layout);
    KeyBucketIndex index;
    int side = 0;
    if (layout == 0) {
      index.Build(keys.data(), keys.size());
    } else if (layout == 1) {
      index.Build(keys.data(), keys.size(), other.data(), other.size());
    } else {
      index.Build(other.data(), other.size(), keys.data(), keys.size());
      side = 1;
    }
    const size_t total = keys.size() + (layout == 0 ? 0 : other.size());
    EXPECT_EQ(index.lineCount(), KeyBucketIndex::LinesFor(total));
    ExpectFoundAsPlain(index, side, keys, sought);
    ExpectRangesAsPlain(index, side, keys, sought);
  }
}

// The keys themselves, their neighbours, both ends of the range, the edges
// of the buckets and random keys.
std::vector<uint64_t> SoughtAround(const std::vector<uint64_t>& keys, std::mt19937_64& random) {
  std::vector<uint64_t> sought = {0, 1, ~uint64_t{0}, ~uint64_t{0} - 1};
  for (size_t i = 0; i < keys.size(); i += 1 + keys.size() / 2000) {
    sought.push_back(keys[i]);
    sought.push_back(keys[i] - 1);
    sought.push_back(keys[i] + 1);
  }
  const size_t buckets = KeyBucketIndex::LinesFor(keys.size());
  for (size_t b = 0; b < buckets; b += 1 + buckets / 500) {
    const uint64_t edge = KeyBucketIndex::LowestKeyOf(b, buckets);
    sought.push_back(edge);
    sought.push_back(edge - 1);
  }
  for (int i = 0; i < 2000; ++i) sought.push_back(random());
  return sought;
}

std::vector<uint64_t> Sorted(std::vector<uint64_t> keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Keys for the other side of a shared index: every other one beside a key
// of `keys` (in its bucket, with its fingerprint), the rest random.
std::vector<uint64_t> Companion(const std::vector<uint64_t>& keys, std::mt19937_64& random) {
  std::vector<uint64_t> other(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) other[i] = i % 2 ? keys[i] ^ 0x10000 : random();
  return Sorted(other);
}

TEST(UrlKeyBucketIndex, MatchesLowerBound) {
  std::mt19937_64 random(16);
  for (size_t size : {0, 1, 2, 255, 256, 257, 1000, 4096, 100000, 300000}) {
    SCOPED_TRACE(size);
    std::vector<uint64_t> even(size);
    for (auto& k : even) k = random();
    even = Sorted(even);
    ExpectIndexedMatchesPlain(even, SoughtAround(even, random), Companion(even, random));

    // One bucket holds every key: the top 24 bits are all equal.
    std::vector<uint64_t> oneBucket(size);
    for (auto& k : oneBucket) k = 0xABCDEF0000000000ull | (random() >> 24);
    oneBucket = Sorted(oneBucket);
    ExpectIndexedMatchesPlain(oneBucket, SoughtAround(oneBucket, random),
                              Companion(oneBucket, random));

    // The ends of the range, repeated, with a few keys between: nearly
    // every bucket is empty.
    std::vector<uint64_t> ends(size);
    for (size_t i = 0; i < size; ++i) {
      ends[i] = i % 3 == 0 ? 0 : i % 3 == 1 ? ~uint64_t{0} : random() >> (random() % 64);
    }
    ends = Sorted(ends);
    ExpectIndexedMatchesPlain(ends, SoughtAround(ends, random), Companion(ends, random));

    // Keys on the edges of the buckets and just below them, and duplicates.
    const size_t buckets = std::max<size_t>(KeyBucketIndex::LinesFor(size), 2);
    std::vector<uint64_t> edges(size);
    for (size_t i = 0; i < size; ++i) {
      const uint64_t edge = KeyBucketIndex::LowestKeyOf(random() % buckets, buckets);
      edges[i] = i % 2 == 0 ? edge : edge - 1;
    }
    edges = Sorted(edges);
    ExpectIndexedMatchesPlain(edges, SoughtAround(edges, random), Companion(edges, random));

    std::vector<uint64_t> same(size, 0x8000000000000000ull);
    ExpectIndexedMatchesPlain(same, SoughtAround(same, random), Companion(same, random));

    // Buckets that just fill their line and just overflow it (one holding
    // more than a line's count can say is the one-bucket family above), and
    // keys of one bucket sharing a fingerprint (the same low 16 bits),
    // duplicates among them.
    for (const size_t run :
         {um::db::KeyLine::kPrintsPerLine, um::db::KeyLine::kPrintsPerLine + 1}) {
      std::vector<uint64_t> full(size);
      for (size_t i = 0; i < size; ++i) {
        full[i] = i < run ? 0x4000000000000000ull | (random() >> 20) : random();
      }
      full = Sorted(full);
      ExpectIndexedMatchesPlain(full, SoughtAround(full, random), Companion(full, random));
    }
    std::vector<uint64_t> twins(size);
    for (size_t i = 0; i < size; ++i) {
      twins[i] = (random() & 0xFFFFFF0000000000ull) | ((random() & 0xF) << 16) | 0xBEEF;
    }
    twins = Sorted(twins);
    ExpectIndexedMatchesPlain(twins, SoughtAround(twins, random), Companion(twins, random));
  }
}

// Keys loaded after the index was built are searched whole, not through a
// table that no longer describes them.
TEST(UrlKeyBucketIndex, OtherCountSearchesWholeArray) {
  std::vector<uint64_t> keys(1000);
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = i << 50;
  KeyBucketIndex index;
  index.Build(keys.data(), keys.size());
  ASSERT_GT(index.lineCount(), 0u);
  const KeyRange range = index.RangeOf(0, keys[500], keys.size() + 1);
  EXPECT_EQ(range.first, 0u);
  EXPECT_EQ(range.last, keys.size() + 1);
  // ... as FindKeys does: a key loaded since is found.
  std::vector<uint64_t> grown = keys;
  grown.push_back(~uint64_t{0});
  um::db::KeyProbe probe{&index, 0, grown.data(), grown.size(), grown.back(), nullptr, 0, 0};
  size_t position;
  um::db::FindKeys(&probe, 1, &position);
  EXPECT_EQ(position, keys.size());

  // A rebuild over fewer keys drops the old table.
  index.Build(keys.data(), 10);
  EXPECT_EQ(index.lineCount(), 0u);
  EXPECT_EQ(index.memoryBytes(), 0u);
}

// The index takes a line a kKeysPerLine keys (about 60% of the keys'
// memory) plus its end line, and too few keys get none.
TEST(UrlKeyBucketIndex, IndexSize) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{255}})
    EXPECT_EQ(KeyBucketIndex::LinesFor(count), 0u) << count;
  for (size_t count : {size_t{256}, size_t{1000}, size_t{1} << 20, size_t{2000000}, size_t{1} << 30,
                       size_t{UINT32_MAX}}) {
    const size_t lines = KeyBucketIndex::LinesFor(count);
    SCOPED_TRACE(count);
    EXPECT_GE(lines * KeyBucketIndex::kKeysPerLine, count);
    EXPECT_LT((lines - 1) * KeyBucketIndex::kKeysPerLine, count);
  }
  // Bucket edges: the lowest key of a bucket is in it, the one below it in
  // the bucket before.
  for (const size_t lines : {size_t{1}, size_t{3}, size_t{16}, size_t{1000003}, size_t{1} << 28}) {
    for (const size_t b : {size_t{1}, lines / 2, lines - 1}) {
      if (b == 0 || b >= lines) continue;
      const uint64_t low = KeyBucketIndex::LowestKeyOf(b, lines);
      EXPECT_EQ(KeyBucketIndex::BucketOf(low, lines), b) << lines << " " << b;
      EXPECT_EQ(KeyBucketIndex::BucketOf(low - 1, lines), b - 1) << lines << " " << b;
    }
    EXPECT_EQ(KeyBucketIndex::LowestKeyOf(0, lines), 0u);
    EXPECT_EQ(KeyBucketIndex::BucketOf(UINT64_MAX, lines), lines - 1);
  }
}

size_t SetOf(uint64_t key) { return (key >> 7) % 5; }

// Sets committed from images large enough for a table: every key of two
// images is found at its own position with its own set, and the keys next to
// them are not.
TEST(UrlKeyBucketIndex, CommittedSetsAreSearchedThroughTheirIndex) {
  um::db::Database database(false);
  rzk::test::AttachRecordingEngines(database);
  std::mt19937_64 random(7);
  std::vector<uint64_t> black;
  std::vector<uint64_t> white;
  for (int image = 0; image < 2; ++image) {
    rzk::test::ImageWriter writer;
    std::vector<uint16_t> links;
    for (uint8_t s = 0; s < 5; ++s)
      links.push_back(writer.AddSet({{static_cast<uint8_t>(s + 1), 50}}));
    for (int i = 0; i < 1500; ++i) {
      // Multiples of 5 (so their neighbours are never keys), among them 0
      // and UINT64_MAX; the set follows from the key.
      uint64_t key = i > 0 ? random() / 5 * 5 : image == 0 ? 0 : ~uint64_t{0};
      writer.AddBlackKey(key, links[SetOf(key)]);
      black.push_back(key);
    }
    for (int i = 0; i < 300; ++i) {
      white.push_back(random());
      writer.AddWhiteKey(white.back());
    }
    ASSERT_EQ(um::db::LoadResult::Ok, database.Load(rzk::test::MakeFile(writer.Build()), 1));
  }
  ASSERT_EQ(um::db::LoadResult::Ok, database.Commit());

  const um::db::URLHashSet& blackSet = database.blackHashes();
  ASSERT_EQ(blackSet.keys.size(), black.size());
  // One index over both sets, white on side 0.
  EXPECT_EQ(&blackSet.bucketIndex(), &database.whiteHashes().bucketIndex());
  EXPECT_EQ(blackSet.indexSide(), 1);
  EXPECT_EQ(database.whiteHashes().indexSide(), 0);
  EXPECT_EQ(blackSet.bucketIndex().lineCount(),
            KeyBucketIndex::LinesFor(black.size() + white.size()));
  ASSERT_GT(blackSet.bucketIndex().lineCount(), 0u);
  for (const uint64_t key : black) {
    const size_t position = blackSet.Find(key);
    ASSERT_NE(position, um::db::URLHashSet::npos) << key;
    EXPECT_EQ(blackSet.keys[position], key);
    std::vector<um::easy::URLMatch> matches;
    const std::string text = "k";
    blackSet.AppendMatches(position, text.data(), text.data() + text.size(),
                           database.categoryWeightSets(), matches);
    ASSERT_EQ(matches.size(), 1u) << key;
    EXPECT_EQ(matches[0].category, SetOf(key) + 1) << key;
    for (const uint64_t near : {key + 1, key - 1}) {
      if (near % 5 != 0) {
        EXPECT_EQ(blackSet.Find(near), um::db::URLHashSet::npos) << near;
      }
    }
  }
  const um::db::URLHashSet& whiteSet = database.whiteHashes();
  EXPECT_GT(whiteSet.bucketIndex().lineCount(), 0u);
  for (const uint64_t key : white) EXPECT_NE(whiteSet.Find(key), um::db::URLHashSet::npos) << key;
}

}  // namespace
