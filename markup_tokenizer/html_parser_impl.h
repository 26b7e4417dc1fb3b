// The HTML tokenizer's state machine and its receiver interfaces.
//
// HtmlParser_ParserImpl turns 32-bit characters, fed one at a time, into
// events: start tags with their attributes, end tags, runs of text (1 to 1024
// characters, exactly as received) and, through a script handler, the content
// of script elements. It builds no tree, decodes no entities and checks no
// nesting; style content and comments are skipped. Characters are compared by
// their full value, so negative values (bytes 0x80-0xFF sign-extended) are
// ordinary characters.
//
// Every event a character causes is delivered before feed() returns. An
// exception thrown by a receiver passes out of feed() unchanged; the step's
// transition is not run and the parser stays destroyable.
//
// Not thread-safe: one parser is used by one thread at a time; parsers share
// nothing.

#ifndef RZK_MARKUP_TOKENIZER_HTML_PARSER_IMPL_H_
#define RZK_MARKUP_TOKENIZER_HTML_PARSER_IMPL_H_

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
  };

  // Base of the HTML states: flush() is the end-of-input hook.
  class state_t : public Machine::State {
   public:
    using Machine::State::State;
    virtual void flush() {}
  };

  // `handler` must not be null (HtmlParser checks it); `creator` may be null:
  // script content then goes to an empty handler.
  HtmlParser_ParserImpl(Handler* handler, JSHandlerCreator* creator);
  ~HtmlParser_ParserImpl();

  // End of input: flush() of the top state only (pending text, the rest of a
  // script string literal). The stack is unchanged; feeding may go on.
  void flush();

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

  Attributes attributes_;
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
