// rzk::host::PageClient: categorizes HTTP responses with the module's
// service the way a host does: the service's IWebContentCategorizer face,
// its content-session factory, then one IContentSession per page.
//
//   PageClient client;
//   client.Open(service);
//   Page page{"http://example.com/", "text/html; charset=utf-8", body};
//   Verdict verdict;
//   client.Categorize(page, 4096, &verdict);   // body fed in 4096-byte chunks
//
// Categorize creates the session with the page's URL, content type and
// length, appends the body in chunks of the given size (0: in one chunk)
// for as long as the session wants more, ends the data and reads the
// verdict. The factory reference is held until Close or destruction.
//
// Thread safety: one client per thread; the factory itself may be shared.

#ifndef RZK_TESTS_SUPPORT_HOST_PAGE_CLIENT_H_
#define RZK_TESTS_SUPPORT_HOST_PAGE_CLIENT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/host/object.h"
#include "service/content_session_factory.h"
#include "service/verdict.h"
#include "tests/support/host/host_ref.h"

namespace rzk::host {

struct Page {
  std::string url;
  std::string contentType;
  std::string_view body;  // not owned
  std::int8_t researchLevel = 3;
  std::int8_t asapCategorization = 1;
};

// What one Categorize call did.
struct PageRun {
  std::uint64_t bytesFed = 0;   // body bytes handed to AppendContent
  std::uint64_t chunksFed = 0;  // AppendContent calls
  bool stoppedEarly = false;    // the session wanted no more before the end
};

class PageClient {
 public:
  PageClient() = default;

  // Takes the content-session factory of `service` (any face of it).
  oru::result_t Open(oru::IObject* service);
  // See the file comment: the first failing call's result, else 0.
  oru::result_t Categorize(const Page& page, std::uint64_t chunkSize,
                           tn::web_content_categorizer_engine::Verdict* verdict,
                           PageRun* run = nullptr);
  void Close();

  tn::web_content_categorizer_engine::IContentSessionFactory* factory() const {
    return factory_.get();
  }

 private:
  Ref<tn::web_content_categorizer_engine::IContentSessionFactory> factory_;
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_PAGE_CLIENT_H_
