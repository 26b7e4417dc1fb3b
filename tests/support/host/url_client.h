// rzk::host::UrlClient: one URL categorizer of the module's service, reached
// the way a host reaches it: the service's IWebContentCategorizer face, its
// URL-categorizer factory, one IUrlCategorizer.
//
// Categorize hands the URL over as a NUL-terminated copy and fills the
// host's verdict record. The client holds its references until destroyed.
//
// Thread safety: one client per thread (a categorizer serialises its calls
// anyway); several clients of one service may run at once.

#ifndef RZK_TESTS_SUPPORT_HOST_URL_CLIENT_H_
#define RZK_TESTS_SUPPORT_HOST_URL_CLIENT_H_

#include <string>
#include <string_view>

#include "runtime/host/object.h"
#include "service/url_categorizer.h"
#include "service/verdict.h"
#include "service/web_content_categorizer.h"
#include "tests/support/host/host_ref.h"

namespace rzk::host {

class UrlClient {
 public:
  UrlClient() = default;

  // Makes the categorizer from `service` (any face of the service object).
  oru::result_t Open(oru::IObject* service);
  // Categorizes `url` into `*verdict`; the categorizer's result.
  oru::result_t Categorize(std::string_view url,
                           tn::web_content_categorizer_engine::Verdict* verdict);
  void Close();

  tn::web_content_categorizer_engine::IUrlCategorizer* categorizer() const {
    return categorizer_.get();
  }

 private:
  Ref<tn::web_content_categorizer_engine::IUrlCategorizer> categorizer_;
  std::string text_;
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_URL_CLIENT_H_
