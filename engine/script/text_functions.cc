/*
 * Cleans, counts and decodes text byte by byte, without checking that it is valid UTF-8. The
 * decoder cuts out each stretch from '&' to ';' and hands it to the numeric or the named decoder,
 * which either append the character or report failure with the output untouched. On failure the
 * stretch is copied as it stands.
 */
#include "engine/script/text_functions.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "engine/script/html_entities.h"

namespace tarnex::tcx {
namespace {

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

bool isWordSeparator(unsigned char byte) {
  switch (byte) {
    case '\n': case '\v': case '\r': case ' ': case ',': case '.': case ':': case ';':
      return true;
    default:
      return false;
  }
}

int hexValue(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// Decodes the numeric reference whose digits start at reference[first]
// (reference = "&#...;"); false when it is to be copied unchanged.
bool decodeNumeric(std::string_view reference, std::size_t first, int base, std::string& out) {
  // A number ends at the first byte that is not a digit: "&#65;" gives "A", and "&#65xy;" gives
  // "Axy;".
  const std::size_t end = reference.size() - 1;  // the ';'
  std::uint32_t value = 0;
  std::size_t at = first;
  for (; at < end; ++at) {
    const unsigned char byte = static_cast<unsigned char>(reference[at]);
    const int digit = base == 16 ? hexValue(byte) : (std::isdigit(byte) ? byte - '0' : -1);
    if (digit < 0) break;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    // Checked after each digit, so value is at most 0x10FFFF before the next multiplication and
    // cannot overflow 32 bits, however many digits follow.
    if (value > kMaxCodePoint) return false;
  }
  // No digits, as in "&#;" or "&#x;", or a zero value: nothing has been appended yet, so the
  // caller can copy the reference.
  if (at == first || value == 0) return false;
  appendUtf8(value, out);
  if (at < end) out.append(reference.substr(at));  // the bytes after the digits, ';' too
  return true;
}

// The name comes without '&' and ';' and must match exactly, upper and lower case included. The
// search relies on htmlEntities being sorted by name in byte order.
bool decodeNamed(std::string_view name, std::string& out) {
  const HtmlEntity* begin = htmlEntities;
  const HtmlEntity* end = htmlEntities + kHtmlEntityCount;
  const HtmlEntity* found = std::lower_bound(
      begin, end, name,
      [](const HtmlEntity& entity, std::string_view key) { return std::string_view(entity.name) < key; });
  if (found == end || std::string_view(found->name) != name) return false;
  appendUtf8(found->codePoint, out);
  return true;
}

// reference is "&" + body + ";".
void decodeReference(std::string_view reference, std::string& out) {
  const std::string_view body = reference.substr(1, reference.size() - 2);
  bool decoded = false;
  if (!body.empty()) {
    if (body[0] == '#') {
      if (body.size() >= 2 && (body[1] == 'x' || body[1] == 'X')) {
        // Digits start after "&#x" at offset 3, or after "&#" at offset 2.
        decoded = decodeNumeric(reference, 3, 16, out);
      } else {
        decoded = decodeNumeric(reference, 2, 10, out);
      }
    } else {
      decoded = decodeNamed(body, out);
    }
  }
  if (!decoded) out.append(reference);
}

}  // namespace

// The lead byte tells the length and each following byte carries six bits: 0x20AC becomes E2 82
// AC.
void appendUtf8(std::uint32_t codePoint, std::string& out) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

std::string clearPunctuation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool lastWasSeparator = false;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // The 0x80 test comes first, so the locale's classes never split the bytes of a multi-byte
    // character. "Hi,  you!" becomes "Hi you ".
    const bool separator =
        byte < 0x80 && (byte == 0 || std::isspace(byte) != 0 || std::ispunct(byte) != 0);
    if (!separator) {
      out += c;
      lastWasSeparator = false;
    } else if (!lastWasSeparator) {
      out += ' ';
      lastWasSeparator = true;
    }
  }
  return out;
}

// A word is counted at its first byte, a separator at each byte: "a, b" has 2 words and 2
// separators. A tab is not a separator here, so "a\tb" is one word.
WordCount countWords(std::string_view text) {
  WordCount count;
  bool inWord = false;
  for (const char c : text) {
    if (isWordSeparator(static_cast<unsigned char>(c))) {
      ++count.separators;
      inWord = false;
    } else if (!inWord) {
      ++count.words;
      inWord = true;
    }
  }
  return count;
}

std::string decodeHtmlEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // While an '&' is open, the bytes up to the next ';' are held back and belong to it.
  std::size_t pending = std::string_view::npos;  // offset of the open '&'
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (pending == std::string_view::npos) {
      if (c == '&') {
        pending = at;
      } else {
        out += c;
      }
    } else if (c == ';') {
      decodeReference(text.substr(pending, at - pending + 1), out);
      pending = std::string_view::npos;
    }
  }
  // No ';' came, so the held bytes are written unchanged.
  if (pending != std::string_view::npos) out.append(text.substr(pending));
  return out;
}

}  // namespace tarnex::tcx
