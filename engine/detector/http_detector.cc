/*
 * Works out the content type and charset of an HTTP response while its bytes arrive. Bytes gather
 * in the header buffer until a blank line or a size cap ends it, and later ones in the body
 * buffer; headerDone_ says which phase is on. The header patterns give type, charset and length;
 * if the type needs a charset and has none, the body is tried by byte-order mark, statistical
 * detection and, once no more text is awaited, meta tags, before the default is used. Settings
 * belong before the first chunk; clear drops them with the results.
 */
#include "engine/detector/http_detector.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <string_view>

#include "engine/detector/bom_table.h"
#include "engine/trace/trace_message.h"

namespace tarnex::tcx {
namespace {

constexpr char kHttp10[] = "http/x-response-get-1-0";
// Treated as no information: the header, the statistical detector and a meta tag may each name it
// and be ignored, so that the search goes on. detectMetaCharset settles on it when tags were found
// but none named another charset.
constexpr char kBannedCharset[] = "iso-8859-1";
constexpr std::uint32_t kTraceLevel = ml::kTraceDetail;

// Longest run of blanks the content-type pattern reads: longer runs make its
// three adjacent blank repeats backtrack in cubic time.
constexpr std::size_t kMaxBlankRun = 64;

// Occurrences of a header name that the header patterns read.
constexpr std::size_t kMaxHeaderLines = 16;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// `subject` itself, or a copy in *scratch whose blank runs are cut to
// kMaxBlankRun bytes. Every blank repeat of the pattern matches any run, so
// only a charset value that holds such a run reads differently.
std::string_view ShortenBlankRuns(std::string_view subject, std::string* scratch) {
  std::size_t run = 0;
  bool longRun = false;
  for (char c : subject) {
    run = IsBlank(c) ? run + 1 : 0;
    if (run > kMaxBlankRun) {
      longRun = true;
      break;
    }
  }
  if (!longRun) return subject;
  scratch->clear();
  scratch->reserve(subject.size());
  run = 0;
  for (char c : subject) {
    run = IsBlank(c) ? run + 1 : 0;
    if (run <= kMaxBlankRun) scratch->push_back(c);
  }
  // The view points into scratch, which must outlive it, and offsets in it no longer match
  // positions in the original text.
  return *scratch;
}

// `subject` up to its (kMaxHeaderLines + 1)th case-insensitive `name`: each
// place where a header pattern can begin may cost a scan of the rest of the
// subject, so a header that repeats the name is read only so far.
std::string_view CutBeforeRepeat(std::string_view subject, std::string_view name) {
  std::size_t seen = 0;
  // The bound keeps strncasecmp inside the view, which need not end in a null byte.
  for (std::size_t i = 0; i + name.size() <= subject.size(); ++i) {
    if (strncasecmp(subject.data() + i, name.data(), name.size()) != 0) continue;
    if (++seen > kMaxHeaderLines) return subject.substr(0, i);
    i += name.size() - 1;
  }
  return subject;
}

std::string_view Prefix(const std::string& text, std::size_t limit) {
  return std::string_view(text.data(), text.size() < limit ? text.size() : limit);
}

// The text of capture group `group`, empty when it did not take part.
std::string_view Group(std::string_view subject, const int* offsets, int group) {
  const int begin = offsets[2 * group];
  const int end = offsets[2 * group + 1];
  if (begin < 0 || end < begin) return {};
  return subject.substr(std::size_t(begin), std::size_t(end - begin));
}

void ReleaseLarge(std::string* text) {
  // clear() commonly keeps the allocation, which saves work for the next response; a string that
  // grew past the header limit is swapped with an empty one so that its memory is given back.
  if (text->capacity() > HTTPDetector::kMaxHeaderSize) {
    std::string().swap(*text);
  } else {
    text->clear();
  }
}

}  // namespace

HTTPDetector::HTTPDetector(ml::SharedTracer tracer, icu::ICharsetDetector* charsetDetector,
                           icu::ICharsetConverterFactory* converterFactory)
    : ml::Traceability(std::move(tracer)),
      patterns_(HttpPatternSet::instance()),
      charsetDetector_(charsetDetector),
      converterFactory_(converterFactory) {}

HTTPDetector::~HTTPDetector() = default;

// ---------------------------------------------------------------------------
// Interface

TCX_ERROR HTTPDetector::processChunk(const char* data, std::uint32_t length) {
  if (headerDone_ == 0) {
    if (data == nullptr || length == 0) return TCX_INVALID_ARG;
    return processHeaderChunk(data, length);
  }
  // Tested before the arguments, so an empty chunk after the decision answers TCX_OK instead of
  // TCX_INVALID_ARG.
  if (isDetectionComplete()) return TCX_OK;
  if (data == nullptr || length == 0) return TCX_INVALID_ARG;
  // The header has ended without a readable content type. The default may still need a charset, in
  // which case the chunk is examined like any other body.
  if (contentType_.empty()) {
    contentType_ = settings_.defaultContentType;
    traceValue(" : cannot detect content type as bad HTTP headers use default [", contentType_);
    if (isDetectionComplete()) {
      // Decided by this call: the chunk goes with the collected body, which
      // the pipeline takes instead of the chunk.
      content_.append(data, length);
      return TCX_OK;
    }
  }
  return processBodyChunk(data, length);
}

TCX_ERROR HTTPDetector::finish(const char* data, std::uint32_t length) {
  const bool withData = data != nullptr && length != 0;
  if (headerDone_ != 0) {
    if (isDetectionComplete()) return TCX_OK;
    if (withData) content_.append(data, length);
  } else if (withData) {
    header_.append(data, length);
    findHeaderEnd();
  }
  if (parseContentType()) {
    parseContentLength();
  } else {
    contentType_ = settings_.defaultContentType;
    traceValue(" : cannot detect content type as bad HTTP headers use default [", contentType_);
  }
  if (isDetectionComplete()) return TCX_OK;
  if (headerDone_ == 0) {
    charset_ = settings_.defaultCharset;
    traceValue(" : cannot detect charset as no HTTP content use default [", charset_);
    return TCX_OK;
  }
  if (detectBomCharset() || autoDetectCharset() || detectMetaCharset()) return TCX_OK;
  charset_ = settings_.defaultCharset;
  traceValue(" : cannot detect charset use default [", charset_);
  return TCX_OK;
}

TCX_ERROR HTTPDetector::takeContent(std::string* out) {
  if (out == nullptr) return TCX_INVALID_ARG;
  if (!content_.empty()) {
    if (headerDone_ != 0) ReleaseLarge(&header_);
    out->swap(content_);
    content_.clear();
    return TCX_OK;
  }
  out->clear();
  if (headerDone_ == 0) return TCX_OK;
  // header_ doubles as a marker. The first call after a header without a body finds text in it,
  // empties it and answers TCX_OK with an empty string; the next call finds nothing and answers
  // TCX_FALSE.
  if (header_.empty()) return TCX_FALSE;
  ReleaseLarge(&header_);
  return TCX_OK;
}

TCX_ERROR HTTPDetector::clear() {
  settings_ = Settings{};
  contentType_.clear();
  charset_.clear();
  ReleaseLarge(&header_);
  ReleaseLarge(&content_);
  contentLength_ = -1;
  contentLengthOffset_ = -1;
  headerDone_ = 0;
  return TCX_OK;
}

TCX_ERROR HTTPDetector::setProperty(const Wmc* record) {
  if (record == nullptr) return TCX_INVALID_ARG;
  switch (record->id) {
    case WMC_DEFAULT_CONTENT_TYPE: settings_.defaultContentType = record->text; return TCX_OK;
    case WMC_DEFAULT_CHARSET: settings_.defaultCharset = record->text; return TCX_OK;
    case WMC_CHUNK_TYPE: settings_.chunkType = record->text; return TCX_OK;
    case WMC_SIZE_THRESHOLD: settings_.sizeThreshold = record->number; return TCX_OK;
    case WMC_DETECTION_THRESHOLD: settings_.detectionThreshold = record->number; return TCX_OK;
    default: return TCX_INVALID_ARG;
  }
}

TCX_ERROR HTTPDetector::getProperty(Wmc* record) {
  if (record == nullptr) return TCX_INVALID_ARG;
  switch (record->id) {
    case WMC_CONTENT_TYPE: record->text = contentType_; return TCX_OK;
    case WMC_CHARSET: record->text = charset_; return TCX_OK;
    case WMC_CONTENT_LENGTH:
      // A missing length is reported as 0, so the reader cannot tell it from a real length of 0.
      record->number = contentLength_ == -1 ? 0 : std::uint32_t(contentLength_);
      return TCX_OK;
    case WMC_CONTENT_LENGTH_OFFSET:
      record->number = contentLengthOffset_ == -1 ? 0 : std::uint32_t(contentLengthOffset_);
      return TCX_OK;
    default: return TCX_INVALID_ARG;
  }
}

// ---------------------------------------------------------------------------
// Chunks

TCX_ERROR HTTPDetector::processHeaderChunk(const char* data, std::uint32_t length) {
  // The whole header is kept and matched anew on each chunk, so a line cut in two by a chunk
  // border is still read.
  header_.append(data, length);
  if (tracing()) {
    ml::TraceMessage m;
    m << getName() << " : size of collected header chunks is [";
    m.appendNumber64(header_.size());
    m << "] bytes";
    trace(m.c_str(), kTraceLevel);
  }
  // The end is looked for before the cap applies: an oversized buffer that does contain the blank
  // line must still be split into header and body.
  findHeaderEnd();
  capHeader();
  if (!parseContentType()) return TCX_FALSE;
  const bool lengthFound = parseContentLength();
  if (lengthFound || settings_.chunkType != kHttp10 || headerDone_ != 0) {
    // No charset is looked for here in body bytes that came with the end of the header; they wait
    // in content_ for the next chunk or finish.
    return isDetectionComplete() ? TCX_OK : TCX_FALSE;
  }
  return TCX_FALSE;  // HTTP/1.0, header still open, no Content-Length yet
}

TCX_ERROR HTTPDetector::processBodyChunk(const char* data, std::uint32_t length) {
  const std::size_t size = content_.size();
  const std::uint64_t total = std::uint64_t(size) + length;
  // With a threshold of 4,096, 3,000 bytes held and 1,500 arriving give 4,500 and force a
  // decision, whereas a first chunk of 5,000 does not pass this test, as size is 0. A threshold of
  // 0 leaves only kMaxContentSize as the limit.
  const bool force = (size > 0 && settings_.sizeThreshold != 0 &&
                      total >= settings_.sizeThreshold) ||
                     total >= kMaxContentSize;
  content_.append(data, length);
  if (force) {
    if (tracing()) {
      ml::TraceMessage m;
      m << getName() << " : added extra content data of [";
      m.appendNumber(length);
      m << "] bytes which exceeded threshold";
      trace(m.c_str(), kTraceLevel);
    }
  }
  if (tracing()) {
    ml::TraceMessage m;
    m << getName() << " : size of collected content chunks is [";
    m.appendNumber64(content_.size());
    m << "] bytes";
    trace(m.c_str(), kTraceLevel);
  }
  // Meta tags are left out while more text may come, because detectMetaCharset can settle on
  // kBannedCharset although a later tag names another charset.
  if (!force) {
    if (detectBomCharset() || autoDetectCharset()) return TCX_OK;
    return TCX_FALSE;
  }
  if (detectBomCharset() || autoDetectCharset() || detectMetaCharset()) return TCX_OK;
  charset_ = settings_.defaultCharset;
  if (tracing()) {
    ml::TraceMessage m;
    m << getName() << " : cannot detect charset as content size threshold [";
    m.appendNumber(settings_.sizeThreshold);
    m << "] bytes use default [";
    m.append(charset_.c_str());
    m << "]";
    trace(m.c_str(), kTraceLevel);
  }
  return TCX_OK;
}

// A header without an end past kMaxHeaderSize counts as complete: what
// follows is read as body.
void HTTPDetector::capHeader() {
  // Exactly kMaxHeaderSize bytes still count as an open header. Nothing is moved to content_ here:
  // what was collected stays in header_.
  if (headerDone_ != 0 || header_.size() <= kMaxHeaderSize) return;
  headerDone_ = 1;
  if (tracing()) {
    ml::TraceMessage m;
    m << getName() << " : header exceeds [";
    m.appendNumber64(kMaxHeaderSize);
    m << "] bytes, taking what was collected as the header";
    trace(m.c_str(), kTraceLevel);
  }
}

// ---------------------------------------------------------------------------
// Steps

std::string HTTPDetector::toLowerAscii(const char* bytes, std::size_t length) {
  if (bytes == nullptr || length == 0) return std::string();
  std::string lowered(bytes, length);
  for (char& c : lowered) {
    // Only A to Z change, whatever the locale. Later comparisons with kBannedCharset and
    // httpPatterns are exact, so they depend on this.
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return lowered;
}

bool HTTPDetector::isCharsetUsable(const std::string& name) {
  if (converterFactory_ == nullptr) return false;
  icu::ICharsetConverter* converter = nullptr;
  // Converting the name to itself is only a trial: whether creation succeeds is the answer. The
  // converter is deleted at once, which does nothing when it stayed null.
  const TCX_ERROR result =
      converterFactory_->createCharsetConverter(name.c_str(), name.c_str(), &converter);
  delete converter;
  return result == TCX_OK;
}

bool HTTPDetector::findHeaderEnd() {
  // Searched from the beginning each time, so an end split between two chunks is found. With the
  // mark at 120 and 200 bytes held, 124 stay as header and 76 become the body.
  const std::size_t end = header_.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  if (header_.size() > end + 4) {
    content_.assign(header_, end + 4, std::string::npos);
    header_.resize(end + 4);
  }
  headerDone_ = 1;
  traceText(" : detected the beginning of content data");
  return true;
}

bool HTTPDetector::parseContentType() {
  std::string scratch;
  const std::string_view subject = ShortenBlankRuns(
      CutBeforeRepeat(Prefix(header_, kMaxHeaderSize), "content-type"), &scratch);
  int offsets[kPcreOffsetCount];
  const int result = patterns_.match(HttpPattern::kContentType, subject.data(), subject.size(),
                                     0, 0, offsets);
  // PCRE returns one more than the highest group that took part: 3 means type and charset in
  // groups 1 and 2, and in the other case the type is read from group 3.
  if (result < 2) return false;
  if (result == 3) {
    const std::string_view type = Group(subject, offsets, 1);
    const std::string_view charset = Group(subject, offsets, 2);
    contentType_ = toLowerAscii(type.data(), type.size());
    charset_ = toLowerAscii(charset.data(), charset.size());
    if (!isCharsetUsable(charset_)) charset_.clear();
  } else {
    const std::string_view type = Group(subject, offsets, 3);
    contentType_ = toLowerAscii(type.data(), type.size());
  }
  if (charset_ == kBannedCharset) charset_.clear();
  if (tracing()) {
    ml::TraceMessage m;
    m << getName() << " : content type [";
    m.append(contentType_.c_str());
    if (!contentType_.empty() && !charset_.empty()) {
      m << "] charset [";
      m.append(charset_.c_str());
    }
    m << "]";
    trace(m.c_str(), kTraceLevel);
  }
  return true;
}

bool HTTPDetector::parseContentLength() {
  // Blank runs are not shortened here, since contentLengthOffset_ has to be a position in header_
  // itself.
  const std::string_view subject =
      CutBeforeRepeat(Prefix(header_, kMaxHeaderSize), "content-length");
  int offsets[kPcreOffsetCount];
  const int result = patterns_.match(HttpPattern::kContentLength, subject.data(), subject.size(),
                                     0, 0, offsets);
  if (result < 2) return false;
  const std::string value(Group(subject, offsets, 1));
  contentLength_ = std::int32_t(std::strtol(value.c_str(), nullptr, 10));
  contentLengthOffset_ = offsets[2];
  if (tracing()) {
    ml::TraceMessage m;
    m << getName() << " : content length [";
    m.appendSigned(contentLength_);
    m << "] value offset [";
    m.appendSigned(contentLengthOffset_);
    m << "]";
    trace(m.c_str(), kTraceLevel);
  }
  return true;
}

bool HTTPDetector::isDetectionComplete() const {
  // An HTTP/1.0 response is held open until its Content-Length is read or its header ends, even if
  // the type is known.
  if (settings_.chunkType == kHttp10 && contentLength_ == -1 && headerDone_ == 0) return false;
  if (contentType_.empty()) return false;
  // Types that begin with an entry of this list, which a null pointer ends, need a charset as
  // well; for the rest the type is enough.
  for (int i = 0; httpPatterns[i] != nullptr; ++i) {
    if (contentType_.compare(0, std::strlen(httpPatterns[i]), httpPatterns[i]) == 0) {
      return !charset_.empty();
    }
  }
  return true;
}

bool HTTPDetector::detectBomCharset() {
  for (const BomEntry* row = bomTable; row->length != 0; ++row) {
    // The size is tested first to keep memcmp within the body: two bytes cannot match a three-byte
    // mark. The name is taken without isCharsetUsable.
    if (content_.size() >= row->length && std::memcmp(content_.data(), row->bytes, row->length) == 0) {
      charset_ = row->charset;
      traceValue(" : bom method charset [", charset_);
      return true;
    }
  }
  return false;
}

bool HTTPDetector::autoDetectCharset() {
  if (charsetDetector_ == nullptr) return false;
  icu::CharsetMatch match;
  if (charsetDetector_->detect(content_.data(), content_.size(), true, &match) != TCX_OK) {
    return false;
  }
  if (tracing()) {
    ml::TraceMessage m;
    m << getName() << " : auto detection charset [";
    m.append(match.charset.c_str());
    m << "] of weight [";
    m.appendSigned(match.confidence);
    m << "]";
    trace(m.c_str(), kTraceLevel);
  }
  // At a threshold of 50, a confidence of 50 is accepted and 49 is not. The banned name is
  // compared before lower-casing, hence its capitals.
  if (std::uint32_t(match.confidence) >= settings_.detectionThreshold &&
      match.charset != "ISO-8859-1") {
    charset_ = toLowerAscii(match.charset.data(), match.charset.size());
    traceValue(" : auto detection charset [", charset_);
    return true;
  }
  if (tracing()) {
    ml::TraceMessage m;
    m << getName() << " : auto detection cannot accept as threshold is [";
    m.appendNumber(settings_.detectionThreshold);
    m << "] and [ISO-8859-1] is banned";
    trace(m.c_str(), kTraceLevel);
  }
  return false;
}

void HTTPDetector::collectMatches(const char* subject, std::size_t length, HttpPattern pattern,
                                  std::vector<PatternMatch>* list, CollectMode mode) {
  // PCRE answers 1 for a match without groups and 2 for one with a single group; matches with
  // another result are not recorded.
  const int taken = mode == CollectMode::kCut ? 1 : 2;
  int offsets[kPcreOffsetCount];
  auto record = [&]() {
    PatternMatch entry;
    if (mode == CollectMode::kExtract) {
      const std::string_view text = Group(std::string_view(subject, length), offsets, 1);
      entry.text = toLowerAscii(text.data(), text.size());
    }
    // This is the span of the whole match, not of the group, so that detectMetaCharset can test
    // whether a comment encloses the tag.
    entry.begin = offsets[0];
    entry.end = offsets[1];
    list->push_back(entry);
    if (mode == CollectMode::kExtract) {
      traceValue(" : retrieved meta tag content [", list->back().text);
    }
  };

  // The meta patterns are searched tag by tag (see matchTag).
  const bool tags = pattern == HttpPattern::kMetaHttpEquivFirst ||
                    pattern == HttpPattern::kMetaContentFirst;
  auto match = [&](int start, int options) {
    return tags ? matchTag(pattern, subject, length, start, options, offsets)
                : patterns_.match(pattern, subject, length, start, options, offsets);
  };

  int result = match(0, 0);
  if (result < 0 || result != taken) return;
  record();
  int lastBegin = offsets[0];
  int lastEnd = offsets[1];
  for (;;) {
    int options = 0;
    // An empty match would otherwise be found again forever. After one at 10, a non-empty match
    // anchored at 10 is tried; if there is none, the search resumes at 11 without these options.
    // At the end of the subject nothing is left to try.
    if (lastBegin == lastEnd) {
      if (std::size_t(lastEnd) == length) return;
      options = PCRE_NOTEMPTY | PCRE_ANCHORED;
    }
    result = match(lastEnd, options);
    if (result == PCRE_ERROR_NOMATCH) {
      if (options == 0) return;
      ++lastEnd;  // the empty match stands; go on one byte further
      continue;
    }
    if (result < 0) return;
    if (result == taken) record();
    lastBegin = offsets[0];
    lastEnd = offsets[1];
  }
}

// The leftmost match at or after `start`, tried at every '<' in turn with the
// match anchored there and reading at most kMaxMetaTagSize bytes: an open tag
// costs a scan of its window instead of the rest of the page at every start.
int HTTPDetector::matchTag(HttpPattern pattern, const char* subject, std::size_t length,
                           int start, int options, int* offsets) const {
  for (std::size_t at = std::size_t(start); at < length; ++at) {
    const void* found = std::memchr(subject + at, '<', length - at);
    if (found == nullptr) break;
    at = std::size_t(static_cast<const char*>(found) - subject);
    // Only the end is moved in, so offsets still count from the start of the subject. A tag longer
    // than the window is not found.
    const std::size_t end = length - at > kMaxMetaTagSize ? at + kMaxMetaTagSize : length;
    const int result =
        patterns_.match(pattern, subject, end, int(at), options | PCRE_ANCHORED, offsets);
    if (result != PCRE_ERROR_NOMATCH) return result;
  }
  return PCRE_ERROR_NOMATCH;
}

bool HTTPDetector::detectMetaCharset() {
  const std::string_view subject = Prefix(content_, kMaxMetaScanSize);
  // A meta tag ends at a '>': nothing after the last one can belong to one.
  std::vector<PatternMatch> tags;
  const std::size_t lastGreater = subject.rfind('>');
  if (lastGreater != std::string_view::npos) {
    collectMatches(subject.data(), lastGreater + 1, HttpPattern::kMetaHttpEquivFirst, &tags,
                   CollectMode::kExtract);
    collectMatches(subject.data(), lastGreater + 1, HttpPattern::kMetaContentFirst, &tags,
                   CollectMode::kExtract);
  }
  // A comment ends at a "-->": nothing after the last one can belong to one,
  // and cutting it off keeps the scan linear.
  std::vector<PatternMatch> comments;
  const std::size_t lastClose = subject.rfind("-->");
  if (lastClose != std::string_view::npos) {
    collectMatches(subject.data(), lastClose + 3, HttpPattern::kComment, &comments,
                   CollectMode::kCut);
  }
  if (tags.empty()) return false;
  // Matches of kMetaHttpEquivFirst stand ahead of those of kMetaContentFirst in the list, whatever
  // their order in the page, and the first acceptable one decides.
  for (const PatternMatch& tag : tags) {
    bool inComment = false;
    for (const PatternMatch& comment : comments) {
      // A comment over 100 to 180 hides a tag at 110 to 160; one that ends before the tag does
      // not.
      if (comment.begin < tag.begin && comment.end > tag.end) {
        inComment = true;
        break;
      }
    }
    if (inComment || tag.text == kBannedCharset) continue;
    charset_ = tag.text;
    break;
  }
  if (charset_.empty()) {
    // Tags were found, but none outside a comment named another charset, so the banned name is
    // accepted here instead of leaving the choice to the default.
    charset_ = kBannedCharset;
    traceValue(" : meta tag charset [", charset_);
    return true;
  }
  // No further tag is tried after an unusable name; the callers then take the default.
  if (!isCharsetUsable(charset_)) {
    charset_.clear();
    return false;
  }
  traceValue(" : meta tag charset [", charset_);
  return true;
}

// ---------------------------------------------------------------------------
// Traces

void HTTPDetector::traceText(const char* piece) {
  if (!tracing()) return;
  ml::TraceMessage m;
  m << getName() << piece;
  trace(m.c_str(), kTraceLevel);
}

// The calls here end piece with an open bracket and leave tail to its default, so the two must
// stay a pair. The value is cut at its first null byte.
void HTTPDetector::traceValue(const char* piece, const std::string& value, const char* tail) {
  if (!tracing()) return;
  ml::TraceMessage m;
  m << getName() << piece;
  m.append(value.c_str());
  m << tail;
  trace(m.c_str(), kTraceLevel);
}

}  // namespace tarnex::tcx
