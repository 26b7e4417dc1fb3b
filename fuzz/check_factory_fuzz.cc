// "DOZO" images through every check factory, with the answers checked.
//
// Input: a selector byte, then the rest.
//   bits 0-1  the factory: CreateCheckFactory(kind & 1, kind >> 1), that is
//             ZEV or DarEde checkers over legacy or joint masks;
//   bit 2     clear: the rest is a u32 image length L (little-endian), L raw
//             image bytes, then query lines; set: the rest is lines that
//             build images through the test writer (offsets, sizes and counts
//             stay consistent) mixed with query lines;
//   bit 3     the library's trace sink installed (fault lines formatted);
//   bit 4     the images also loaded into a bare database whose URL-hash
//             walk is run both ways, replaying the positions found while
//             recording and searching the recorded keys afresh (the slow
//             path): the answers must agree, and equal a plain walk of
//             the black set.
// Query lines: "u<url>" is checked, "k<text>" is matched against the
// keywords, "n<name>" is a name the resolver answers for an IP host.
// Builder lines (see Build): "S" a category set, "B"/"W" a black/white mask,
// "H"/"h" a black/white URL hash, "M"/"m" many of them (the bucket index),
// "K" a keyword, "F" a header field overridden, "O" the section order,
// "G" a gap before every section, "T" the image cut short, "L" the next
// image.
//
// Every image is loaded (a Load that throws or fails is followed by the
// others), the factory committed whatever happened, and then queried.
// Checked: verdicts are NotFound, White or Black; only Black lists matches;
// a reused checker or matcher answers as a new one; a check with the
// resolver answers as one without it when the host is not an IP address
// (and the resolver is not asked); keyword matches lie inside the text and
// show its bytes. For images built whole, every match names a written
// (category, weight) pair, and a URL match's text is a written mask or hash
// slice. A crash, a sanitizer report, a leak or a hang is a finding too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/keyword_section.h"
#include "tests/support/dozo/mask_section.h"
#include "tests/support/dozo/memory_file.h"
#include "url_database/check_factory.h"
#include "url_database/create_check_factory.h"
#include "url_database/db/database.h"
#include "url_database/errors.h"
#include "url_database/hash/url_hash_set.h"
#include "url_database/hash/url_hash_walk.h"
#include "url_database/mask/legacy/legacy_url_masks.h"
#include "url_database/url/canonical_url.h"
#include "url_database/trace.h"
#include "url_database/url/parsed_url.h"

namespace {

// Takes the library's trace lines; checks their level and text.
class CheckingSink : public um::TraceLoggerI {
 public:
  void Write(const std::string& text, int32_t level) override {
    if (level < um::Info || level > um::Debug || text.empty()) std::abort();
  }
};

class InputResolver : public um::easy::IPResolverI {
 public:
  std::vector<std::string> Resolve(const std::string&) override {
    ++asked;
    return names;
  }
  std::vector<std::string> names;
  int asked = 0;
};

struct Queries {
  std::vector<std::string> urls;
  std::vector<std::string> texts;
  InputResolver resolver;
};

// What the built images hold, for the match checks.
struct Written {
  bool exact = true;  // no field overridden, no image cut short
  std::set<std::string> texts;
  std::set<std::pair<uint32_t, uint32_t>> pairs;
};

bool QueryLine(std::string_view line, Queries& q) {
  const std::string body(line.substr(1));
  switch (line[0]) {
    case 'u':
      q.urls.push_back(body);
      return true;
    case 'k':
      q.texts.push_back(body);
      return true;
    case 'n':
      q.resolver.names.push_back(body);
      return true;
    default:
      return false;
  }
}

template <class F>
void ForEachLine(std::string_view rest, F f) {
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == rest.size() ? end : end + 1);
    if (!line.empty()) f(line);
  }
}

uint32_t U32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// One image in the making.
class Builder {
 public:
  explicit Builder(Written& written) : written_(written) {}

