// A section reader's view of the current image's category links.
//
// `sets` is the load phase's copy of the image's category-set section, in
// which the first three bytes of every declared set hold its unique-set index
// (least significant first); `links` points at this reader's first link in
// the copied link table (little-endian u16 values, each the byte offset of a
// set start); `available` is how many links lie between `links` and the end
// of the copy. Every link of the copy has been checked to name a set start,
// so resolving reads inside the copy. Valid only while the image that made
// it is being loaded.

#ifndef RZK_URL_DATABASE_CATEGORY_CATEGORY_LINK_VIEW_H_
#define RZK_URL_DATABASE_CATEGORY_CATEGORY_LINK_VIEW_H_

#include <cstdint>

#include "url_database/errors.h"

namespace um {
namespace db {

class Database;

class CategoryLinkView {
 public:
  const uint8_t* sets = nullptr;
  const uint8_t* links = nullptr;
  uint64_t available = 0;
  const Database* database = nullptr;

  // Link k of this reader; k past the available links is BadData (the header
  // checks rule it out, so this only guards a reader's own mistake).
  uint16_t Link(uint64_t k) const {
    if (k >= available) ThrowError(ErrorCode::BadData);
    return static_cast<uint16_t>(links[2 * k] | links[2 * k + 1] << 8);
  }

  // Unique-set index named by link k.
  uint32_t SetIndex(uint64_t k) const {
    const uint8_t* s = sets + Link(k);
    return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 |
           static_cast<uint32_t>(s[2]) << 16;
  }
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_CATEGORY_CATEGORY_LINK_VIEW_H_