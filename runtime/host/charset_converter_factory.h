// rzk::icu::ICharsetConverterFactory: the host's maker of charset converters
// (interface id 0x1b2b7d0f).
//
// Slot 3 CreateCharsetConverter. Thread safety: the service must accept calls
// from several threads at once.

#ifndef RZK_RUNTIME_HOST_CHARSET_CONVERTER_FACTORY_H_
#define RZK_RUNTIME_HOST_CHARSET_CONVERTER_FACTORY_H_

#include "runtime/host/charset_converter.h"
#include "runtime/host/object.h"
#include "runtime/string/basic_string.h"

namespace rzk::icu {

class ICharsetConverterFactory : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0x1b2b7d0f;

  // `*converter` receives a new converter (one reference) from charset
  // `*inputCharset` to `*outputCharset`; an unknown charset answers
  // 0x80000046 ("Invalid argument").
  virtual oru::result_t CreateCharsetConverter(const oru::string_t* inputCharset,
                                               const oru::string_t* outputCharset,
                                               ICharsetConverter** converter) noexcept = 0;

 protected:
  ~ICharsetConverterFactory() = default;
};

}  // namespace rzk::icu

#endif  // RZK_RUNTIME_HOST_CHARSET_CONVERTER_FACTORY_H_
