#include "markup_tokenizer/html_parser.h"

#include <stdexcept>

namespace ap {

namespace {

HtmlParser_ParserImpl::Handler* CheckedHandler(HtmlParser_ParserImpl::Handler* handler) {
  if (handler == nullptr) throw std::runtime_error("HtmlParser(): null handler");
  return handler;
}

}  // namespace

HtmlParser::HtmlParser(HtmlParser_ParserImpl::Handler* handler, bool parse_scripts)
    : js_factory_(CheckedHandler(handler)),
      impl_(handler, parse_scripts ? &js_factory_ : nullptr) {}

HtmlParser_ParserImpl::JSHandler* HtmlParser::JsFactory::create() {
  scanner_.reset();
  scanner_.emplace(static_cast<JSParser<wchar_t>::Handler*>(this));
  return this;
}

void HtmlParser::JsFactory::process(wchar_t ch) {
  if (scanner_) scanner_->feed(ch);
}

std::size_t HtmlParser::JsFactory::process_span(const char* bytes, std::size_t count,
                                                const std::uint8_t* stop) {
  return scanner_ ? scanner_->feed_bytes(bytes, count, stop) : count;
}

void HtmlParser::JsFactory::finish() {
  if (scanner_) scanner_->flush();
}

void HtmlParser::JsFactory::on_string(const wchar_t* text, unsigned count) {
  handler_->on_script_text(text, count);
}

}  // namespace ap
