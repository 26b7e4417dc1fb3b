// JavaScript string scanner.
//
// JSParser<wchar_t> is a small lexer over a script element's content: it steps
// over code, comments and regular-expression literals and reports only the
// contents of string literals, escapes decoded, in pieces of at most 1024
// characters. The opening quote is not reported; the closing quote ends the
// literal's last piece. Each backslash first reports what was collected (a
// piece of 0 characters when nothing was) and each escape reports its result
// as a piece of its own.
//
// A '/' in code that is not followed by '/' or '*' starts a regular
// expression when the last significant code character was none, '(', ',',
// ';', '=' or another '/' construct, and is a division otherwise.
//
// feed_bytes() takes a range of bytes, each sign-extended to 32 bits, and
// gives exactly the pieces of feeding them one at a time; it skips code,
// comments and string text in bulk.
//
// Exceptions from the handler pass out of feed() unchanged; the step's
// transition is not run and the scanner stays destroyable.
//
// Not thread-safe: a scanner is used by one thread at a time.

#ifndef RZK_MARKUP_TOKENIZER_JS_PARSER_H_
#define RZK_MARKUP_TOKENIZER_JS_PARSER_H_

#include <cstddef>
#include <cstdint>

#include "markup_tokenizer/state_machine.h"

namespace ap {

// Closing characters of the two kinds of string literal.
template <typename Char>
struct JSDoubleQuote {
  static constexpr Char kClose = '"';
};
template <typename Char>
struct JSQuote {
  static constexpr Char kClose = '\'';
};

template <typename Char>
class JSParser;

template <>
class JSParser<wchar_t> {
 public:
  // Receiver of string pieces; not owned.
  class Handler {
   public:
    virtual void on_string(const wchar_t* text, unsigned count) = 0;
    virtual ~Handler() {}
  };

  class ParserImpl : public util::StateMachine<wchar_t, ParserImpl> {
   public:
    typedef util::StateMachine<wchar_t, ParserImpl> Machine;

    class state_t : public Machine::State {
     public:
      using Machine::State::State;
      // End of input: a string state reports what it holds.
      virtual void flush() {}
      // The bulk feed's skip over plain bytes (bulk_feed.h), by default none.
      virtual const char* scan(const char* p, const char*, const std::uint8_t*) { return p; }
    };

    explicit ParserImpl(Handler* handler);
    ~ParserImpl();

    void flush() { static_cast<state_t*>(top())->flush(); }
    std::size_t feed_bytes(const char* data, std::size_t size, const std::uint8_t* stop);

   private:
    class ScriptState;
    class ScriptDiv;
    class RegexpState;
    class ScriptOLComment;
    class ScriptMLComment;
    template <typename Quote>
    class ScriptStringState;
    class EscScriptStringState;
    class EscUState;

    void Deliver(const wchar_t* text, unsigned count) { handler_->on_string(text, count); }

    Handler* const handler_;
    bool operand_before_slash_ = false;
  };

  // `handler` receives the string pieces and must outlive the scanner.
  explicit JSParser(Handler* handler) : impl_(handler) {}

  void feed(wchar_t ch) { impl_.feed(ch); }
  // Feeds bytes, each sign-extended; with `stop` not null, returns right
  // after the byte whose pieces left `*stop` nonzero. Returns the bytes fed.
  std::size_t feed_bytes(const char* data, std::size_t size, const std::uint8_t* stop) {
    return impl_.feed_bytes(data, size, stop);
  }
  // Reports the rest of an open string literal (possibly 0 characters); the
  // digits of an unfinished \u escape are dropped. States are kept.
  void flush() { impl_.flush(); }
  ParserImpl& impl() { return impl_; }

 private:
  ParserImpl impl_;
};

}  // namespace ap

#endif  // RZK_MARKUP_TOKENIZER_JS_PARSER_H_
