/*
 * Formats verdicts and failures as plain lines or JSON objects. The line and JSON builders share
 * KindName for category kinds, and both failure forms take their code from Hex and their text from
 * GetResultText. JsonString escapes the URL and the result text; the other JSON strings are built
 * from fixed words or hexadecimal digits and go in directly.
 */
#include "tests/support/host/verdict_text.h"

#include <cstdio>

#include "runtime/result/result_text.h"

namespace rzk::host {
namespace {

using tn::web_content_categorizer_engine::Verdict;
using tn::web_content_categorizer_engine::VerdictCategory;

std::string Hex(oru::result_t result) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", result);
  return text;
}

std::string JsonList(const oru::vector_t<VerdictCategory>& list) {
  std::string out = "[";
  for (const VerdictCategory& item : list) {
    // The opening bracket is already one character, so a longer text means that an item precedes
    // this one.
    if (out.size() > 1) out += ",";
    out += "{\"category\":" + std::to_string(item.category) +
           ",\"kind\":" + std::to_string(item.kind) + ",\"kindName\":\"" + KindName(item.kind) +
           "\"}";
  }
  return out + "]";
}

}  // namespace

const char* KindName(std::uint8_t kind) {
  switch (kind) {
    case 2:
      return "heuristic";
    case 1:
      return "database";
    default:
      return "other";
  }
}

std::string ResultText(oru::result_t result) {
  const oru::ResultTextView text = oru::GetResultText(result);
  // The text is copied by its length, so it does not depend on a terminating NUL.
  return Hex(result) + " (" + std::string(text.text, text.length) + ")";
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Plain char may be signed: 0xC3 would then be negative, pass the test for control characters
    // below and be escaped. As unsigned it is 195 and is copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escape[8];
          std::snprintf(escape, sizeof(escape), "\\u%04x", byte);
          out += escape;
        } else {
          out += c;  // UTF-8 passes as it is
        }
    }
  }
  return out + "\"";
}

std::string VerdictLine(std::string_view url, const Verdict& verdict) {
  std::string out(url);
  out += verdict.whitelisted != 0 ? "\twhitelisted\tconclusive:" : "\tnot whitelisted\tconclusive:";
  // The line form leaves out the possible categories, so "none" can appear for a verdict that has
  // some; VerdictJson lists both.
  if (verdict.conclusiveCategories.empty()) return out + " none";
  for (const VerdictCategory& item : verdict.conclusiveCategories) {
    out += " " + std::to_string(item.category) + " (" + KindName(item.kind) + ")";
  }
  return out;
}

std::string VerdictJson(std::string_view url, const Verdict& verdict) {
  // JsonString adds the surrounding quotes itself, so none are written around the URL here.
  return "{\"url\":" + JsonString(url) +
         ",\"whitelisted\":" + (verdict.whitelisted != 0 ? "true" : "false") +
         ",\"conclusive\":" + JsonList(verdict.conclusiveCategories) +
         ",\"possible\":" + JsonList(verdict.possibleCategories) + "}";
}

std::string FailureLine(std::string_view url, oru::result_t result) {
  return std::string(url) + "\terror " + ResultText(result);
}

std::string FailureJson(std::string_view url, oru::result_t result) {
  const oru::ResultTextView text = oru::GetResultText(result);
  return "{\"url\":" + JsonString(url) + ",\"error\":{\"code\":\"" + Hex(result) +
         "\",\"text\":" + JsonString(std::string_view(text.text, text.length)) + "}}";
}

}  // namespace rzk::host
