// The HTML tokenizer as its user holds it.
//
// HtmlParser owns the tokenizer's state machine and, when scripts are parsed,
// a JavaScript string scanner per script element whose string pieces reach
// the handler's on_script_text(). The user feeds characters one at a time in
// order, or bytes in ranges (each byte sign-extended to a character, with the
// very events of feeding them one at a time), and may call flush() at the end
// of input.
//
// Destroying a parser delivers no event: pending text is dropped.
//
// Not thread-safe: a parser is used by one thread at a time.

#ifndef RZK_MARKUP_TOKENIZER_HTML_PARSER_H_
#define RZK_MARKUP_TOKENIZER_HTML_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "markup_tokenizer/html_parser_impl.h"
#include "markup_tokenizer/js_parser.h"

namespace ap {

class HtmlParser {
 public:
  // The script front end: runs a fresh scanner for each script element and
  // forwards its string pieces to the HTML handler.
  class JsFactory : public HtmlParser_ParserImpl::JSHandlerCreator,
                    public HtmlParser_ParserImpl::JSHandler,
                    public JSParser<wchar_t>::Handler {
   public:
    explicit JsFactory(HtmlParser_ParserImpl::Handler* handler) : handler_(handler) {}
    JsFactory(const JsFactory&) = delete;
    JsFactory& operator=(const JsFactory&) = delete;

    // Replaces the current scanner with a new one; never null.
    HtmlParser_ParserImpl::JSHandler* create() override;
    // Feeds the current scanner.
    void process(wchar_t ch) override;
    std::size_t process_span(const char* bytes, std::size_t count,
                             const std::uint8_t* stop) override;
    // Flushes the current scanner's top state; the scanner stays.
    void finish() override;
    // Forwards a string piece to the HTML handler.
    void on_string(const wchar_t* text, unsigned count) override;

   private:
    HtmlParser_ParserImpl::Handler* const handler_;
    std::optional<JSParser<wchar_t>> scanner_;
  };

  // Throws std::runtime_error "HtmlParser(): null handler" for a null
  // `handler`. With `parse_scripts` false script content is ignored.
  HtmlParser(HtmlParser_ParserImpl::Handler* handler, bool parse_scripts);
  HtmlParser(const HtmlParser&) = delete;
  HtmlParser& operator=(const HtmlParser&) = delete;

  HtmlParser_ParserImpl& impl() { return impl_; }
  void feed(wchar_t ch) { impl_.feed(ch); }
  // Feeds `size` bytes, each sign-extended to 32 bits: the same events as
  // feed() of each in order. A receiver's exception passes out with the
  // parser as the byte-at-a-time feed leaves it at the failing byte; the
  // caller cannot tell that byte, so it only destroys or flushes the parser,
  // or feeds it on knowing that bytes were lost.
  void feed(const char* data, std::size_t size) { impl_.feed_bytes(data, size, nullptr); }
  // As above, but returns right after the byte whose events left `*stop`
  // nonzero (after the first byte when it is nonzero already): the number of
  // bytes fed, `size` when it stays zero. `stop` must not be null.
  std::size_t feed(const char* data, std::size_t size, const std::uint8_t* stop) {
    return impl_.feed_bytes(data, size, stop);
  }
  // End of input: the top state's flush (pending text, the rest of a script
  // string literal). Feeding may go on afterwards.
  void flush() { impl_.flush(); }

 private:
  // Declared first: destroyed after the implementation.
  JsFactory js_factory_;
  HtmlParser_ParserImpl impl_;
};

}  // namespace ap

#endif  // RZK_MARKUP_TOKENIZER_HTML_PARSER_H_
