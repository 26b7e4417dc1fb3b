/*
 * Feeds database pieces to the URL database library and turns its answers about URLs and keywords
 * into MatchResult lists. load hands each piece to factory_ and commits on the last one. match
 * clears the output and goes on to Url or matchKeywords, which get a checker or matcher from that
 * same factory for each call. resolver_ gives URL checks the host's reverse DNS. Library
 * exceptions are caught in load but pass through match to the caller.
 */
#include "engine/storage/zev_db.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "engine/storage/pseudo_file.h"
#include "engine/storage/tcx_resolver.h"
#include "engine/trace/trace_message.h"
#include "url_database/create_check_factory.h"
#include "url_database/keyword_matcher.h"
#include "url_database/url_checker.h"

namespace tarnex::tcx {
namespace {

constexpr int kDarEde = 1;
constexpr int kLegacyMasks = 0;
// Limits only the trace line; the matcher gets the whole text.
constexpr std::size_t kMaxTracedText = 511;

void TraceHit(const ml::Traceability& owner, const MatchResult& hit) {
  ml::TraceMessage message("db url [");
  message.appendUrl(hit.data.c_str())
      .appendText("] cat [")
      .appendNumber(hit.category)
      .appendText("] weight [")
      .appendNumber(std::uint32_t(hit.weight))
      .appendText("]");
  owner.trace(message.c_str(), ml::kTraceDetail);
}

}  // namespace

ZevDB::ZevDB(ml::SharedTracer tracer, icu::ICaseMap* caseMap, const tcx_dns_resolver& dns)
    : ZevDB(std::move(tracer), caseMap, dns,
            anon::easy::CreateCheckFactory(kDarEde, kLegacyMasks)) {}

// The tracer parameter has been moved into the base by the time resolver_ is built, so the
// resolver takes it from this->tracer(); the bare name would be the emptied parameter.
ZevDB::ZevDB(ml::SharedTracer tracer, icu::ICaseMap* caseMap, const tcx_dns_resolver& dns,
             boost::shared_ptr<um::easy::CheckFactoryI> factory)
    : ml::Traceability(std::move(tracer)),
      caseMap_(caseMap),
      factory_(std::move(factory)),
      resolver_(std::make_unique<TcxResolver>(this->tracer(), dns)) {}

ZevDB::~ZevDB() = default;

TCX_ERROR ZevDB::load(const void* data, std::size_t size, bool lastPiece) {
  try {
    // PseudoFile keeps only a pointer to this copy, so bytes has to outlive the reads; it lasts
    // until load returns, past the Commit below.
    const std::string bytes(static_cast<const char*>(data), size);
    const um::db::LoadResult loaded =
        factory_->Load(boost::shared_ptr<um::ReadableFileI>(new PseudoFile(&bytes)));
    if (loaded != um::db::LoadResult::Ok) {
      trace("failed to load db buffer", ml::kTraceLoadFailure);
      return TCX_LOAD_FAILED;
    }
    trace("loaded db buffer", ml::kTraceProgress);
    // Of three pieces, the first two are only loaded; the third is loaded and then commits them
    // all.
    if (lastPiece && factory_->Commit() != um::db::LoadResult::Ok) {
      trace("failed to commit db buffers", ml::kTraceError);
      return TCX_LOAD_FAILED;
    }
    trace("all 1 db buffers was successfully loaded", ml::kTraceProgress);
    return TCX_OK;
  } catch (const std::exception& error) {
    if (tracing()) {
      ml::TraceMessage message("Error while loading unpacked buffer: [");
      message.append(error.what()).appendText("]");
      trace(message.c_str(), ml::kTraceError);
    }
    return TCX_LOAD_FAILED;
  }
}

TCX_ERROR ZevDB::match(const char* text, int length, int mode, MatchResultList* out) {
  // Checked first, so a script lookup gets TCX_UNSUPPORTED and its out is not cleared.
  if (mode != TCX_MATCH_URL && mode != TCX_MATCH_KEYWORD) return TCX_UNSUPPORTED;
  if (out == nullptr) return TCX_INVALID_ARG;
  out->clear();
  return mode == TCX_MATCH_URL ? Url(text, *out) : matchKeywords(text, length, *out);
}

TCX_ERROR ZevDB::Url(const char* url, MatchResultList& out) {
  // Building a std::string from null is undefined, so a null URL is reported by an exception,
  // which match does not catch.
  if (url == nullptr) throw std::logic_error("ZevDB::Url: null URL");
  const boost::shared_ptr<um::easy::URLCheckerI> checker = factory_->CreateURLChecker();
  const std::string text(url);
  const um::easy::CheckResult* result = checker->Check(text, resolver_.get());
  // A white-list verdict becomes one hit made here, with the whole URL, category 0 and weight 100.
  // TCX_OK alone therefore does not tell a white URL from a black one.
  if (result->verdict == um::easy::White) {
    MatchResult& hit = out.emplace_back();
    hit.category = 0;
    hit.data = text;
    hit.weight = 100;
    if (tracing()) {
      ml::TraceMessage message("url [");
      message.appendUrl(url).appendText("] was found in white list");
      trace(message.c_str(), ml::kTraceDetail);
      TraceHit(*this, hit);
    }
    return TCX_OK;
  }
  if (result->verdict == um::easy::Black) {
    // A black verdict without matches has nothing to put in out, and TCX_FALSE keeps it apart from
    // the TCX_NO_MATCH of an unknown URL.
    if (result->matches == nullptr || result->matches->empty()) return TCX_FALSE;
    for (const um::easy::URLMatch& match : *result->matches) {
      MatchResult& hit = out.emplace_back();
      hit.category = static_cast<std::uint8_t>(match.category);
      hit.data = match.text;
      hit.weight = static_cast<std::int32_t>(match.weight);
      if (tracing()) TraceHit(*this, hit);
    }
    return TCX_OK;
  }
  if (tracing()) {
    ml::TraceMessage message("ZevDB::Url: not found url [");
    message.appendUrl(url).appendText("]");
    trace(message.c_str(), ml::kTraceDetail);
  }
  return TCX_NO_MATCH;
}

// A length of 0 is accepted and still reaches the matcher; without a case map the answer is
// TCX_FAILED, since keywords are matched on lowered text only.
TCX_ERROR ZevDB::matchKeywords(const char* text, int length, MatchResultList& out) {
  if (text == nullptr || length < 0) return TCX_INVALID_ARG;
  if (caseMap_ == nullptr) return TCX_FAILED;
  IString* loweredRaw = nullptr;
  const TCX_ERROR lowering =
      caseMap_->utf8ToLower(text, static_cast<std::size_t>(length), &loweredRaw);
  // Takes ownership before the result is looked at, so a string handed over along with an error is
  // freed as well.
  const std::unique_ptr<IString> lowered(loweredRaw);
  if (lowering != TCX_OK) return lowering;

  // A missing string or null data counts as empty text, so bytes is not read when null and the
  // matcher gets size 0.
  const char* bytes = lowered != nullptr ? lowered->data() : nullptr;
  std::size_t size = lowered != nullptr && bytes != nullptr ? lowered->size() : 0;
  if (bytes == nullptr) size = 0;
  // The matcher takes a 32-bit size; longer text is refused because the cast below would cut it
  // short.
  if (size > UINT32_MAX) return TCX_INVALID_ARG;

  out.clear();
  if (tracing()) {
    // Stops at the text's end, at 511 bytes or at a NUL, whichever comes first: 2000 bytes without
    // a NUL show 511.
    std::size_t shown = 0;
    while (shown < size && shown < kMaxTracedText && bytes[shown] != '\0') ++shown;
    ml::TraceMessage message("Examining keywords for [");
    message.appendText(bytes, shown).appendText("]");
    trace(message.c_str(), ml::kTraceDetail);
  }

  const boost::shared_ptr<um::easy::KeywordMatcherI> matcher = factory_->CreateKeywordMatcher();
  const std::vector<um::easy::KeywordMatch>* hits =
      matcher->Match(reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::uint32_t>(size));
  if (hits == nullptr || hits->empty()) return TCX_NO_MATCH;
  for (const um::easy::KeywordMatch& match : *hits) {
    MatchResult& hit = out.emplace_back();
    hit.category = static_cast<std::uint8_t>(match.category);
    hit.data = match.text;
    hit.weight = static_cast<std::int32_t>(match.weight);
    // The offset counts bytes of the lowered text, which is what the matcher saw. Lowering UTF-8
    // can change a character's byte length, so it need not fit the caller's original text.
    hit.begin = match.offset;
    hit.end = 0;
    if (tracing()) {
      ml::TraceMessage message("keyword [");
      message.appendUrl(hit.data.c_str())
          .appendText("] cat [")
          .appendNumber(hit.category)
          .appendText("] weight [")
          .appendNumber(std::uint32_t(hit.weight))
          .appendText("] begin [")
          .appendNumber(hit.begin)
          .appendText("] end [")
          .appendNumber(hit.end)
          .appendText("]");
      trace(message.c_str(), ml::kTraceDetail);
    }
  }
  return TCX_OK;
}

}  // namespace tarnex::tcx