  void Line(std::string_view line) {
    const std::string body(line.substr(1));
    // A mask ends at its NUL in the section.
    const std::string mask = body.substr(0, body.find('\0'));
    switch (line[0]) {
      case 'S': {  // "S" pairs of (category, weight) bytes
        std::vector<rzk::test::CategoryPair> pairs;
        for (size_t i = 0; i + 1 < body.size() && pairs.size() < 8; i += 2) {
          pairs.emplace_back(static_cast<uint8_t>(body[i]), static_cast<uint8_t>(body[i + 1]));
        }
        for (const auto& p : pairs) written_.pairs.emplace(p.first, p.second);
        sets_.push_back(writer_.AddSet(pairs));
        break;
      }
      case 'B':
        rzk::test::AddBlackMask(writer_, mask, NextSet());
        written_.texts.insert(mask);
        break;
      case 'W':
        rzk::test::AddWhiteMask(writer_, mask);
        written_.texts.insert(mask);
        break;
      case 'H':
        writer_.AddBlackHash(body, NextSet());
        written_.texts.insert(body);
        break;
      case 'h':
        writer_.AddWhiteHash(body);
        written_.texts.insert(body);
        break;
      case 'M':    // "M" <count / 16> <slice prefix>: black hashes prefix0 ...
      case 'm': {  // and white ones
        if (body.empty()) break;
        const size_t count = 16 * static_cast<size_t>(static_cast<uint8_t>(body[0]));
        const std::string prefix = body.substr(1);
        for (size_t i = 0; i < count; ++i) {
          const std::string slice = prefix + std::to_string(i);
          if (line[0] == 'M') {
            writer_.AddBlackHash(slice, NextSet());
          } else {
            writer_.AddWhiteHash(slice);
          }
          written_.texts.insert(slice);
        }
        break;
      }
      case 'K': {  // bytes as Latin-1 code units
        std::vector<uint16_t> units;
        for (const char c : body) units.push_back(c == 0 ? '0' : static_cast<uint8_t>(c));
        rzk::test::AddKeywordUnits(writer_, units, NextSet());
        break;
      }
      case 'F':  // "F" <field index> <u32 value>
        if (body.empty()) break;
        writer_.Override(static_cast<rzk::test::Field>(4 * (static_cast<uint8_t>(body[0]) % 23)),
                         U32(body, 1));
        written_.exact = false;
        break;
      case 'O': {  // "O" section ids
        std::vector<um::db::SectionId> order;
        std::set<int> seen;
        for (const char c : body) {
          const int id = static_cast<uint8_t>(c) % um::db::SectionCount;
          if (seen.insert(id).second) order.push_back(static_cast<um::db::SectionId>(id));
        }
        writer_.SetOrder(order);
        break;
      }
      case 'G':
        writer_.SetGap(body.empty() ? 0 : static_cast<uint8_t>(body[0]));
        break;
      case 'T':  // "T" <u32 length>
        cut_ = U32(body, 0);
        written_.exact = false;
        break;
      default:
        break;
    }
  }

  std::string Image() const {
    std::string image = writer_.Build();
    if (cut_ < image.size()) image.resize(cut_);
    return image;
  }

 private:
  // The set for the next linked entry: the written sets in turn.
  uint16_t NextSet() {
    if (sets_.empty()) {
      sets_.push_back(writer_.AddSet({{1, 10}}));
      written_.pairs.emplace(1, 10);
    }
    return sets_[next_++ % sets_.size()];
  }

  Written& written_;
  rzk::test::ImageWriter writer_;
  std::vector<uint16_t> sets_;
  size_t next_ = 0;
  size_t cut_ = SIZE_MAX;
};

struct Answer {
  bool threw = false;
  uint32_t verdict = 0;
  std::vector<um::easy::URLMatch> matches;
};

bool Same(const Answer& a, const Answer& b) {
  if (a.threw != b.threw || a.verdict != b.verdict || a.matches.size() != b.matches.size()) {
    return false;
  }
  for (size_t i = 0; i < a.matches.size(); ++i) {
    if (a.matches[i].category != b.matches[i].category ||
        a.matches[i].weight != b.matches[i].weight || a.matches[i].text != b.matches[i].text) {
      return false;
    }
  }
  return true;
}

