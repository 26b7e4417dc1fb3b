// Writes "DOZO" database images for tests.
//
// An image is the 92-byte header followed by its eight sections, laid out in
// any chosen order with optional gaps; every header field can be overridden
// after layout, the result truncated, and any section given odd bytes.
//
// Sections are built through SectionData (bytes, declared count, and for the
// linked sections one category link per entry). The category-set, URL-hash
// and link sections have helpers here; mask and keyword section writers add
// their entries to section(BlackMasks) / section(WhiteMasks) /
// section(Keywords) in their own files. The link section is the links of the
// keywords, keyword hashes, black masks and black hashes, in that order,
// unless SetRawLinks replaces it.
//
// URL-hash keys are computed with OpenSSL's MD5 (not the library's), folded
// as the database expects: digest bytes 0-7 xor bytes 8-15, little-endian.

#ifndef RZK_TESTS_SUPPORT_DOZO_DOZO_WRITER_H_
#define RZK_TESTS_SUPPORT_DOZO_DOZO_WRITER_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url_database/load/section.h"

namespace rzk::test {

using um::db::SectionId;
using CategoryPair = std::pair<uint8_t, uint8_t>;  // (category, weight)

// Byte offsets of the header fields.
enum Field : uint32_t {
  Magic = 0,
  Version = 4,
  SetsOffset = 8,
  SetsSize = 12,
  SetsCount = 16,
  KeywordsOffset = 20,
  KeywordsSize = 24,
  KeywordsCount = 28,
  KeywordHashesOffset = 32,
  KeywordHashesSize = 36,
  BlackMasksOffset = 40,
  BlackMasksSize = 44,
  BlackMasksCount = 48,
  BlackHashesOffset = 52,
  BlackHashesSize = 56,
  WhiteMasksOffset = 60,
  WhiteMasksSize = 64,
  WhiteMasksCount = 68,
  WhiteHashesOffset = 72,
  WhiteHashesSize = 76,
  LinksOffset = 80,
  LinksSize = 84,
  LinksCount = 88,
};

// The URL key of a slice, through OpenSSL's MD5.
uint64_t KeyOf(std::string_view slice);

void AppendU16(std::string& out, uint16_t value);
void AppendU32(std::string& out, uint32_t value);
void AppendU64(std::string& out, uint64_t value);

class ImageWriter {
 public:
  struct SectionData {
    std::string bytes;
    uint32_t count = 0;           // the header's count (ignored for hash sections)
    std::vector<uint16_t> links;  // keywords, keyword hashes, black masks, black hashes
  };

  ImageWriter();

  SectionData& section(SectionId id) { return sections_[id]; }
  const SectionData& section(SectionId id) const { return sections_[id]; }

  // Appends a category set; answers its link (its byte offset in the set
  // section).
  uint16_t AddSet(const std::vector<CategoryPair>& pairs);
  // Appends raw bytes to the set section, declaring `declared` more sets.
  void AddRawSetBytes(std::string_view bytes, uint32_t declared);

  void AddBlackHash(std::string_view slice, uint16_t link) { AddBlackKey(KeyOf(slice), link); }
  void AddBlackKey(uint64_t key, uint16_t link);
  void AddWhiteHash(std::string_view slice) { AddWhiteKey(KeyOf(slice)); }
  void AddWhiteKey(uint64_t key);
  void AddKeywordHash(uint64_t key, uint16_t link);

  // Replaces the link section (and the links count) by raw bytes.
  void SetRawLinks(std::string bytes, uint32_t count);

  // Order in which the sections follow the header (default: header order);
  // sections left out of the list follow in header order.
  void SetOrder(std::vector<SectionId> order) { order_ = std::move(order); }
  // Filler bytes placed before every section.
  void SetGap(uint32_t bytes) { gap_ = bytes; }
  // Bytes after the last section.
  void SetTrailer(std::string bytes) { trailer_ = std::move(bytes); }
  // Sets a header field after layout.
  void Override(Field field, uint32_t value) { overrides_[field] = value; }

  std::string Build() const;
  // Build(), cut after `length` bytes.
  std::string BuildTruncated(size_t length) const { return Build().substr(0, length); }

  // Where Build puts each section (after the layout, before overrides).
  um::db::Section Placement(SectionId id) const;

 private:
  std::string LinkBytes(uint32_t* count) const;

  SectionData sections_[um::db::SectionCount];
  std::optional<std::pair<std::string, uint32_t>> rawLinks_;
  std::vector<SectionId> order_;
  uint32_t gap_ = 0;
  std::string trailer_;
  std::map<uint32_t, uint32_t> overrides_;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_DOZO_DOZO_WRITER_H_