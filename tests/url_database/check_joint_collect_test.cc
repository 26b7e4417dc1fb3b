// Joining the host and path id lists of a joint mask run through the pair
// table.

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "url_database/check/joint_collect.h"

namespace {

using Pair = std::pair<uint32_t, uint32_t>;  // (path id, mask index)
constexpr uint32_t kAny = anon::easy::kAnyPath;

std::vector<uint32_t> Collect(const std::vector<Pair>& pairs, const std::vector<uint32_t>& starts,
                              const std::vector<uint32_t>& hostIds,
                              const std::vector<uint32_t>& pathIds, bool* found = nullptr) {
  std::vector<uint32_t> masks;
  const bool any = anon::easy::CollectJointMasks(pairs, starts, hostIds, pathIds,
                                                 [&](uint32_t m) { masks.push_back(m); });
  EXPECT_EQ(any, !masks.empty());
  if (found) *found = any;
  return masks;
}

TEST(CheckJointCollect, Table) {
  // Slot 0 (host id 0): paths 1, 3 and any path; slot 1: path 2; the '*'
  // host slot: path 1 and an any-path pair that is never reported.
  const std::vector<Pair> pairs = {{1, 10}, {3, 11}, {kAny, 12}, {2, 13}, {1, 14}, {kAny, 15}};
  const std::vector<uint32_t> starts = {0, 3, 4};
  const struct {
    std::vector<uint32_t> hostIds, pathIds, masks;
  } kCases[] = {
      {{0}, {1, 2}, {12, 10, 14}},
      {{0, 0}, {1}, {12, 10, 12, 10, 14}},  // a host id listed twice reports twice
      {{1, 0}, {2, 3}, {13, 12, 11}},
      {{}, {1}, {14}},      // '*' host: whenever the path matches
      {{}, {}, {}},         // '*' host with any path: never
      {{0}, {}, {12}},      // any path: whatever the path is
      {{7, 2}, {1}, {14}},  // ids past the host slots are skipped
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.masks, Collect(pairs, starts, c.hostIds, c.pathIds));
  }
}

TEST(CheckJointCollect, APairMeetsAtMostOneListEntry) {
  const std::vector<Pair> pairs = {{4, 1}, {4, 2}, {9, 3}};
  const std::vector<uint32_t> starts = {0, 3};
  EXPECT_EQ((std::vector<uint32_t>{1}), Collect(pairs, starts, {0}, {4}));
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), Collect(pairs, starts, {0}, {4, 4}));
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), Collect(pairs, starts, {0}, {4, 4, 4, 9}));
}

TEST(CheckJointCollect, EmptyAndInconsistentTables) {
  bool found = true;
  EXPECT_TRUE(Collect({}, {}, {0}, {1}, &found).empty());
  EXPECT_FALSE(found);
  EXPECT_TRUE(Collect({}, {0}, {0}, {1}).empty());
  // Slot bounds past the table are clamped, never read beyond it.
  const std::vector<Pair> pairs = {{1, 5}};
  EXPECT_EQ((std::vector<uint32_t>{5}), Collect(pairs, {0, 40, 90}, {0, 1}, {1}));
}

}  // namespace
