// Creation of the updatable categorizer service. Until the service is
// built, creation fails with "Not implemented", which oruCreateObject
// answers.

#include "runtime/exception/result_code_exception.h"
#include "runtime/module/module_class.h"
#include "runtime/result/result_codes.h"

namespace tn::web_content_categorizer_engine {

oru::IObject* CreateUpdatableWebContentCategorizer(
    const oru::ObjectCreationContext& context) {
  (void)context;
  throw oru::ResultCodeException(__FILE__, __LINE__, "Expression failed",
                                 oru::kErrorNotImplemented);
}

}  // namespace tn::web_content_categorizer_engine
