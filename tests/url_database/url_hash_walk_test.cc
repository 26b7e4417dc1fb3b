// The URL-hash walk over sets loaded from an image made by the test writer
// (keys computed with OpenSSL's MD5): which slice is found, with which
// matches, and what the recording walk leaves for the replay.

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
#include "url_database/hash/url_hash_walk.h"
#include "url_database/hash/url_key.h"
#include "url_database/url/canonical_url.h"
#include "url_database/url/parsed_url.h"

namespace {

using um::easy::URLMatch;

// Looks up the slices of a canonical URL in sets of hashed keys and checks both the answer and the
// matches it yields. An image from the writer is loaded and committed into a database, whose white
// and black sets and category sets then feed a walk. Walk searches one named set and keeps no
// record; WalkAndRecord searches the current set and leaves its probes, which Replay runs against
// whichever set is current by then. So the order is load, commit, walk, switch the set, replay.
um::CanonicalURL Canonical(const std::string& text, bool cutQuery) {
  um::StringParsedURL parsed;
  um::StringParsedURL::Parse(parsed, text.begin(), text.end());
  um::CanonicalURL url;
  url.Build(parsed, cutQuery);
  return url;
}

// Flattens matches to text such as "c.d 2/40", slice then category and weight, so a failed
// comparison is readable. The order is kept, which lets the tests check it.
std::vector<std::string> Texts(const std::vector<URLMatch>& matches) {
  std::vector<std::string> texts;
  for (const auto& m : matches) {
    texts.push_back(m.text + " " + std::to_string(m.category) + "/" + std::to_string(m.weight));
  }
  return texts;
}

class UrlHashWalkTest : public ::testing::Test {
 protected:
  // Both steps must succeed before Walk() is called, as the walk is made from the committed sets.
  // The function returns void because ASSERT needs that.
  void Load(const rzk::test::ImageWriter& writer) {
    ASSERT_EQ(um::db::LoadResult::Ok,
              database_.Load(rzk::test::MakeFile(writer.Build()), um::db::LoadURLData));
    ASSERT_EQ(um::db::LoadResult::Ok, database_.Commit());
  }

  um::db::URLHashWalk Walk() const {
    return um::db::URLHashWalk(database_.whiteHashes(), database_.blackHashes(),
                               database_.categoryWeightSets());
  }

