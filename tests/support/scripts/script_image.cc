/*
 * Builds images by appending records to one string; the well-formed writers go through
 * ScriptRecord and so RawScriptRecord, while Raw bypasses the format.
 */
#include "tests/support/scripts/script_image.h"

#include <algorithm>

namespace rzk::test {

std::string RawScriptRecord(std::uint32_t declaredLength, std::uint8_t flag,
                            std::string_view payload, std::string_view filler) {
  std::string record;
  // Low byte first whatever the host's byte order: 300 becomes 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) {
    record += static_cast<char>((declaredLength >> shift) & 0xFF);
  }
  record += static_cast<char>(flag);
  // Cut or zero-padded to 3 bytes, so the header is 8 bytes for whatever filler is passed.
  std::string pad(filler.substr(0, 3));
  pad.resize(3, '\0');
  record += pad;
  record.append(payload);
  return record;
}

std::string ScriptRecord(std::string_view payload, bool ends) {
  return RawScriptRecord(static_cast<std::uint32_t>(payload.size()), ends ? 1 : 0, payload);
}

ScriptImageWriter& ScriptImageWriter::Script(std::string_view text) {
  image_ += ScriptRecord(text, true);
  return *this;
}

ScriptImageWriter& ScriptImageWriter::SplitScript(std::string_view text, std::size_t pieces) {
  pieces = std::max<std::size_t>(pieces, 1);
  // Rounded up: 10 bytes in 4 pieces give step 3 and sizes 3, 3, 3, 1.
  const std::size_t step = (text.size() + pieces - 1) / pieces;
  for (std::size_t i = 0; i < pieces; ++i) {
    // Clamped because i * step can pass the end: 5 bytes in 4 pieces give 2, 2, 1, 0, and the
    // empty last record still carries the end flag.
    const std::size_t begin = std::min(text.size(), i * step);
    const std::size_t end = i + 1 == pieces ? text.size() : std::min(text.size(), begin + step);
    image_ += ScriptRecord(text.substr(begin, end - begin), i + 1 == pieces);
  }
  return *this;
}

ScriptImageWriter& ScriptImageWriter::Piece(std::string_view payload, bool ends) {
  image_ += ScriptRecord(payload, ends);
  return *this;
}

ScriptImageWriter& ScriptImageWriter::Raw(std::string_view bytes) {
  image_.append(bytes);
  return *this;
}

std::string RegisteringScript(std::string_view id, std::string_view type,
                              std::string_view entry, std::string_view body) {
  // The arguments go in unescaped, so a quote or backslash in them changes the Lua source.
  std::string text = "function register() return \"";
  text.append(id);
  text += "\", \"";
  text.append(type);
  text += "\", \"";
  text.append(entry);
  text += "\" end\n";
  text.append(body);
  return text;
}

}  // namespace rzk::test
