// Test fixture: a legacy mask engine loaded straight from mask texts, with
// its load-phase data and arena, and helpers that show what it holds.

#ifndef RZK_TESTS_URL_DATABASE_LEGACY_MASK_FIXTURE_H_
#define RZK_TESTS_URL_DATABASE_LEGACY_MASK_FIXTURE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/dozo/memory_file.h"
#include "url_database/category/category_link_view.h"
#include "url_database/load/load_arena.h"
#include "url_database/load/section.h"
#include "url_database/mask/legacy/legacy_load_phase_data.h"
#include "url_database/mask/legacy/legacy_url_masks.h"
#include "url_database/url/canonical_url.h"

namespace rzk::test {

using um::db::mask::LegacyURLMasks;

// The bytes of a mask section: every mask followed by its NUL.
inline std::string SectionBytes(const std::vector<std::string>& masks) {
  std::string bytes;
  for (const std::string& m : masks) bytes += m + '\0';
  return bytes;
}

// A set-section copy whose set s starts at byte 3 * s and holds the index
// indexes[s] there, with links naming the sets in order.
struct Links {
  explicit Links(const std::vector<uint32_t>& indexes) {
    for (size_t s = 0; s < indexes.size(); ++s) {
      for (int b = 0; b < 3; ++b) sets.push_back(static_cast<uint8_t>(indexes[s] >> (8 * b)));
      links.push_back(static_cast<uint8_t>(3 * s));
      links.push_back(static_cast<uint8_t>((3 * s) >> 8));
    }
    view.sets = sets.data();
    view.links = links.data();
    view.available = indexes.size();
  }
  std::vector<uint8_t> sets;
  std::vector<uint8_t> links;
  um::db::CategoryLinkView view;
};

struct Engine {
  Engine() { engine.CreateLoadPhaseData(arena, slot); }

  LegacyURLMasks::LoadPhaseData& data() {
    return static_cast<LegacyURLMasks::LoadPhaseData&>(*slot);
  }

  // Loads one section holding `bytes` declared as `count` masks.
  void LoadBytes(const std::string& bytes, uint32_t count, const Links* links = nullptr) {
    um::db::Section section;
    section.offset = 0;
    section.size = static_cast<uint32_t>(bytes.size());
    section.count = count;
    auto file = rzk::test::MakeFile(bytes);
    if (links != nullptr) {
      engine.LoadMasksWithCategories(section, file, *slot, links->view);
    } else {
      engine.LoadMasks(section, file, *slot);
    }
  }
  void Load(const std::vector<std::string>& masks, const Links* links = nullptr) {
    LoadBytes(SectionBytes(masks), static_cast<uint32_t>(masks.size()), links);
  }
  void Commit() { engine.Commit(*slot); }

  // Every pattern of every mask, rendered with `*` and `?` (literal `*`,
  // `?` and `\` escaped; other bytes as they are), in record order.
  std::map<uint32_t, std::vector<std::string>> Patterns() {
    std::map<uint32_t, std::vector<std::string>> out;
    for (const auto& r : data().records) {
      std::string text;
      for (uint32_t i = 0; i < r.length(); ++i) {
        const uint32_t code = r.CodeAt(i);
        if (code == um::db::mask::kCodeAnyRun) {
          text += '*';
        } else if (code == um::db::mask::kCodeAnyByte) {
          text += '?';
        } else {
          const char c = static_cast<char>(code - um::db::mask::kCodeLiteral);
          if (c == '*' || c == '?' || c == '\\') text += '\\';
          text += c;
        }
      }
      out[r.maskId].push_back(text);
    }
    return out;
  }

  um::db::LoadArena arena;
  LegacyURLMasks engine;
  um::db::mask::URLMasksI::LoadPhaseDataPtr slot;
};

// The canonical text of host and rest as the checkers build it.
inline um::CanonicalURL Canonical(const std::string& host, const std::string& rest = "") {
  um::CanonicalURL url;
  url.Build(host.data(), host.size(), rest.data(), rest.size(), false);
  return url;
}

// A canonical text taken as it is: host bytes, then rest bytes, no "www.".
inline um::CanonicalURL Raw(const std::string& host, const std::string& rest = "") {
  um::CanonicalURL url;
  url.text = host + rest;
  url.hostOffset = 0;
  url.hostEnd = static_cast<uint32_t>(host.size());
  url.keyEnd = static_cast<uint32_t>(url.text.size());
  url.pathStart = url.hostEnd;
  return url;
}

}  // namespace rzk::test

#endif  // RZK_TESTS_URL_DATABASE_LEGACY_MASK_FIXTURE_H_