// The one class that oruCreateObject makes. Its creation is defined by the
// categorizer service library, which the module links.

#ifndef RZK_RUNTIME_MODULE_MODULE_CLASS_H_
#define RZK_RUNTIME_MODULE_MODULE_CLASS_H_

#include <cstdint>

#include "runtime/module/object_creation_context.h"

namespace oru {

// Class id of tn::web_content_categorizer_engine::UpdatableWebContentCategorizer.
inline constexpr std::uint32_t kUpdatableWebContentCategorizerClassId =
    0x198837f3;

}  // namespace oru

namespace tn::web_content_categorizer_engine {

// Creates the updatable categorizer service from the context and answers it
// with one reference; throws on failure, leaving nothing allocated and the
// module's object count as it was. The context and its locator are not
// null.
oru::IObject* CreateUpdatableWebContentCategorizer(
    const oru::ObjectCreationContext& context);

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_RUNTIME_MODULE_MODULE_CLASS_H_
