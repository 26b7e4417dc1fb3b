// tn::web_content_categorizer_engine::detail::ITcxController (interface id
// 0x0bc237b8): the module-inner face of a categorizer service that gives a
// share of its engine.
//
// Slot 3 GetEngine. Thread safety: any thread.

#ifndef RZK_SERVICE_DETAIL_TCX_CONTROLLER_H_
#define RZK_SERVICE_DETAIL_TCX_CONTROLLER_H_

#include <memory>

#include "runtime/host/object.h"
#include "service/tcx_engine.h"

namespace tn::web_content_categorizer_engine::detail {

class ITcxController : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0x0bc237b8;

  // A new share of the service's engine.
  virtual std::shared_ptr<tn::engines::TcxEngine> GetEngine() noexcept = 0;

 protected:
  ~ITcxController() = default;
};

}  // namespace tn::web_content_categorizer_engine::detail

#endif  // RZK_SERVICE_DETAIL_TCX_CONTROLLER_H_
