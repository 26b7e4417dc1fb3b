/*
 * Passes body chunks through one charset converter: setProperty stores the two names, then
 * transform and finish both run convert, differing only in the flush flag. Both names must be set
 * before the first non-empty chunk, which creates the converter.
 */
#include "engine/transform/charset_transformer.h"

namespace tarnex::tcx {

CharsetTransformer::~CharsetTransformer() { delete converter_; }

TCX_ERROR CharsetTransformer::transform(const char* input, std::size_t size, IString** out) {
  return convert(input, size, out, false);
}

TCX_ERROR CharsetTransformer::finish(const char* input, std::size_t size, IString** out) {
  convert(input, size, out, true);
  return TCX_OK;
}

TCX_ERROR CharsetTransformer::convert(const char* input, std::size_t size, IString** out,
                                      bool flush) {
  // Tested before the null check, so null input with size 0 answers TCX_OK.
  if (size == 0) return TCX_OK;
  if (input == nullptr && size != 0) return TCX_INVALID_ARG;
  if (sourceCharset_.empty() || targetCharset_.empty()) return TCX_FALSE;
  if (converter_ == nullptr) {
    if (converterFactory_ == nullptr) return TCX_FAILED;
    icu::ICharsetConverter* made = nullptr;
    const TCX_ERROR result = converterFactory_->createCharsetConverter(
        sourceCharset_.c_str(), targetCharset_.c_str(), &made);
    if (result != TCX_OK) {
      // Frees anything the factory stored despite failing; converter_ stays null, so the next
      // chunk asks the factory again.
      delete made;
      return result;
    }
    converter_ = made;
  }
  return converter_->convert(input != nullptr ? input : "", size, out, flush);
}

TCX_ERROR CharsetTransformer::clear() {
  sourceCharset_.clear();
  targetCharset_.clear();
  delete converter_;
  converter_ = nullptr;
  return TCX_OK;
}

TCX_ERROR CharsetTransformer::setProperty(const Wmc* record) {
  if (record == nullptr) return TCX_INVALID_ARG;
  switch (record->id) {
    // A name set while converter_ exists does not reach it; to switch charsets, call clear first,
    // then set both names.
    case WMC_SOURCE_CHARSET: sourceCharset_ = record->text; return TCX_OK;
    case WMC_TARGET_CHARSET: targetCharset_ = record->text; return TCX_OK;
    default: return TCX_INVALID_ARG;
  }
}

}  // namespace tarnex::tcx
