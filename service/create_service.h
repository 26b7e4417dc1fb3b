// The service class that the module creates, and its creation.

#ifndef RZK_SERVICE_CREATE_SERVICE_H_
#define RZK_SERVICE_CREATE_SERVICE_H_

#include <cstdint>

#include "runtime/host/object.h"
#include "runtime/module/object_creation_context.h"

namespace tn::web_content_categorizer_engine {

// Class id of tn::web_content_categorizer_engine::UpdatableWebContentCategorizer.
inline constexpr std::uint32_t kUpdatableWebContentCategorizerClassId =
    0x198837f3;

// Creates the updatable categorizer service from the context and answers it
// with one reference; throws on failure, leaving nothing allocated and the
// module's object count as it was. The context and its locator are not
// null.
oru::IObject* CreateUpdatableWebContentCategorizer(
    const oru::ObjectCreationContext& context);

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_CREATE_SERVICE_H_
