/*
 * Turns the module's version record into text and the text into four numbers. readProductVersion
 * prefers the marked line and falls back to the joined numbers; moduleProductVersion keeps that
 * text after the first call but parses it again each time.
 */
#include "engine/script/product_version.h"

#include <cstdio>
#include <string_view>

// The module's exported record. The engine library is linked into the module
// that defines it; test programs link the engine alone, hence the weak
// reference.
extern "C" __attribute__((weak)) const tarnex::tcx::ModuleVersionRecord oruModuleVersion;

namespace tarnex::tcx {

std::string readProductVersion(const ModuleVersionRecord* record) {
  if (record == nullptr) return {};
  const std::uint16_t* numbers = record->productVersion;
  if (numbers[0] != 0 || numbers[1] != 0 || numbers[2] != 0 || numbers[3] != 0) {
    if (record->versionTextBegin != nullptr && record->versionTextEnd > record->versionTextBegin) {
      const std::string_view text(
          record->versionTextBegin,
          static_cast<std::size_t>(record->versionTextEnd - record->versionTextBegin));
      constexpr std::string_view kMarker = "$ProductVersion: ";
      const std::size_t marker = text.find(kMarker);
      if (marker != std::string_view::npos) {
        const std::size_t value = marker + kMarker.size();
        const std::size_t close = text.find(" $", value);
        if (close != std::string_view::npos) return std::string(text.substr(value, close - value));
      }
    }
  }
  std::string joined;
  for (int i = 0; i < 4; ++i) {
    if (i != 0) joined += '.';
    joined += std::to_string(numbers[i]);
  }
  return joined;
}

ProductVersion parseVersion(const std::string& text) {
  ProductVersion version;
  version.text = text;
  // sscanf leaves the fields it does not reach untouched, so "7.2" gives 7, 2, 999, 999.
  unsigned major = 999, minor = 999, revision = 999, build = 999;
  std::sscanf(text.c_str(), "%u.%u.%u.%u", &major, &minor, &revision, &build);
  version.major = major;
  version.minor = minor;
  version.revision = revision;
  version.build = build;
  return version;
}

ProductVersion moduleProductVersion() {
  // The weak symbol's address is null when no linked object defines it, and the text is then
  // empty.
  static const std::string text = readProductVersion(&oruModuleVersion);
  return parseVersion(text);
}

}  // namespace tarnex::tcx