Answer Ask(um::easy::URLCheckerI& checker, const std::string& url,
           um::easy::IPResolverI* resolver) {
  Answer answer;
  try {
    const um::easy::CheckResult* result = checker.Check(url, resolver);
    answer.verdict = result->verdict;
    if (result->matches == nullptr) std::abort();
    answer.matches = *result->matches;
  } catch (const um::Error&) {
    answer.threw = true;  // "url parse error"
  }
  return answer;
}

void CheckAnswer(const Answer& a, const Written* written) {
  if (a.verdict > um::easy::Black) std::abort();
  if (a.verdict != um::easy::Black && !a.matches.empty()) std::abort();
  if (written == nullptr) return;
  for (const um::easy::URLMatch& m : a.matches) {
    if (written->texts.count(m.text) == 0) std::abort();
    if (written->pairs.count({m.category, m.weight}) == 0) std::abort();
  }
}

bool IpHost(const std::string& url) {
  um::StringParsedURL parsed;
  um::StringParsedURL::Parse(parsed, url.begin(), url.end());
  return parsed.Has(um::StringParsedURL::Property::IPHost);
}

void CheckKeywords(const std::vector<um::easy::KeywordMatch>& hits, const std::string& text,
                   const Written* written) {
  for (const um::easy::KeywordMatch& m : hits) {
    std::string_view shown = m.text;
    if (!shown.empty() && shown.front() == '*') shown.remove_prefix(1);
    if (!shown.empty() && shown.back() == '*') shown.remove_suffix(1);
    if (shown.empty() || uint64_t{m.offset} + shown.size() > text.size() ||
        std::string_view(text).substr(m.offset, shown.size()) != shown) {
      std::abort();
    }
    if (written != nullptr && written->pairs.count({m.category, m.weight}) == 0) std::abort();
  }
}

void Query(um::easy::CheckFactoryI& factory, bool dar_ede, Queries& q, const Written* written) {
  boost::shared_ptr<um::easy::URLCheckerI> reused = factory.CreateURLChecker();
  for (const std::string& url : q.urls) {
    const Answer plain = Ask(*factory.CreateURLChecker(), url, nullptr);
    CheckAnswer(plain, written);
    if (!Same(plain, Ask(*reused, url, nullptr))) std::abort();
    const int asked = q.resolver.asked;
    const Answer resolved = Ask(*reused, url, &q.resolver);
    CheckAnswer(resolved, written);
    if (!plain.threw && !IpHost(url)) {
      if (q.resolver.asked != asked || !Same(plain, resolved)) std::abort();
    }
    if (!Same(resolved, Ask(*factory.CreateURLChecker(), url, &q.resolver))) std::abort();
  }
  if (!dar_ede) {
    // ZEV factories make no keyword matcher.
    try {
      factory.CreateKeywordMatcher();
    } catch (const um::Error&) {
      return;
    }
    std::abort();
  }
  boost::shared_ptr<um::easy::KeywordMatcherI> matcher = factory.CreateKeywordMatcher();
  for (const std::string& text : q.texts) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<uint32_t>(text.size());
    const std::vector<um::easy::KeywordMatch> fresh =
        *factory.CreateKeywordMatcher()->Match(bytes, length);
    CheckKeywords(fresh, text, written);
    const std::vector<um::easy::KeywordMatch>& again = *matcher->Match(bytes, length);
    if (again.size() != fresh.size()) std::abort();
    for (size_t i = 0; i < fresh.size(); ++i) {
      if (again[i].category != fresh[i].category || again[i].weight != fresh[i].weight ||
          again[i].text != fresh[i].text || again[i].offset != fresh[i].offset) {
        std::abort();
      }
    }
  }
}

bool SameMatches(const std::vector<um::easy::URLMatch>& a, const std::vector<um::easy::URLMatch>& b) {
  Answer x, y;
  x.matches = a;
  y.matches = b;
  return Same(x, y);
}

