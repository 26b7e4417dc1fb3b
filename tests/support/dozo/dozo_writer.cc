/*
 * Collects section bytes, counts and links in an ImageWriter and assembles them into a database
 * image. The Add methods only append to sections_; nothing is laid out until Build or Placement
 * walks the sections in the order FullOrder gives. Both take the link section from LinkBytes, so
 * offsets and link count agree between them. Build writes the header from the positions it found,
 * applies the overrides and then adds body and trailer.
 */
#include "tests/support/dozo/dozo_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <openssl/evp.h>

namespace rzk::test {

// Throws if OpenSSL reports failure or a digest that is not 16 bytes long, as the folding below
// reads exactly 16.
uint64_t KeyOf(std::string_view slice) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(slice.data(), slice.size(), digest, &length, EVP_md5(), nullptr) != 1 ||
      length != 16) {
    throw std::runtime_error("OpenSSL MD5 failed");
  }
  uint64_t low = 0;
  uint64_t high = 0;
  // Going from byte 7 down to 0 leaves digest[0] and digest[8] in the lowest bits, which reads
  // both halves as little-endian on any host.
  for (int i = 7; i >= 0; --i) {
    low = low << 8 | digest[i];
    high = high << 8 | digest[8 + i];
  }
  return low ^ high;
}

void AppendU16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void AppendU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void AppendU64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

ImageWriter::ImageWriter() = default;

uint16_t ImageWriter::AddSet(const std::vector<CategoryPair>& pairs) {
  SectionData& sets = sections_[um::db::CategorySets];
  const size_t offset = sets.bytes.size();
  // A link is 16 bits wide, so a set may start at 65535 at the latest. The check comes before any
  // byte is added, leaving the section unchanged on a throw.
  if (offset > 0xFFFF) throw std::length_error("set beyond the reach of a link");
  sets.bytes.push_back(static_cast<char>(pairs.size()));
  for (const CategoryPair& pair : pairs) {
    sets.bytes.push_back(static_cast<char>(pair.first));
    sets.bytes.push_back(static_cast<char>(pair.second));
  }
  ++sets.count;
  return static_cast<uint16_t>(offset);
}

void ImageWriter::AddRawSetBytes(std::string_view bytes, uint32_t declared) {
  SectionData& sets = sections_[um::db::CategorySets];
  sets.bytes.append(bytes);
  sets.count += declared;
}

void ImageWriter::AddBlackKey(uint64_t key, uint16_t link) {
  SectionData& hashes = sections_[um::db::BlackHashes];
  AppendU64(hashes.bytes, key);
  // Links pair with keys by position: the nth link belongs to the nth key, so both must be
  // appended together.
  hashes.links.push_back(link);
}

void ImageWriter::AddWhiteKey(uint64_t key) {
  AppendU64(sections_[um::db::WhiteHashes].bytes, key);
}

void ImageWriter::AddKeywordHash(uint64_t key, uint16_t link) {
  SectionData& hashes = sections_[um::db::KeywordHashes];
  AppendU64(hashes.bytes, key);
  hashes.links.push_back(link);
}

void ImageWriter::SetRawLinks(std::string bytes, uint32_t count) {
  rawLinks_ = std::make_pair(std::move(bytes), count);
}

std::string ImageWriter::LinkBytes(uint32_t* count) const {
  if (rawLinks_) {
    *count = rawLinks_->second;
    return rawLinks_->first;
  }
  std::string bytes;
  uint32_t links = 0;
  // This order fixes which link belongs to which entry, and SetOrder does not affect it. With two
  // keywords and one black hash, the black hash has the third link.
  for (SectionId id :
       {um::db::Keywords, um::db::KeywordHashes, um::db::BlackMasks, um::db::BlackHashes}) {
    for (uint16_t link : sections_[id].links) {
      AppendU16(bytes, link);
      ++links;
    }
  }
  *count = links;
  return bytes;
}

namespace {

// Keeps the chosen sections first and appends the missing ones by ascending id, so a partial list
// still places every section.
std::vector<SectionId> FullOrder(const std::vector<SectionId>& chosen) {
  std::vector<SectionId> order = chosen;
  for (uint32_t id = 0; id < um::db::SectionCount; ++id) {
    if (std::find(order.begin(), order.end(), static_cast<SectionId>(id)) == order.end()) {
      order.push_back(static_cast<SectionId>(id));
    }
  }
  return order;
}

}  // namespace

// Repeats Build's layout arithmetic without writing bytes; a change to gaps or order in one must
// be made in the other.
um::db::Section ImageWriter::Placement(SectionId wanted) const {
  uint32_t linkCount = 0;
  const std::string links = LinkBytes(&linkCount);
  uint32_t position = um::db::Header::kFileSize;
  for (SectionId id : FullOrder(order_)) {
    position += gap_;
    const std::string& bytes = id == um::db::CategoryLinks ? links : sections_[id].bytes;
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    if (id == wanted) {
      // Hash sections have no count of their own, so it is derived from the 8-byte keys: 24 bytes
      // give 3.
      const bool hash =
          id == um::db::KeywordHashes || id == um::db::BlackHashes || id == um::db::WhiteHashes;
      const uint32_t count = id == um::db::CategoryLinks ? linkCount
                             : hash                      ? size / 8
                                                         : sections_[id].count;
      return um::db::Section{position, size, count};
    }
    position += size;
  }
  return {};
}

std::string ImageWriter::Build() const {
  uint32_t linkCount = 0;
  const std::string links = LinkBytes(&linkCount);
  std::string body;
  um::db::Section placed[um::db::SectionCount];
  for (SectionId id : FullOrder(order_)) {
    // The gap precedes the first section too: with a gap of 4 and the 92-byte header, that section
    // starts at 96.
    body.append(gap_, '\xEE');
    const std::string& bytes = id == um::db::CategoryLinks ? links : sections_[id].bytes;
    placed[id] = um::db::Section{static_cast<uint32_t>(um::db::Header::kFileSize + body.size()),
                                 static_cast<uint32_t>(bytes.size()), sections_[id].count};
    body.append(bytes);
  }
  // The links are not kept in sections_[CategoryLinks], so the count stored in the loop is
  // replaced by the real one.
  placed[um::db::CategoryLinks].count = linkCount;

  std::string image;
  AppendU32(image, um::db::Header::kMagic);
  AppendU32(image, 0x00010000);
  struct Entry {
    SectionId id;
    bool hasCount;
  };
  // Header fields stay in this order wherever the sections lie. Eight offset and size pairs, five
  // counts and the two leading words make 64 + 20 + 8 = 92 bytes.
  static const Entry kFileOrder[] = {
      {um::db::CategorySets, true}, {um::db::Keywords, true},      {um::db::KeywordHashes, false},
      {um::db::BlackMasks, true},   {um::db::BlackHashes, false},  {um::db::WhiteMasks, true},
      {um::db::WhiteHashes, false}, {um::db::CategoryLinks, true},
  };
  for (const Entry& entry : kFileOrder) {
    AppendU32(image, placed[entry.id].offset);
    AppendU32(image, placed[entry.id].size);
    if (entry.hasCount) AppendU32(image, placed[entry.id].count);
  }
  // Runs while the image holds only the header. An override changes the four bytes at that field's
  // offset, little-endian, and moves no section.
  for (const auto& [field, value] : overrides_) {
    for (int i = 0; i < 4; ++i) image[field + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  image.append(body);
  image.append(trailer_);
  return image;
}

}  // namespace rzk::test
