// rzk::icu::ICaseMap: the host's case mapping (interface id 0x4cd331b7).
//
// Slot 3 Utf8ToLower. Thread safety: the service must accept calls from
// several threads at once.

#ifndef RZK_RUNTIME_HOST_CASE_MAP_H_
#define RZK_RUNTIME_HOST_CASE_MAP_H_

#include "runtime/host/object.h"
#include "runtime/host/text_range.h"

namespace rzk::icu {

class ICaseMap : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0x4cd331b7;

  // Appends the lower-cased form of the UTF-8 text `*input` to `*output`.
  virtual oru::result_t Utf8ToLower(const TextRange* input, oru::string_t* output) noexcept = 0;

 protected:
  ~ICaseMap() = default;
};

}  // namespace rzk::icu

#endif  // RZK_RUNTIME_HOST_CASE_MAP_H_
