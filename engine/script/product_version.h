// The module's product version as the script module reports it: read once
// from the module's exported version record (the four numbers and the
// "$ProductVersion: ... $" line of its text) and parsed as
// major.minor.revision.build.
//
// Thread safety: moduleProductVersion may be called from any thread; the
// text is computed once (thread-safe static). Exceptions: std::bad_alloc.

#ifndef RZK_ENGINE_SCRIPT_PRODUCT_VERSION_H_
#define RZK_ENGINE_SCRIPT_PRODUCT_VERSION_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnex::tcx {

// The layout of the module's exported version record (40 bytes).
struct ModuleVersionRecord {
  std::uint32_t recordVersion;
  std::uint16_t fileVersion[4];
  std::uint16_t productVersion[4];
  std::uint32_t reserved;
  const char* versionTextBegin;
  const char* versionTextEnd;
};

static_assert(sizeof(ModuleVersionRecord) == 40);
static_assert(offsetof(ModuleVersionRecord, productVersion) == 12);
static_assert(offsetof(ModuleVersionRecord, versionTextBegin) == 24);

struct ProductVersion {
  std::string text;
  std::uint32_t major = 999;
  std::uint32_t minor = 999;
  std::uint32_t revision = 999;
  std::uint32_t build = 999;
};

// The version text of record: the "$ProductVersion: " value when the four
// numbers are not all 0 and the line is closed by " $", else the four numbers
// joined by ".". A null record gives an empty text.
std::string readProductVersion(const ModuleVersionRecord* record);

// "%u.%u.%u.%u" from text; numbers not present stay 999.
ProductVersion parseVersion(const std::string& text);

// parseVersion of the module's version text (the record the module exports;
// none in programs that link the engine without the module: all 999).
ProductVersion moduleProductVersion();

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_PRODUCT_VERSION_H_
