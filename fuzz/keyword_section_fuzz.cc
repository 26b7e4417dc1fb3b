// A fuzzed keyword section plus a text to match. Input: byte 0 the declared
// record count, bytes 1-2 the section length L (little-endian), then L
// section bytes, then the text. The section goes into an image with three
// category sets (links cycle through them), which is loaded with keywords
// and committed; the text is matched by the transition table and by walking
// the packed nodes, which must agree. A crash, a sanitizer report, a leak, a
// hang or a disagreement is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/keyword_section.h"
#include "tests/support/dozo/memory_file.h"
#include "url_database/db/database.h"
#include "url_database/keyword/dar_ede_keyword_matcher.h"
#include "url_database/keyword/keyword_trie.h"
#include "url_database/mask/legacy/legacy_url_masks.h"

namespace {

bool Same(const std::vector<um::easy::KeywordMatch>& a,
          const std::vector<um::easy::KeywordMatch>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].category != b[i].category || a[i].weight != b[i].weight || a[i].text != b[i].text ||
        a[i].offset != b[i].offset) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t count = data[0];
  size_t length = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8;
  if (length > size - 3) length = size - 3;
  const std::string section(reinterpret_cast<const char*>(data + 3), length);
  const uint8_t* text = data + 3 + length;
  const uint32_t text_length = static_cast<uint32_t>(size - 3 - length);

  rzk::test::ImageWriter writer;
  const uint16_t sets[] = {writer.AddSet({{1, 10}}), writer.AddSet({{2, 20}, {3, 30}}),
                           writer.AddSet({{4, 40}, {4, 40}})};
  std::vector<uint16_t> links;
  for (uint32_t k = 0; k < count; ++k) links.push_back(sets[k % 3]);
  rzk::test::AddRawKeywordBytes(writer, section, count, links);

  um::db::Database database(false);
  database.AttachMaskEngines(std::make_unique<um::db::mask::LegacyURLMasks>(),
                             std::make_unique<um::db::mask::LegacyURLMasks>());
  database.CreateMaskLoadPhaseData();
  try {
    database.Load(rzk::test::MakeFile(writer.Build()), um::db::LoadURLData | um::db::LoadKeywords);
    database.Commit();
  } catch (const std::exception&) {
    // An empty keyword record throws out of Load by design.
    return 0;
  }
  const um::db::KeywordTrie& trie = database.keywordTrie();
  anon::easy::DarEdeKeywordMatcher by_table(trie, database.categoryWeightSets());
  const auto table_hits = *by_table.Match(text, text_length);

  um::db::KeywordTrie nodes_only = trie;
  nodes_only.transitions.table.clear();
  nodes_only.transitions.positions.clear();
  nodes_only.transitions.compact.clear();
  anon::easy::DarEdeKeywordMatcher by_nodes(nodes_only, database.categoryWeightSets());
  if (!Same(table_hits, *by_nodes.Match(text, text_length))) std::abort();
  return 0;
}
