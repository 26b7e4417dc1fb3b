// Streaming charset conversion with ICU's ucnv, from one named charset to
// another through UTF-16.
//
// A conversion keeps state between calls: with flush false an incomplete
// trailing sequence waits for the next call; flush true ends the stream
// (an incomplete sequence then becomes a substitution character) and the
// next call starts a new one. Bytes that do not fit the source charset are
// substituted, as ICU's default callbacks do.
//
// Thread safety: one conversion is used by one thread at a time; distinct
// conversions may be used at once. Exceptions: std::bad_alloc only.

#ifndef RZK_TESTS_SUPPORT_ICU_CHARSET_CONVERSION_H_
#define RZK_TESTS_SUPPORT_ICU_CHARSET_CONVERSION_H_

#include <unicode/ucnv.h>

#include <memory>
#include <string>
#include <string_view>

#include "tests/support/icu/status.h"

namespace rzk::test::icu {

class CharsetConversion {
 public:
  // kOk with a new conversion in *out; kInvalidArgument for an empty name;
  // kFailed for a charset that ICU does not know.
  static Status Create(const std::string& from, const std::string& to,
                       std::unique_ptr<CharsetConversion>* out);

  ~CharsetConversion();
  CharsetConversion(const CharsetConversion&) = delete;
  CharsetConversion& operator=(const CharsetConversion&) = delete;

  // Converts the next piece of the stream into *out (replacing its content).
  // kFailed when ICU refuses; the stream then starts over.
  Status Convert(std::string_view input, bool flush, std::string* out);

  // Forgets a pending incomplete sequence.
  void Reset() { restart_ = true; }

 private:
  static constexpr int kPivotSize = 1024;

  CharsetConversion(UConverter* source, UConverter* target)
      : source_(source), target_(target) {}

  UConverter* source_;
  UConverter* target_;
  UChar pivot_[kPivotSize];
  UChar* pivotSource_ = pivot_;
  UChar* pivotTarget_ = pivot_;
  bool restart_ = true;
};

}  // namespace rzk::test::icu

#endif  // RZK_TESTS_SUPPORT_ICU_CHARSET_CONVERSION_H_
