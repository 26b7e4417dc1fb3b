/*
 * Lower-cases UTF-8 through an ICU case map opened for each call and closed by its unique_ptr on
 * every return. LowerUtf8 writes straight into the output string, retries once with the size ICU
 * asks for, then trims to the length written.
 */
#include "tests/support/icu/case_mapping.h"

#include <unicode/ucasemap.h>

#include <climits>
#include <memory>

namespace rzk::test::icu {
namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

}  // namespace

Status LowerUtf8(std::string_view input, std::string* out) {
  out->clear();
  if (input.empty()) return Status::kOk;
  // ICU takes lengths as int32_t, so the input and the enlarged output size must both fit the
  // casts below.
  if (input.size() > INT32_MAX / 3) return Status::kFailed;
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &error));
  if (U_FAILURE(error)) return Status::kFailed;
  const auto inputSize = static_cast<std::int32_t>(input.size());
  // Lower-casing rarely grows a text; one retry covers the rest.
  out->resize(input.size() + 16);
  std::int32_t length = ucasemap_utf8ToLower(map.get(), out->data(),
                                             static_cast<std::int32_t>(out->size()),
                                             input.data(), inputSize, &error);
  // On overflow ICU still returns the full length needed. The error must be cleared first, because
  // ICU calls do nothing when handed a failure code.
  if (error == U_BUFFER_OVERFLOW_ERROR) {
    error = U_ZERO_ERROR;
    out->resize(static_cast<std::size_t>(length));
    // The buffer now has no room for a NUL; ICU reports that as a warning, which U_FAILURE does
    // not count.
    length = ucasemap_utf8ToLower(map.get(), out->data(), length, input.data(), inputSize,
                                  &error);
  }
  if (U_FAILURE(error)) {
    out->clear();
    return Status::kFailed;
  }
  out->resize(static_cast<std::size_t>(length));
  return Status::kOk;
}

const char* StatusName(Status status) {
  switch (status) {
    case Status::kOk: return "ok";
    case Status::kNotMatched: return "not matched";
    case Status::kInvalidArgument: return "invalid argument";
    case Status::kFailed: return "failed";
  }
  return "unknown";
}

}  // namespace rzk::test::icu
