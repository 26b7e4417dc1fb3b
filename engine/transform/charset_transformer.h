// CharsetTransformer: the content pipeline's conversion stage. Converts a
// response body, chunk by chunk, from the source charset (WMC_SOURCE_CHARSET)
// to the target charset (WMC_TARGET_CHARSET) with a converter that it makes
// from the converter factory on the first chunk and keeps until clear.
//
// transform converts without flushing, so a multibyte sequence split between
// two chunks waits in the converter for the next one; finish flushes.
//
// Ownership: borrows the converter factory (it must outlive the transformer)
// and owns its converter. Every IString handed out belongs to the caller.
// Thread safety: one transformer is used by one thread at a time.
// Exceptions: std::bad_alloc; whatever the factory and the converter throw.

#ifndef RZK_ENGINE_TRANSFORM_CHARSET_TRANSFORMER_H_
#define RZK_ENGINE_TRANSFORM_CHARSET_TRANSFORMER_H_

#include <cstddef>
#include <string>

#include "engine/tcx.h"
#include "engine/transform/transformer.h"

namespace tarnex::tcx {

class CharsetTransformer : public TCXTransformer {
 public:
  explicit CharsetTransformer(icu::ICharsetConverterFactory* converterFactory)
      : converterFactory_(converterFactory) {}
  ~CharsetTransformer() override;

  CharsetTransformer(const CharsetTransformer&) = delete;
  CharsetTransformer& operator=(const CharsetTransformer&) = delete;

  // 0 with the converted text in *out (size 0: 0 and *out untouched); 5 for
  // null input; 1 while a charset is missing; else the factory's or the
  // converter's failure.
  TCX_ERROR transform(const char* input, std::size_t size, IString** out) override;
  // The last chunk, flushed; always 0.
  TCX_ERROR finish(const char* input, std::size_t size, IString** out) override;
  TCX_ERROR clear() override;
  TCX_ERROR setProperty(const Wmc* record) override;
  TCX_ERROR getProperty(Wmc* record) override { return TCX_OK; }
  const char* getName() override { return "charset transformer"; }

 private:
  TCX_ERROR convert(const char* input, std::size_t size, IString** out, bool flush);

  std::string sourceCharset_;
  std::string targetCharset_;
  icu::ICharsetConverterFactory* converterFactory_;
  icu::ICharsetConverter* converter_ = nullptr;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_TRANSFORM_CHARSET_TRANSFORMER_H_
