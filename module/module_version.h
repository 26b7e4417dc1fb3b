// The module's exported version record and its version text.
//
// The record's layout (40 bytes, little-endian) is part of the module's
// exported interface. The text is nine lines "$Key: value $" joined by line
// feeds; its ProductVersion value is the dotted version, a hyphen and the
// 40-digit commit id of the sources the module was built from.
//
// Thread safety: constant after load.

#ifndef RZK_MODULE_MODULE_VERSION_H_
#define RZK_MODULE_MODULE_VERSION_H_

#include <cstddef>
#include <cstdint>

namespace oru {

struct ModuleVersion {
  uint32_t recordVersion;
  uint16_t fileVersion[4];     // major, minor, build, revision
  uint16_t productVersion[4];  // major, minor, build, revision
  uint32_t reserved;
  const char* versionTextBegin;
  const char* versionTextEnd;  // the text's terminating NUL
};

static_assert(sizeof(ModuleVersion) == 40);
static_assert(offsetof(ModuleVersion, fileVersion) == 4);
static_assert(offsetof(ModuleVersion, productVersion) == 12);
static_assert(offsetof(ModuleVersion, versionTextBegin) == 24);
static_assert(offsetof(ModuleVersion, versionTextEnd) == 32);

}  // namespace oru

#endif  // RZK_MODULE_MODULE_VERSION_H_
