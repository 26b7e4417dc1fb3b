/*
 * Runs a resumable conversion between two ICU converters. Create opens both and hands them to the
 * object, which closes them; Convert feeds one piece through the pivot buffer, whose pointers
 * persist between calls. The restart flag makes the next ICU call discard that state.
 */
#include "tests/support/icu/charset_conversion.h"

#include <algorithm>

namespace rzk::test::icu {

Status CharsetConversion::Create(const std::string& from, const std::string& to,
                                 std::unique_ptr<CharsetConversion>* out) {
  out->reset();
  if (from.empty() || to.empty()) return Status::kInvalidArgument;
  UErrorCode error = U_ZERO_ERROR;
  UConverter* source = ucnv_open(from.c_str(), &error);
  if (U_FAILURE(error)) return Status::kFailed;
  UConverter* target = ucnv_open(to.c_str(), &error);
  if (U_FAILURE(error)) {
    // No object owns the source converter yet, so it must be closed here.
    ucnv_close(source);
    return Status::kFailed;
  }
  out->reset(new CharsetConversion(source, target));
  return Status::kOk;
}

CharsetConversion::~CharsetConversion() {
  ucnv_close(source_);
  ucnv_close(target_);
}

Status CharsetConversion::Convert(std::string_view input, bool flush, std::string* out) {
  out->clear();
  // An empty view may hold a null pointer; ICU gets a real address instead.
  const char* source = input.empty() ? "" : input.data();
  const char* sourceLimit = source + input.size();
  std::size_t written = 0;
  out->resize(std::max<std::size_t>(64, input.size() * 2 + 16));
  for (;;) {
    // Recomputed on each pass because resizing may move the string's storage.
    char* target = out->data() + written;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_convertEx(target_, source_, &target, out->data() + out->size(), &source, sourceLimit,
                   pivot_, &pivotSource_, &pivotTarget_, pivot_ + kPivotSize, restart_, flush,
                   &error);
    // Cleared before any retry: a restart after an overflow would lose text already waiting in the
    // pivot.
    restart_ = false;
    written = static_cast<std::size_t>(target - out->data());
    if (error == U_BUFFER_OVERFLOW_ERROR) {
      out->resize(out->size() * 2);
      continue;
    }
    if (U_FAILURE(error)) {
      out->clear();
      restart_ = true;
      return Status::kFailed;
    }
    break;
  }
  out->resize(written);
  if (flush) restart_ = true;
  return Status::kOk;
}

}  // namespace rzk::test::icu
