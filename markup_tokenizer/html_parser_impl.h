// The HTML tokenizer's state machine and its receiver interfaces.
//
// HtmlParser_ParserImpl turns 32-bit characters, fed one at a time (or bytes
// fed as ranges), into events: start tags with their attributes, end tags,
// runs of text (1 to 1024 characters, exactly as received) and, through a
// script handler, the content of script elements. It builds no tree, decodes
// no entities and checks no nesting; style content and comments are skipped.
// Characters are compared by their full value, so negative values (bytes
// 0x80-0xFF sign-extended) are ordinary characters.
//
// Every event a character causes is delivered before feed() returns. An
// exception thrown by a receiver passes out of feed() unchanged; the step's
// transition is not run and the parser stays destroyable.
//
// feed_bytes() gives exactly the events of feeding each byte, sign-extended,
// one at a time: it skips plain text to the next byte that can change state
// and copies text into the buffers in spans. On an exception the parser is
// as the byte-at-a-time feed would leave it at the failing byte.
//
// Not thread-safe: one parser is used by one thread at a time; parsers share
// nothing.

#ifndef RZK_MARKUP_TOKENIZER_HTML_PARSER_IMPL_H_
#define RZK_MARKUP_TOKENIZER_HTML_PARSER_IMPL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "markup_tokenizer/state_machine.h"

namespace ap {

class HtmlParser_ParserImpl : public util::StateMachine<wchar_t, HtmlParser_ParserImpl> {
 public:
  typedef util::StateMachine<wchar_t, HtmlParser_ParserImpl> Machine;
  typedef std::vector<std::pair<std::wstring, std::wstring>> Attributes;

  // Receiver of the tokenizer's events; not owned by the parser.
  class Handler {
   public:
    // At a start tag's '>': the name as written (a self-closing tag's '/'
    // dropped) and the attributes in source order (names lower-cased in
    // 'A'..'Z', values as written with their quotes). Also "!--" with no
    // attributes when a comment begins. `attributes` is valid during the call.
    virtual void on_tag_start(const std::wstring& name, const Attributes& attributes) = 0;
    // At an end tag's '>' (name without its '/'), right after on_tag_start
    // for a self-closing tag, and "script"/"style" when such an element closes.
    virtual void on_tag_end(const std::wstring& name) = 0;
    // 1 to 1024 characters of text between tags.
    virtual void on_text(const wchar_t* text, unsigned count) = 0;
    // A piece of a string literal inside a script element; may be empty.
    virtual void on_script_text(const wchar_t* text, unsigned count) = 0;
    virtual ~Handler() {}
  };

  // Receiver of one script element's content characters.
  class JSHandler {
   public:
    virtual void process(wchar_t ch) = 0;
    virtual void finish() = 0;
    virtual ~JSHandler() {}
    // process() of each byte sign-extended, in order; returns early, with the
    // number of bytes taken, after a byte whose events set `*stop` (`stop`
    // may be null). This default makes one call per byte.
    virtual std::size_t process_span(const char* bytes, std::size_t count,
                                     const std::uint8_t* stop);
  };

  // Called at the first content character of each script element; null makes
  // the element's content go nowhere.
  class JSHandlerCreator {
   public:
    virtual JSHandler* create() = 0;
    virtual ~JSHandlerCreator() {}
  };

  // Receiver of one style element's content characters.
  class StylesHandler {
   public:
    virtual void process(wchar_t ch) = 0;
    virtual void finish() = 0;
    virtual ~StylesHandler() {}
    // As JSHandler::process_span.
    virtual std::size_t process_span(const char* bytes, std::size_t count,
                                     const std::uint8_t* stop);
  };

  // Base of the HTML states: flush() is the end-of-input hook; scan() the
  // bulk feed's skip over plain bytes (bulk_feed.h), by default none.
  class state_t : public Machine::State {
   public:
    using Machine::State::State;
    virtual void flush() {}
    virtual const char* scan(const char* p, const char*, const std::uint8_t*) { return p; }
  };

  // `handler` must not be null (HtmlParser checks it); `creator` may be null:
  // script content then goes to an empty handler.
  HtmlParser_ParserImpl(Handler* handler, JSHandlerCreator* creator);
  ~HtmlParser_ParserImpl();

  // End of input: flush() of the top state only (pending text, the rest of a
  // script string literal). The stack is unchanged; feeding may go on.
  void flush();

  // Feeds `size` bytes, each sign-extended to 32 bits; the events are those
  // of feeding them one at a time. With `stop` not null, returns right after
  // the byte whose events left `*stop` nonzero. Returns the bytes fed.
  std::size_t feed_bytes(const char* data, std::size_t size, const std::uint8_t* stop);

 private:
  class BufferedTextState;
  class TextState;
  class TagState;
  class LongTagState;
  class CommentState;
  class AttributeState;
  class AttrNameState;
  class AttrSkipSpacesState;
  class AttrValStartState;
  class AttrValState;
  class AttrValStrState;
  class ScriptState;
  class ScriptStateInner;
  template <typename Descr>
  class SpecificCloseState;
  struct ScriptCloseDescr;
  struct StyleCloseDescr;
  class ScriptStateClose;
  class StyleTagState;
  class StyleTagInState;
  class StyleTagCloseState;

  // Appends an attribute named by the buffer's content and empties the buffer.
  void AddAttributeFromBuffer();
  // Moves the buffer into the last attribute's value and empties the buffer.
  void SetValueFromBuffer();
  // Drops a trailing '/' of the buffer and marks the tag self-closing.
  void TakeSelfClosingSlash();
  // As the two above, swapping the buffer's string in.
  void TakeAttributeFromBuffer();
  void TakeValueFromBuffer();
  // Empties the attribute list for the next tag, keeping some of its strings
  // (and their capacity) for AddAttributeFromBuffer to reuse.
  void RecycleAttributes();
  // The bulk feed through a tag's attributes, from the byte after the blank
  // that ended its name, with TagState on top: runs the attribute states'
  // transitions without pushing them and returns the '>' that the tag state
  // is to receive, or `end` with the attribute states pushed as the byte
  // feed would have them.
  const char* ScanAttributes(const char* p, const char* end);

  Attributes attributes_;
  Attributes spare_attributes_;  // recycled by the bulk feed; a few dozen at most
  std::wstring attribute_buffer_;
  bool self_closing_ = false;
  Handler* const handler_;
  StylesHandler* styles_handler_ = nullptr;
  JSHandlerCreator* const script_handler_creator_;
  JSHandler* script_handler_ = nullptr;
  std::wstring tag_name_;  // scratch for the name handed to the handler
};

}  // namespace ap

#endif  // RZK_MARKUP_TOKENIZER_HTML_PARSER_IMPL_H_
