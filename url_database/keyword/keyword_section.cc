// Reading an image's keyword section into the keyword load phase.
#include <cstdint>
#include <vector>

#include "url_database/category/category_link_view.h"
#include "url_database/keyword/keyword_bounds.h"
#include "url_database/keyword/keyword_trie.h"
#include "url_database/keyword/pattern_list.h"
#include "url_database/load/file_reader.h"
#include "url_database/load/load_arena.h"
#include "url_database/load/load_message.h"
#include "url_database/load/scoped_arena_block.h"
#include "url_database/load/section.h"

namespace um::db {

void KeywordTrie::LoadSection(const Section& section, const boost::shared_ptr<ReadableFileI>& file,
                              PatternList& list, const CategoryLinkView& links) {
  if (section.size == 0 || section.count == 0) return;
  // Records are made of two-byte code units, so an odd size would end in half a unit.
  if (section.size % 2 != 0) FailBadData("DB Load: Invalid KW block size!");

  ScopedArenaBlock buffer(list.arena(), section.size);
  ReadExactly(*file, section.offset, buffer.data(), section.size);

  const uint8_t* data = buffer.data();
  const uint64_t units = section.size / 2;
  std::vector<uint32_t>& bytes = list.conversion_buffer();
  uint64_t position = 0;  // in code units
  for (uint32_t k = 0; k < section.count; ++k) {
    uint64_t end = position;
    while (end < units && (data[2 * end] | data[2 * end + 1]) != 0) ++end;
    // Every record needs its zero unit inside the section. A count larger than the records present
    // also ends here, as position then equals units.
    if (end >= units) FailBadData("DB Load: KW record ", k, " is out of range!");

    // Reset for each record because ConvertKeyword leaves them untouched when the record is empty;
    // such a record gets both bounds.
    bool leading = false, trailing = false;
    ConvertKeyword(data + 2 * position, static_cast<size_t>(end - position), bytes, leading,
                   trailing);
    position = end + 1;

    // The set index of record k sits above the two variant bits: index 5 with the keyword "*ab"
    // gives 20 | EndBound = 22. Empty records still use up a k, which keeps the later ones aligned
    // with their links.
    uint32_t value = links.SetIndex(k) << 2;
    if (!leading) value |= KeywordBounds::StartBound;
    if (!trailing) value |= KeywordBounds::EndBound;
    list.AppendKeyword(bytes.data(), bytes.size(), value);
  }
}

}  // namespace um::db
