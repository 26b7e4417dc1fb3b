/*
 * Turns a split mask into the pattern records from which the trie is built. AddMask chooses the
 * sequences a mask needs and joins host and path in a reused buffer; AddPattern and
 * AddPrefixAndPattern store a sequence once and append up to four records that differ only in
 * count and head. Both check the limits, reserve the records and store the symbols before they
 * append, so a call that fails adds no record. The current mask id and host-only flag must be set
 * before AddMask runs.
 */
#include "url_database/mask/legacy/legacy_load_phase_data.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

#include "url_database/errors.h"

namespace um {
namespace db {
namespace mask {
namespace {

// A sequence holding a literal of 0x02 or less needs the literal bitmap.
bool NeedsBitmap(const Symbol* first, const Symbol* last) {
  for (const Symbol* s = first; s != last; ++s) {
    // Stored wildcards use byte values in this range, so such a literal could not be told from a
    // wildcard without its bitmap bit.
    if (!IsWildcard(*s) && *s <= kStoredAnyByte) return true;
  }
  return false;
}

// Room for the up to four records of a mask before any is added, so that
// adding them cannot fail half-way.
template <class Records>
void ReserveFourRecords(Records& records) {
  if (records.capacity() - records.size() < 4) {
    // Doubling keeps reallocation rare over many masks: with 253 of 256 places used, the capacity
    // becomes 512, not 257.
    records.reserve(std::max(records.size() + 4, 2 * records.capacity()));
  }
}

// Stores the n symbols from `first` (with their bitmap when `escaped`);
// gives the stored symbol bytes. Throws std::bad_alloc.
uint8_t* Store(SymbolStore& store, const Symbol* first, uint64_t n, bool escaped) {
  const uint64_t bitmapSize = escaped ? (n + 7) / 8 : 0;
  uint8_t* stored = store.Take(bitmapSize + n);
  // The bitmap lies before the symbols and is read backwards from them, so a record needs just
  // this one pointer. With n = 10 it takes 2 bytes, and symbol 9 has bit 1 of symbols[-2]. A bit's
  // place depends on i alone, not on n, which lets a shorter prefix share the sequence.
  uint8_t* symbols = stored + bitmapSize;
  // The bits are ORed in below, so the bytes must start at zero.
  for (uint64_t i = 0; i < bitmapSize; ++i) stored[i] = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const Symbol s = first[i];
    if (s == kAnyRun) {
      symbols[i] = kStoredAnyRun;
    } else if (s == kAnyByte) {
      symbols[i] = kStoredAnyByte;
    } else {
      symbols[i] = static_cast<uint8_t>(s);
      if (escaped)
        symbols[-1 - static_cast<ptrdiff_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
    }
  }
  return symbols;
}

}  // namespace

LegacyURLMasks::LoadPhaseData::LoadPhaseData(LoadArena& arena)
    : symbolStore(arena),
      setIndexQueue(arena, sizeof(uint32_t), sizeof(uint32_t)),
      arena(arena),
      symbolBuffer(512),
      defaultPath(1, kAnyRun) {
  records.reserve(256);
  // Clearing keeps the capacity, so the buffer starts empty with room for 512 symbols.
  symbolBuffer.clear();
  patternBuffer.reserve(256);
}

void LegacyURLMasks::LoadPhaseData::AddMask(const Symbol* begin, const Symbol* hostStart,
                                            const Symbol* split, const Symbol* pathBegin,
                                            const Symbol* pathEnd, const Symbol* tailStart) {
  const bool defaultPathOnly =
      pathEnd - pathBegin == 1 && *pathBegin == kAnyRun && tailStart == pathEnd;
  // A host-only mask needs nothing more than its host part, and a host
  // part that ends in `*` already covers every path.
  const bool hostPattern = begin != split && (currentHostOnly || defaultPathOnly);
  // A non-empty host is already certain here, which makes split[-1] valid.
  if (hostPattern && (currentHostOnly || split[-1] == kAnyRun)) {
    AddPattern(begin, hostStart, split, split, currentMaskId);
    return;
  }
  // The arguments must not point into patternBuffer, which is overwritten here.
  patternBuffer.assign(begin, split);
  patternBuffer.push_back('/');
  patternBuffer.insert(patternBuffer.end(), pathBegin, pathEnd);
  const Symbol* first = patternBuffer.data();
  const Symbol* last = first + patternBuffer.size();
  const Symbol* const head = first + (hostStart - begin);
  const Symbol* const tail = last - (pathEnd - tailStart);
  if (hostPattern) {
    // The host pattern is a prefix of the default-path pattern (no tail):
    // both use one stored sequence when they would store alike.
    const Symbol* const hostEnd = first + (split - begin);
    if (tail == last && static_cast<uint64_t>(last - first) <= kMaxPatternCount &&
        NeedsBitmap(first, hostEnd) == NeedsBitmap(first, last)) {
      AddPrefixAndPattern(first, head, hostEnd, last, currentMaskId);
      return;
    }
    AddPattern(begin, hostStart, split, split, currentMaskId);
  }
  AddPattern(first, head, tail, last, currentMaskId);
}

void LegacyURLMasks::LoadPhaseData::AddPrefixAndPattern(const Symbol* first,
                                                        const Symbol* headStart,
                                                        const Symbol* prefixEnd, const Symbol* last,
                                                        uint32_t maskId) {
  const uint64_t head = static_cast<uint64_t>(headStart - first);
  if (head > kMaxPatternHead) throw std::out_of_range("mask head offset range error");
  if (prefixEnd == first) throw std::invalid_argument("empty mask");
  const uint64_t n = static_cast<uint64_t>(last - first);
  if (n > kMaxPatternCount) ThrowError(ErrorCode::BadData);
  const bool escaped = NeedsBitmap(first, last);
  ReserveFourRecords(records);
  // Stored after the reservation, so that no later step can fail between the records.
  const uint8_t* symbols = Store(symbolStore, first, n, escaped);
  const uint32_t h = static_cast<uint32_t>(head);
  for (const uint32_t count :
       {static_cast<uint32_t>(prefixEnd - first), static_cast<uint32_t>(n)}) {
    records.push_back(
        PatternRecord{symbols, PatternRecord::MakeLengthWord(count, 0, escaped), maskId});
    if (h > 0) {
      records.push_back(
          PatternRecord{symbols, PatternRecord::MakeLengthWord(count, h, escaped), maskId});
    }
  }
}

void LegacyURLMasks::LoadPhaseData::AddPattern(const Symbol* first, const Symbol* headStart,
                                               const Symbol* tailStart, const Symbol* last,
                                               uint32_t maskId) {
  // A headStart before `first` wraps to a huge value here and is refused by the head check.
  const uint64_t head = static_cast<uint64_t>(headStart - first);
  const uint64_t n = static_cast<uint64_t>(last - first);
  const uint64_t tail = static_cast<uint64_t>(last - tailStart);
  if (head > kMaxPatternHead) throw std::out_of_range("mask head offset range error");
  if (n == 0) throw std::invalid_argument("empty mask");
  if (n > kMaxPatternCount) ThrowError(ErrorCode::BadData);

  const bool escaped = NeedsBitmap(first, last);
  ReserveFourRecords(records);
  const uint8_t* symbols = Store(symbolStore, first, n, escaped);

  const uint32_t count = static_cast<uint32_t>(n);
  const uint32_t h = static_cast<uint32_t>(head);
  // The tail has no check of its own: tailStart must lie within [first, last], or count - t below
  // would wrap.
  const uint32_t t = static_cast<uint32_t>(tail);
  auto add = [&](uint32_t c, uint32_t hd) {
    records.push_back(
        PatternRecord{symbols, PatternRecord::MakeLengthWord(c, hd, escaped), maskId});
  };
  add(count, 0);
  if (t > 0) add(count - t, 0);
  if (t > 0 && h > 0) add(count - t, h);
  if (h > 0) add(count, h);
}

}  // namespace mask
}  // namespace db
}  // namespace um
