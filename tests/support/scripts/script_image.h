// Writes script-database images for tests: records of {u32 little-endian
// payload length, end flag byte, 3 filler bytes, payload}. A script text is
// one record with the end flag, or split over several records (the last one
// flagged). Hostile images come from the raw pieces: a declared length that
// differs from the payload, a cut image, records without any end flag.
//
// Thread safety: a writer is used by one thread.

#ifndef RZK_TESTS_SUPPORT_SCRIPTS_SCRIPT_IMAGE_H_
#define RZK_TESTS_SUPPORT_SCRIPTS_SCRIPT_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rzk::test {

// One record whose declared length is the payload's.
std::string ScriptRecord(std::string_view payload, bool ends = true);
// One record with any declared length (hostile when it differs), any flag
// byte and filler.
std::string RawScriptRecord(std::uint32_t declaredLength, std::uint8_t flag,
                            std::string_view payload, std::string_view filler = {"\0\0\0", 3});

class ScriptImageWriter {
 public:
  // text as one flagged record.
  ScriptImageWriter& Script(std::string_view text);
  // text cut into `pieces` records of near-equal size, the last flagged.
  ScriptImageWriter& SplitScript(std::string_view text, std::size_t pieces);
  // One record of a text, flagged or not.
  ScriptImageWriter& Piece(std::string_view payload, bool ends);
  // Bytes as they are.
  ScriptImageWriter& Raw(std::string_view bytes);

  const std::string& Image() const { return image_; }
  // The image's first `size` bytes.
  std::string Truncated(std::size_t size) const { return image_.substr(0, size); }

 private:
  std::string image_;
};

// Lua source of a script that follows the registration contract: register
// answers (id, type, entry); body is the rest of the script (defining the
// entry point, as a rule).
std::string RegisteringScript(std::string_view id, std::string_view type,
                              std::string_view entry, std::string_view body = {});

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_SCRIPTS_SCRIPT_IMAGE_H_
