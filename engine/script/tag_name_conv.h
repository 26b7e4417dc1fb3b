// Conversions from the tokenizer's 32-bit characters back to bytes.
//
// The binding feeds each input byte as a signed 8-bit value widened to 32
// bits, so cutting a character to its low byte gives the input byte back
// (0x80-0xFF included). Names are also lower-cased in 'A'..'Z'; a name
// character outside -128..255 (never produced from bytes) becomes 0xFF.
//
// Thread safety: stateless. Exceptions: std::bad_alloc from the string
// forms.

#ifndef RZK_ENGINE_SCRIPT_TAG_NAME_CONV_H_
#define RZK_ENGINE_SCRIPT_TAG_NAME_CONV_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnex::tcx {

struct TruncatingWcharTagToCharConv {
  // One character of a tag or attribute name.
  static char nameChar(wchar_t ch) {
    const std::int32_t value = static_cast<std::int32_t>(ch);
    if (value < -128 || value > 255) return static_cast<char>(0xFF);
    if (value >= 'A' && value <= 'Z') return static_cast<char>(value + ('a' - 'A'));
    return static_cast<char>(static_cast<std::uint8_t>(value & 0xFF));
  }
  // One character of text, script text or an attribute value.
  static char textChar(wchar_t ch) {
    return static_cast<char>(static_cast<std::uint8_t>(static_cast<std::uint32_t>(ch) & 0xFF));
  }

  static std::string name(const std::wstring& text) {
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = nameChar(text[i]);
    return out;
  }
  static void appendText(const wchar_t* text, std::size_t count, std::string* out) {
    const std::size_t base = out->size();
    out->resize(base + count);
    for (std::size_t i = 0; i < count; ++i) (*out)[base + i] = textChar(text[i]);
  }
  static std::string text(const wchar_t* text, std::size_t count) {
    std::string out;
    appendText(text, count, &out);
    return out;
  }
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_TAG_NAME_CONV_H_
