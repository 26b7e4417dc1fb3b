// Turns the id lists of a joint mask run into reported masks: every mask
// whose host-part id was listed by the host run and whose path-part id was
// listed by the path run, through the engine's pair table.
//
// The pair table holds (path id, mask index) pairs grouped in one slot per
// host id, plus a last slot for masks whose host part is '*'; each slot is
// sorted by path id, and a pair with path id kAnyPath (the mask matches any
// path) is its slot's last. slotStarts has one entry per host id plus one:
// slot k is [slotStarts[k], slotStarts[k + 1]), the last slot runs to the
// end of the table.
//
// Thread safety: reads only its arguments.

#ifndef RZK_URL_DATABASE_CHECK_JOINT_COLLECT_H_
#define RZK_URL_DATABASE_CHECK_JOINT_COLLECT_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace anon {
namespace easy {

constexpr uint32_t kAnyPath = 0xFFFFFFFFu;

inline uint32_t PathIdOf(const std::pair<uint32_t, uint32_t>& pair) { return pair.first; }
inline uint32_t MaskIndexOf(const std::pair<uint32_t, uint32_t>& pair) { return pair.second; }
template <class Pair>
auto PathIdOf(const Pair& pair) -> decltype(static_cast<uint32_t>(pair.pathKey)) {
  return pair.pathKey;
}
template <class Pair>
auto MaskIndexOf(const Pair& pair) -> decltype(static_cast<uint32_t>(pair.maskIndex)) {
  return pair.maskIndex;
}

// Walks the slot [begin, end) and the ascending path-id list together and
// reports the mask of every pair that meets an equal id: a pair meets at
// most one list entry, a list entry at most one pair.
template <class Pair, class Report>
bool CollectPairs(const Pair* begin, const Pair* end, const std::vector<uint32_t>& pathIds,
                  Report& report) {
  bool found = false;
  size_t i = 0;
  while (begin != end && i < pathIds.size()) {
    const uint32_t pairId = PathIdOf(*begin);
    if (pairId < pathIds[i]) {
      ++begin;
    } else if (pathIds[i] < pairId) {
      ++i;
    } else {
      report(MaskIndexOf(*begin));
      found = true;
      ++begin;
      ++i;
    }
  }
  return found;
}

// Reports, through report(maskIndex), the masks of every listed host id (in
// list order, repeats included) and of the '*' host slot. Answers whether any
// mask was reported. Ids or slot bounds outside the table are skipped.
template <class Pair, class Start, class Report>
bool CollectJointMasks(const std::vector<Pair>& pairs, const std::vector<Start>& slotStarts,
                       const std::vector<uint32_t>& hostIds, const std::vector<uint32_t>& pathIds,
                       Report&& report) {
  if (slotStarts.empty()) return false;
  const size_t hostSlots = slotStarts.size() - 1;
  const size_t total = pairs.size();
  const auto bound = [total](uint64_t position) {
    return static_cast<size_t>(position < total ? position : total);
  };
  const Pair* table = pairs.data();
  bool found = false;
  for (const uint32_t hostId : hostIds) {
    if (hostId >= hostSlots) continue;
    const size_t begin = bound(slotStarts[hostId]);
    const size_t end = bound(slotStarts[hostId + 1]);
    if (begin >= end) continue;
    if (PathIdOf(table[end - 1]) == kAnyPath) {
      report(MaskIndexOf(table[end - 1]));
      found = true;
    }
    if (CollectPairs(table + begin, table + end, pathIds, report)) found = true;
  }
  const size_t anyHost = bound(slotStarts[hostSlots]);
  if (CollectPairs(table + anyHost, table + total, pathIds, report)) found = true;
  return found;
}

}  // namespace easy
}  // namespace anon

#endif  // RZK_URL_DATABASE_CHECK_JOINT_COLLECT_H_