// The module's three exports: the entry points, which hand the runtime's
// entry logic the module's class table, and the version record.

#include <cstdint>

#include "module/module_version.h"
#include "runtime/host/object.h"
#include "runtime/host/types.h"
#include "runtime/module/module_entry.h"
#include "runtime/module/object_creation_context.h"
#include "service/create_service.h"

// Generated at configure time: RZK_BUILD_ID, the source tree's commit id.
#if __has_include("rzk_build_id.h")
#include "rzk_build_id.h"
#endif
#ifndef RZK_BUILD_ID
#define RZK_BUILD_ID "0000000000000000000000000000000000000000"
#endif

namespace {

namespace categorizer = tn::web_content_categorizer_engine;

constexpr oru::ModuleClass kClasses[] = {
    {categorizer::kUpdatableWebContentCategorizerClassId,
     &categorizer::CreateUpdatableWebContentCategorizer},
};

#define RZK_VERSION_DOTTED "40.0.42.0"

constexpr char kVersionText[] =
    "$Company: The rzk_engine project $\n"
    "$FileDescription:  $\n"
    "$FileVersion: " RZK_VERSION_DOTTED
    " $\n"
    "$LegalCopyright: Copyright (c) the rzk_engine authors $\n"
    "$LegalTrademarks: No trademarks are claimed $\n"
    "$ProductName: rzk web content categorizer $\n"
    "$ProductVersion: " RZK_VERSION_DOTTED "-" RZK_BUILD_ID
    " $\n"
    "$InternalName: rzk_engine $\n"
    "$OriginalFilename: librzk_engine.so $";

static_assert(sizeof(RZK_BUILD_ID) == 41, "the build id has 40 digits");

}  // namespace

extern "C" {

__attribute__((visibility("default"))) oru::result_t oruCreateObject(
    std::uint32_t classId, oru::ObjectCreationContext* context, oru::IObject** object) noexcept {
  return oru::CreateModuleObject(kClasses, classId, context, object);
}

__attribute__((visibility("default"))) oru::result_t oruCanUnloadModule() noexcept {
  return oru::CanUnloadModule();
}

}  // extern "C"

// The text pointers are relocated by the loader, so the record is complete
// before any code of the module runs.
extern "C" __attribute__((visibility("default"))) const oru::ModuleVersion oruModuleVersion = {
    1, {40, 0, 42, 0}, {40, 0, 42, 0}, 0, kVersionText, kVersionText + sizeof(kVersionText) - 1,
};
