// rzk::icu::ICharsetDetector: the host's charset detection (interface id
// 0x107eb90).
//
// Slot 3 Detect. Thread safety: the service must accept calls from several
// threads at once.

#ifndef RZK_RUNTIME_HOST_CHARSET_DETECTOR_H_
#define RZK_RUNTIME_HOST_CHARSET_DETECTOR_H_

#include "runtime/host/object.h"
#include "runtime/host/text_range.h"

namespace rzk::icu {

class ICharsetDetector : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0x107eb90;

  // Fills `*match` with the best charset of `*input`; `inputFilter` strips
  // markup before detecting. Answers 0x8000004a ("Not matched") when no
  // charset fits.
  virtual oru::result_t Detect(const TextRange* input, bool inputFilter,
                               CharsetMatch* match) noexcept = 0;

 protected:
  ~ICharsetDetector() = default;
};

}  // namespace rzk::icu

#endif  // RZK_RUNTIME_HOST_CHARSET_DETECTOR_H_
