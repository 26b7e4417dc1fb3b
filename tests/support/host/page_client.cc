/*
 * Drives the categorizer's interfaces in a fixed order: Open trades a service for its session
 * factory, and each Categorize takes a new session from that factory, feeds it the body, ends the
 * data and reads the verdict. Only the factory is kept between pages; the service face and the
 * session are released by their Ref on every return.
 */
#include "tests/support/host/page_client.h"

#include <algorithm>
#include <limits>

#include "runtime/result/result_codes.h"
#include "service/content_session.h"
#include "service/web_content_categorizer.h"
#include "tests/support/host/categorizer_face.h"

namespace rzk::host {

namespace categorizer = tn::web_content_categorizer_engine;

oru::result_t PageClient::Open(oru::IObject* service) {
  // Closing first means that when the face query fails, no earlier factory stays in use.
  Close();
  Ref<categorizer::IWebContentCategorizer> face;
  if (const oru::result_t result = QueryCategorizerFace(service, &face); oru::Failed(result)) {
    return result;
  }
  return face->GetContentSessionFactory(factory_.Out());
}

oru::result_t PageClient::Categorize(const Page& page, std::uint64_t chunkSize,
                                     categorizer::Verdict* verdict, PageRun* run) {
  if (!factory_) return oru::kErrorInvalidState;
  PageRun local;
  PageRun& counts = run != nullptr ? *run : local;
  counts = PageRun();

  categorizer::HttpResponseInfo response;
  response.url = oru::string_t(page.url.data(), page.url.size());
  response.contentType = oru::string_t(page.contentType.data(), page.contentType.size());
  // The field has 32 bits: a larger body is declared as 4294967295 bytes, though the loop below
  // can feed more.
  response.contentLength = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(page.body.size(), std::numeric_limits<std::uint32_t>::max()));
  const categorizer::ContentSessionOptions options{page.researchLevel, page.asapCategorization};
  Ref<categorizer::IContentSession> session;
  if (const oru::result_t result =
          factory_->CreateResponseContentSession(&response, &options, session.Out());
      oru::Failed(result)) {
    return result;
  }

  const auto* bytes = reinterpret_cast<const std::uint8_t*>(page.body.data());
  const std::uint64_t size = page.body.size();
  // A 10-byte body with chunkSize 4 goes out as 4, 4 and 2 bytes. An empty body skips the loop and
  // goes straight to EndOfData.
  const std::uint64_t step = chunkSize == 0 ? std::max<std::uint64_t>(size, 1) : chunkSize;
  for (std::uint64_t offset = 0; offset < size;) {
    const std::uint64_t length = std::min(step, size - offset);
    const categorizer::ContentChunk chunk{bytes + offset, bytes + offset + length};
    bool wantMore = false;
    if (const oru::result_t result = session->AppendContent(&chunk, &wantMore);
        oru::Failed(result)) {
      return result;
    }
    offset += length;
    counts.bytesFed += length;
    counts.chunksFed += 1;
    if (!wantMore) {
      // A refusal after the last chunk is no early stop, as offset then equals size.
      counts.stoppedEarly = offset < size;
      break;
    }
  }
  if (const oru::result_t result = session->EndOfData(); oru::Failed(result)) return result;
  return session->GetVerdict(verdict);
}

void PageClient::Close() { factory_.reset(); }

}  // namespace rzk::host
