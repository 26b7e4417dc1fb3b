// rzk::host::QueryCategorizerFace: the IWebContentCategorizer face of the
// module's service, from any face of the service object, as every client
// starts.
//
// Thread safety: as the service's own QueryInterface. No exceptions.

#ifndef RZK_TESTS_SUPPORT_HOST_CATEGORIZER_FACE_H_
#define RZK_TESTS_SUPPORT_HOST_CATEGORIZER_FACE_H_

#include "runtime/host/object.h"
#include "runtime/result/result_codes.h"
#include "service/web_content_categorizer.h"
#include "tests/support/host/host_ref.h"

namespace rzk::host {

// kErrorInvalidArgument for a null `service`, else the query's result.
inline oru::result_t QueryCategorizerFace(
    oru::IObject* service, Ref<tn::web_content_categorizer_engine::IWebContentCategorizer>* face) {
  if (service == nullptr) return oru::kErrorInvalidArgument;
  return Ref<tn::web_content_categorizer_engine::IWebContentCategorizer>::Query(service, face);
}

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_CATEGORIZER_FACE_H_