  um::db::Database database_{false};
  // Must stay below database_: members are initialized in order of declaration, and this
  // initializer uses the database.
  rzk::test::RecordingEngines engines_ = rzk::test::AttachRecordingEngines(database_);
};

TEST_F(UrlHashWalkTest, FirstFoundSliceReportsItsSetInStoredOrder) {
  rzk::test::ImageWriter writer;
  // Given as 7/50, 2/90, 2/40, the set is reported as 2/40, 2/90, 7/50: the stored order goes by
  // category, then weight, not by this list.
  const uint16_t three = writer.AddSet({{7, 50}, {2, 90}, {2, 40}});
  const uint16_t one = writer.AddSet({{9, 99}});
  writer.AddBlackHash("c.d", three);
  writer.AddBlackHash("b.c.d", one);
  writer.AddBlackHash("a.b.c.d/x", one);
  writer.AddWhiteHash("white.example/ok");
  Load(writer);

  um::db::URLHashWalk walk = Walk();
  // Matching is by whole slices, not by prefix: "white.example/okay" misses although
  // "white.example/ok" is a key, while "white.example/ok/more" finds it as its directory slice.
  // The final '/' of "white.example/ok/" is outside the key, so that URL hits at once.
  const struct {
    const char* url;
    bool black;
    bool found;
    std::vector<std::string> matches;
  } kCases[] = {
      // a.b.c.d/x is probed before c.d (the directory comes before the host).
      {"http://a.b.c.d/x/y", true, true, {"a.b.c.d/x 9/99"}},
      // c.d comes before b.c.d: parent domains run shortest first.
      {"http://A.B.C.D/z", true, true, {"c.d 2/40", "c.d 2/90", "c.d 7/50"}},
      {"http://www.c.d/", true, true, {"c.d 2/40", "c.d 2/90", "c.d 7/50"}},
      {"http://e.f/", true, false, {}},
      {"http://d/", true, false, {}},
      // A white key is found without matches.
      {"http://white.example/ok/", false, true, {}},
      {"http://white.example/okay", false, false, {}},
      {"http://white.example/ok/more", false, true, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    const um::CanonicalURL url = Canonical(c.url, true);
    std::vector<URLMatch> matches;
    const auto& set = c.black ? database_.blackHashes() : database_.whiteHashes();
    EXPECT_EQ(c.found, walk.Walk(set, url, matches));
    EXPECT_EQ(c.matches, Texts(matches));
    // The plain walk must leave no probes behind, or a later replay would run slices it was never
    // meant to see.
    EXPECT_TRUE(walk.probes().empty());
  }
}

TEST_F(UrlHashWalkTest, RecordingWalkThenReplayOnTheBlackSet) {
  rzk::test::ImageWriter writer;
  const uint16_t set = writer.AddSet({{4, 80}});
  writer.AddBlackHash("b.c.d", set);
  writer.AddBlackHash("a.b.c.d/x/y?z", set);
  Load(writer);

  um::db::URLHashWalk walk = Walk();
  // Bit 0 cuts the query and bit 1 names the replay set beforehand, so the values 0 to 3 cover the
  // four combinations.
  for (int variant = 0; variant < 4; ++variant) {
    const bool cutQuery = variant & 1;
    // With the replay set named beforehand the walk searches it early; the
    // replay answers the same.
    const bool early = variant & 2;
    SCOPED_TRACE(std::string(cutQuery ? "query cut" : "query kept") + (early ? ", early" : ""));
    const um::CanonicalURL url = Canonical("http://a.b.c.d/x/y?z", cutQuery);
    std::vector<URLMatch> matches;
    // The walk is shared by the variants, and its probes hold begin and end pointers, not copies.
    // Those of the previous round refer to a URL that is gone by now. For the same reason url has
    // to outlive the replay below.
    walk.ClearProbes();
    walk.SetCurrentSet(database_.whiteHashes());
    walk.SetReplaySet(early ? &database_.blackHashes() : nullptr);
    // The white set is empty, yet every slice is recorded with its key.
    EXPECT_FALSE(walk.WalkAndRecord(url, matches));
    std::vector<std::string> slices;
    for (const auto& probe : walk.probes()) {
      slices.emplace_back(probe.begin, probe.end);
      // The writer's support code computes the expected key from the slice text, so this ties the
      // recorded key to the recorded bytes.
      EXPECT_EQ(rzk::test::KeyOf(slices.back()), probe.key);
    }
    const std::string whole = cutQuery ? "a.b.c.d/x/y" : "a.b.c.d/x/y?z";
    EXPECT_EQ((std::vector<std::string>{whole, "a.b.c.d/x", "a.b.c.d", "c.d", "b.c.d"}), slices);

    // Replay searches the current set, so the switch from white to black has to come first.
    walk.SetCurrentSet(database_.blackHashes());
    EXPECT_TRUE(walk.Replay(matches));
    // With the query kept, the whole text is a black key and the first probe wins. With it cut,
    // that key cannot match, and the replay goes on to the fifth probe, "b.c.d".
    EXPECT_EQ((std::vector<std::string>{(cutQuery ? "b.c.d" : whole) + " 4/80"}), Texts(matches));
  }
}

TEST_F(UrlHashWalkTest, RecordingStopsAtTheFirstFoundKey) {
  rzk::test::ImageWriter writer;
  writer.AddWhiteHash("a.b.c.d");
  Load(writer);

  um::db::URLHashWalk walk = Walk();
  const um::CanonicalURL url = Canonical("http://a.b.c.d/x/y", true);
  std::vector<URLMatch> matches;
  EXPECT_TRUE(walk.WalkAndRecord(url, matches));
  EXPECT_TRUE(matches.empty());
  // The found slice is recorded too, as the third and last; "c.d" and "b.c.d" are not reached. The
  // assertion also guards the index 2 used next.
  ASSERT_EQ(3u, walk.probes().size());
  EXPECT_EQ("a.b.c.d", std::string(walk.probes()[2].begin, walk.probes()[2].end));
  // The black set is empty: nothing to replay against.
  walk.SetCurrentSet(database_.blackHashes());
  EXPECT_FALSE(walk.Replay(matches));
}

TEST_F(UrlHashWalkTest, WalkOnASingleLabelAndAnEmptyText) {
  rzk::test::ImageWriter writer;
  const uint16_t set = writer.AddSet({{1, 1}});
  writer.AddBlackHash("x.y", set);
  Load(writer);
  um::db::URLHashWalk walk = Walk();
  std::vector<URLMatch> matches;
  EXPECT_TRUE(walk.Walk(database_.blackHashes(), Canonical("x.y", true), matches));
  // "x.y" is offered twice, as the whole text and as the host. The walk stops at the first hit, so
  // there is one match, not two.
  EXPECT_EQ(1u, matches.size());
  // An empty text is never probed.
  matches.clear();
  walk.SetCurrentSet(database_.blackHashes());
  EXPECT_FALSE(walk.WalkAndRecord(Canonical("", true), matches));
  EXPECT_TRUE(walk.probes().empty());
}

// Sets large enough for a bucket table, the probed key placed at the edges
// of its bucket or missing between neighbours: the plain walk, the recording
// walk that searches the black set early and the replay answer alike.
TEST(UrlHashWalkEdges, KeysAtBucketEdges) {
  const std::string host = "k.example";
  const uint64_t key = rzk::test::KeyOf(host);
  constexpr size_t kOthers = 3000;
  using um::db::KeyBucketIndex;
  // The black keys and as many white ones share one index.
  const size_t lines = KeyBucketIndex::LinesFor(2 * (kOthers + 2));
  ASSERT_GT(lines, 1u);
  // The cases add from zero to two keys to each side. Equal line counts at both extremes mean that
  // the bucket edges worked out here hold for all of them.
  ASSERT_EQ(lines, KeyBucketIndex::LinesFor(2 * kOthers));
  const size_t bucket = KeyBucketIndex::BucketOf(key, lines);
  const uint64_t bucketLow = KeyBucketIndex::LowestKeyOf(bucket, lines);
  // The last bucket has no successor to take an edge from, so it ends at the largest key.
  const uint64_t bucketHigh =
      bucket + 1 < lines ? KeyBucketIndex::LowestKeyOf(bucket + 1, lines) - 1 : UINT64_MAX;
  enum Place {
    kFirstInBucket,
    kLastInBucket,
    kOnlyInBucket,
    kBetweenNeighbours,
    kAboveBucketKeys,
    kEmptyBucket
  };
  const struct {
    Place place;
    bool found;
  } kCases[] = {{kFirstInBucket, true},      {kLastInBucket, true},     {kOnlyInBucket, true},
                {kBetweenNeighbours, false}, {kAboveBucketKeys, false}, {kEmptyBucket, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.place);
    std::mt19937_64 random(c.place);
    rzk::test::ImageWriter writer;
    const uint16_t set = writer.AddSet({{3, 70}});
    std::vector<uint64_t> keys;
    for (size_t i = 0; i < kOthers; ++i) keys.push_back(random());
    // The bucket's other keys lie only on the side the case asks for.
    for (uint64_t& k : keys) {
      const bool inBucket = k >= bucketLow && k <= bucketHigh;
      if (!inBucket) continue;
      // The comparisons are strict, so a random key equal to the sought one is moved away as well
      // and cannot turn a missing case into a hit.
      const bool keep = (c.place == kFirstInBucket && k > key) ||
                        (c.place == kLastInBucket && k < key) ||
                        (c.place == kAboveBucketKeys && k < key);
      if (!keep) k = ~k;  // moves it to another bucket
    }
    switch (c.place) {
      case kFirstInBucket:
        // At the very top of the bucket key + 1 would belong to the next one, so the key itself is
        // added twice instead. The case below does the same at the bottom with key - 1.
        keys.push_back(key == bucketHigh ? key : key + 1);
        keys.push_back(key);
        break;
      case kLastInBucket:
        keys.push_back(key == bucketLow ? key : key - 1);
        keys.push_back(key);
        break;
      case kOnlyInBucket:
        keys.push_back(key);
        break;
      case kBetweenNeighbours:
        // The nearest possible values on both sides, so a search that settles for a neighbour
        // would give a false hit.
        keys.push_back(key - 1);
        keys.push_back(key + 1);
        break;
      case kAboveBucketKeys:
        // The sought key is above all keys of its bucket, so the search runs to the bucket's end
        // without finding it.
        keys.push_back(key - 1);
        break;
      case kEmptyBucket:
        break;
    }
    for (const uint64_t k : keys) {
      writer.AddBlackKey(k, set);
      // The change stays within the low 16 bits, so a white key nearly always shares its black
      // partner's bucket without being equal to it. One white key per black key also gives the
      // total that the line count was computed for.
      writer.AddWhiteKey(k ^ 0x5555);
    }
    um::db::Database database(false);
    rzk::test::AttachRecordingEngines(database);
    ASSERT_EQ(um::db::LoadResult::Ok,
              database.Load(rzk::test::MakeFile(writer.Build()), um::db::LoadURLData));
    ASSERT_EQ(um::db::LoadResult::Ok, database.Commit());
    // If the built index had another line count, the edges computed above would not be its edges
    // and the cases would test nothing special.
    ASSERT_EQ(database.blackHashes().bucketIndex().lineCount(), lines);

    um::db::URLHashWalk walk(database.whiteHashes(), database.blackHashes(),
                             database.categoryWeightSets());
    // The final '/' is outside the key and the host has two labels, so the slices offered are all
    // "k.example" and just one key is sought.
    const um::CanonicalURL url = Canonical("http://" + host + "/", true);
    const std::vector<std::string> expected =
        c.found ? std::vector<std::string>{host + " 3/70"} : std::vector<std::string>{};
    std::vector<URLMatch> matches;
    EXPECT_EQ(c.found, walk.Walk(database.blackHashes(), url, matches));
    EXPECT_EQ(expected, Texts(matches));
    EXPECT_EQ(c.found, database.blackHashes().Find(key) != um::db::URLHashSet::npos);

    matches.clear();
    walk.ClearProbes();
    walk.SetCurrentSet(database.whiteHashes());
    // Naming the black set before the walk makes it search that set early, while the walk's own
    // result still concerns the white set and is false.
    walk.SetReplaySet(&database.blackHashes());
    EXPECT_FALSE(walk.WalkAndRecord(url, matches));
    walk.SetCurrentSet(database.blackHashes());
    EXPECT_EQ(c.found, walk.Replay(matches));
    EXPECT_EQ(expected, Texts(matches));
  }
}

}  // namespace
