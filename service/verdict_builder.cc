/*
 * Turns the engine's category events into a verdict and writes verdicts as text. Each category
 * event either sets the whitelisted flag and empties the lists, or adds one item to the conclusive
 * or the possible list according to its reason. BuildVerdict then sorts what was gathered and
 * copies it out, leaving the builder filled until Clear. The text form is produced by two parallel
 * sets of functions, one appending to a string and one writing to a trace stream.
 */
#include "service/verdict_builder.h"

#include <algorithm>
#include <charconv>

#include "service/service_check.h"

namespace tn::web_content_categorizer_engine {
namespace {

constexpr const char* kSource = "verdict_builder";

// Orders by category, then kind: (12,1) comes before (12,2), and both come before (15,0). Equal
// pairs compare false both ways, as std::sort requires.
bool Before(const VerdictCategory& a, const VerdictCategory& b) noexcept {
  if (a.category != b.category) return a.category < b.category;
  return a.kind < b.kind;
}

// Reads the first value (index 0) of a property. A failed call or a null value throws through
// Check, with `line` naming the check that failed; OnEvent catches it.
std::uint32_t ReadProperty(const tcx_event* event, std::uint32_t key, std::int32_t line) {
  const std::uint32_t* value = nullptr;
  int size = 0;
  const TCX_ERROR result = tcx_event_get_property(event, key, 0, &value, &size);
  service::Check(result == TCX_OK && value != nullptr, kSource, line);
  return *value;
}

// A 32-bit value has at most 10 digits, so 16 characters suffice and the conversion cannot fail.
// No NUL is written, hence the explicit length.
void AppendNumber(oru::string_t* text, std::uint32_t value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
  text->append(digits, static_cast<oru::string_t::size_type>(end - digits));
}

void AppendList(oru::string_t* text, const oru::vector_t<VerdictCategory>& list) {
  text->append("{ ");
  const std::uint64_t count = list.size();
  for (std::uint64_t i = 0; i < count; ++i) {
    AppendNumber(text, list[i].category);
    text->append("(");
    AppendNumber(text, list[i].kind);
    text->append(")");
    // The comma goes between items only, while the space follows each one, so an empty list comes
    // out as "{ }".
    if (i + 1 != count) text->append(",");
    text->append(" ");
  }
  text->append("}");
}

}  // namespace

int VerdictBuilder::OnEvent(std::uint32_t eventType, const tcx_event* event) {
  if (eventType != TCX_EVENT_CATEGORY) return 0;
  try {
    const std::uint32_t category = ReadProperty(event, PT_CATEGORY, 58);
    // The reason is not read for category 0, so the flag is set even when the event carries none.
    if (category == 0) {
      whitelisted_ = 1;
      conclusive_.clear();
      possible_.clear();
      return 0;
    }
    // The reason is read before anything is added, so a failed read leaves both lists untouched.
    return Record(category, ReadProperty(event, PT_REASON, 69));
  } catch (...) {
    // The event is dropped; the lists are as before it.
    return 0;
  }
}

int VerdictBuilder::Record(std::uint32_t category, std::uint32_t reason) {
  switch (reason) {
    // An uncertain finding goes only to the possible list, with kind 1, the same kind a database
    // finding gets in the conclusive list. The list therefore has to be known to interpret the
    // kind.
    case TCX_REASON_HEURISTIC_UNCERTAIN:
      possible_.push_back(VerdictCategory{category, 1});
      break;
    case TCX_REASON_HEURISTIC:
      conclusive_.push_back(VerdictCategory{category, 2});
      break;
    case TCX_REASON_BASES:
      conclusive_.push_back(VerdictCategory{category, 1});
      break;
    default:
      conclusive_.push_back(VerdictCategory{category, 0});
      break;
  }
  return 1;
}

void VerdictBuilder::ClearPossibleCategories() noexcept { possible_.clear(); }

// Assigning fresh vectors gives the storage back, which clear() would not do.
void VerdictBuilder::Clear() noexcept {
  whitelisted_ = 0;
  conclusive_ = oru::vector_t<VerdictCategory>();
  possible_ = oru::vector_t<VerdictCategory>();
}

// The lists are copied rather than moved, so calling this again without new events gives an equal
// verdict.
Verdict VerdictBuilder::BuildVerdict() {
  std::sort(conclusive_.begin(), conclusive_.end(), &Before);
  std::sort(possible_.begin(), possible_.end(), &Before);
  Verdict verdict;
  verdict.whitelisted = whitelisted_;
  verdict.conclusiveCategories = conclusive_;
  verdict.possibleCategories = possible_;
  return verdict;
}

oru::string_t FormatVerdict(const Verdict& verdict) {
  oru::string_t text;
  text.append("whitelisted: ");
  text.append(verdict.whitelisted != 0 ? "true" : "false");
  text.append(", conclusive categories: ");
  AppendList(&text, verdict.conclusiveCategories);
  text.append(", possible categories: ");
  AppendList(&text, verdict.possibleCategories);
  return text;
}

namespace {

// Must give the same text as AppendList; a change to the format belongs in both.
void WriteCategories(oru::TraceStream& stream, const oru::vector_t<VerdictCategory>& list) {
  stream.WriteString("{ ");
  for (std::uint64_t i = 0; i < list.size(); ++i) {
    stream.WriteInteger(static_cast<unsigned>(list[i].category)).WriteString("(");
    stream.WriteInteger(static_cast<unsigned>(list[i].kind)).WriteString(")");
    if (i + 1 != list.size()) stream.WriteString(",");
    stream.WriteString(" ");
  }
  stream.WriteString("}");
}

}  // namespace

void WriteVerdict(oru::TraceStream& stream, const Verdict& verdict) {
  stream.WriteString("whitelisted: ").WriteString(verdict.whitelisted != 0 ? "true" : "false");
  stream.WriteString(", conclusive categories: ");
  WriteCategories(stream, verdict.conclusiveCategories);
  stream.WriteString(", possible categories: ");
  WriteCategories(stream, verdict.possibleCategories);
}

}  // namespace tn::web_content_categorizer_engine