void WalkBothWays(const std::vector<std::string>& images, const std::vector<std::string>& urls) {
  um::db::Database database(false);
  database.AttachMaskEngines(std::make_unique<um::db::mask::LegacyURLMasks>(),
                             std::make_unique<um::db::mask::LegacyURLMasks>());
  database.CreateMaskLoadPhaseData();
  for (const std::string& image : images) {
    try {
      database.Load(rzk::test::MakeFile(image), um::db::LoadURLData);
    } catch (const std::exception&) {
    }
  }
  try {
    database.Commit();
  } catch (const std::exception&) {
  }
  const um::db::URLHashSet& white = database.whiteHashes();
  const um::db::URLHashSet& black = database.blackHashes();
  for (size_t i = 0; i < urls.size(); ++i) {
    um::StringParsedURL parsed;
    um::StringParsedURL::Parse(parsed, urls[i].begin(), urls[i].end());
    if (parsed.Has(um::StringParsedURL::Property::ParseFailed)) continue;
    um::CanonicalURL url;
    url.Build(parsed, /*cutQuery=*/(i & 1) != 0);
    std::vector<um::easy::URLMatch> white_matches[2], black_matches[2], plain;
    bool white_hit[2], black_hit[2];
    for (int way = 0; way < 2; ++way) {
      um::db::URLHashWalk walk(white, black, database.categoryWeightSets());
      walk.SetCurrentSet(white);
      walk.SetReplaySet(way == 0 ? &black : nullptr);
      white_hit[way] = walk.WalkAndRecord(url, white_matches[way]);
      walk.SetCurrentSet(black);
      black_hit[way] = walk.Replay(black_matches[way]);
    }
    if (white_hit[0] != white_hit[1] || black_hit[0] != black_hit[1] ||
        !SameMatches(white_matches[0], white_matches[1]) ||
        !SameMatches(black_matches[0], black_matches[1])) {
      std::abort();
    }
    if (!white_hit[0]) {
      // Every slice was recorded: the replay is the plain walk.
      um::db::URLHashWalk walk(white, black, database.categoryWeightSets());
      if (walk.Walk(black, url, plain) != black_hit[0] || !SameMatches(plain, black_matches[0])) {
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  Queries queries;
  Written written;
  std::vector<std::string> images;
  if (selector & 4) {
    std::vector<Builder> builders;
    builders.emplace_back(written);
    ForEachLine(rest, [&](std::string_view line) {
      if (QueryLine(line, queries)) return;
      if (line[0] == 'L') {
        builders.emplace_back(written);
      } else {
        builders.back().Line(line);
      }
    });
    for (const Builder& b : builders) images.push_back(b.Image());
  } else {
    if (rest.size() < 4) return 0;
    size_t length = U32(rest, 0);
    if (length > rest.size() - 4) length = rest.size() - 4;
    images.emplace_back(rest.substr(4, length));
    ForEachLine(rest.substr(4 + length), [&](std::string_view line) { QueryLine(line, queries); });
  }

  static const boost::shared_ptr<um::TraceLoggerI> sink(new CheckingSink);
  um::SetTraceLogger((selector & 8) ? sink : boost::shared_ptr<um::TraceLoggerI>());

  const int kind = selector & 3;
  boost::shared_ptr<um::easy::CheckFactoryI> factory =
      anon::easy::CreateCheckFactory(kind & 1, kind >> 1);
  // As the engine does: a Load that fails or throws (bad keyword data
  // passes through by design) is a failed piece; the other pieces, the
  // commit and the queries go on from the state it left.
  for (const std::string& image : images) {
    try {
      factory->Load(rzk::test::MakeFile(image));
    } catch (const std::exception&) {
    }
  }
  try {
    factory->Commit();
  } catch (const std::exception&) {
  }
  if (selector & 16) WalkBothWays(images, queries.urls);
  Query(*factory, (kind & 1) != 0, queries, (selector & 4) && written.exact ? &written : nullptr);
  return 0;
}
