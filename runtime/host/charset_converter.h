// rzk::icu::ICharsetConverter: one conversion between two charsets, made by
// rzk::icu::ICharsetConverterFactory (it has no id of its own).
//
// Slot 3 Convert. A converter keeps the incomplete tail of its input between
// calls, so it belongs to one thread at a time.

#ifndef RZK_RUNTIME_HOST_CHARSET_CONVERTER_H_
#define RZK_RUNTIME_HOST_CHARSET_CONVERTER_H_

#include "runtime/host/object.h"
#include "runtime/host/text_range.h"

namespace rzk::icu {

class ICharsetConverter : public oru::IObject {
 public:
  // Appends the conversion of `*input` to `*output`. With `flush` false an
  // incomplete trailing sequence is kept for the next call; with true it is
  // converted (or replaced) now.
  virtual oru::result_t Convert(const TextRange* input, oru::string_t* output,
                                bool flush) noexcept = 0;

 protected:
  ~ICharsetConverter() = default;
};

}  // namespace rzk::icu

#endif  // RZK_RUNTIME_HOST_CHARSET_CONVERTER_H_
