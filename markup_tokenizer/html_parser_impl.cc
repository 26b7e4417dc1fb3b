#include "markup_tokenizer/html_parser_impl.h"

#include <cstdint>

namespace ap {

namespace {

constexpr unsigned kBufferSize = 1024;

inline bool IsBlank(wchar_t ch) { return (ch >= 0x09 && ch <= 0x0D) || ch == 0x20; }

inline wchar_t LowerAscii(wchar_t ch) { return (ch >= 'A' && ch <= 'Z') ? ch + 32 : ch; }

// True when `name` has the length of `lower` and each character equals the
// one at the same position of `lower` or of `upper`.
bool MatchesEitherCase(const wchar_t* name, unsigned count, const char* lower, const char* upper,
                       unsigned length) {
  if (count != length) return false;
  for (unsigned i = 0; i < length; ++i) {
    if (name[i] != static_cast<wchar_t>(lower[i]) && name[i] != static_cast<wchar_t>(upper[i]))
      return false;
  }
  return true;
}

}  // namespace

typedef HtmlParser_ParserImpl Impl;
typedef Impl::Machine::Transition Transition;

// ---------------------------------------------------------------------------
// Text

class Impl::BufferedTextState : public Impl::state_t {
 public:
  using state_t::state_t;
  // Hands the buffered text to the handler and empties the buffer.
  virtual void write() {
    if (count_ == 0) return;
    // Emptied first: a throwing handler must not leave a full buffer behind.
    const unsigned count = count_;
    count_ = 0;
    impl_->handler_->on_text(text_, count);
  }

 protected:
  wchar_t text_[kBufferSize];  // only the first count_ are meaningful
  uint32_t count_ = 0;
};

class Impl::TextState : public Impl::BufferedTextState {
 public:
  using BufferedTextState::BufferedTextState;
  Transition process(wchar_t ch) override;
  void flush() override { write(); }
};

// ---------------------------------------------------------------------------
// Tags

class Impl::TagState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;

 private:
  Transition Emit();

  wchar_t name_[kBufferSize];
  uint32_t count_ = 0;
  bool attributes_started_ = false;
};

class Impl::LongTagState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
};

class Impl::CommentState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;

 private:
  static constexpr wchar_t kClose[3] = {'-', '-', '>'};
  // "<!--" already matched the pattern's "--".
  uint8_t match_ = 2;
};

constexpr wchar_t Impl::CommentState::kClose[3];

// ---------------------------------------------------------------------------
// Attributes

class Impl::AttributeState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
};

class Impl::AttrNameState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
};

class Impl::AttrSkipSpacesState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
};

class Impl::AttrValStartState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
};

class Impl::AttrValState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
};

class Impl::AttrValStrState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
};

// ---------------------------------------------------------------------------
// Script and style elements

class Impl::ScriptState : public Impl::state_t {
 public:
  using state_t::state_t;
  ~ScriptState() override {
    if (impl_->script_handler_ == &empty_) impl_->script_handler_ = nullptr;
  }
  Transition process(wchar_t ch) override;

 private:
  class EmptyHndl : public JSHandler {
   public:
    void process(wchar_t) override {}
    void finish() override {}
  };
  EmptyHndl empty_;
};

class Impl::ScriptStateInner : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  void flush() override { impl_->script_handler_->finish(); }
};

struct Impl::ScriptCloseDescr {
  static constexpr const char* kLower = "/script>";
  static constexpr const char* kUpper = "/SCRIPT>";
  static constexpr unsigned kLength = 8;
};

struct Impl::StyleCloseDescr {
  static constexpr const char* kLower = "/style>";
  static constexpr const char* kUpper = "/STYLE>";
  static constexpr unsigned kLength = 7;
};

// A possible close tag of a script or style element, after its '<'. The close
// tag must follow '<' directly and end with '>'; anything else goes back to
// the element's content receiver, the '<' first.
template <typename Descr>
class Impl::SpecificCloseState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override {
    const unsigned n = count_;
    if (ch == static_cast<wchar_t>(Descr::kLower[n]) ||
        ch == static_cast<wchar_t>(Descr::kUpper[n])) {
      if (n + 1 == Descr::kLength) {
        on_close();
        return &Machine::pop<4>;
      }
      matched_[count_++] = ch;
      return nullptr;
    }
    emit('<');
    for (unsigned i = 0; i < n; ++i) emit(matched_[i]);
    return &Machine::pop_refeed;
  }

  // One character to the element's content receiver.
  virtual void emit(wchar_t ch) = 0;
  // The close tag is complete.
  virtual void on_close() = 0;

 private:
  wchar_t matched_[Descr::kLength - 1];
  uint32_t count_ = 0;
};

class Impl::ScriptStateClose : public Impl::SpecificCloseState<ScriptCloseDescr> {
 public:
  using SpecificCloseState::SpecificCloseState;
  void emit(wchar_t ch) override { impl_->script_handler_->process(ch); }
  void on_close() override {
    impl_->handler_->on_tag_end(L"script");
    impl_->script_handler_->finish();
  }
};

class Impl::StyleTagState : public Impl::state_t {
 public:
  using state_t::state_t;
  ~StyleTagState() override {
    if (impl_->styles_handler_ == &empty_) impl_->styles_handler_ = nullptr;
  }
  Transition process(wchar_t ch) override;

 private:
  class EmptyHndl : public StylesHandler {
   public:
    void process(wchar_t) override {}
    void finish() override {}
  };
  EmptyHndl empty_;
};

class Impl::StyleTagInState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
};

class Impl::StyleTagCloseState : public Impl::SpecificCloseState<StyleCloseDescr> {
 public:
  using SpecificCloseState::SpecificCloseState;
  void emit(wchar_t ch) override { impl_->styles_handler_->process(ch); }
  void on_close() override {
    impl_->handler_->on_tag_end(L"style");
    impl_->styles_handler_->finish();
    impl_->styles_handler_ = nullptr;
  }
};

// ---------------------------------------------------------------------------
// The parser

Impl::HtmlParser_ParserImpl(Handler* handler, JSHandlerCreator* creator)
    : handler_(handler), script_handler_creator_(creator) {
  place<TextState>();
}

Impl::~HtmlParser_ParserImpl() {
  // States go first, while the fields they may touch still exist.
  destroy_states();
}

void Impl::flush() { static_cast<state_t*>(top())->flush(); }

// The buffer is copied, not moved, so that it keeps its capacity for the
// next name or value.
void Impl::AddAttributeFromBuffer() {
  attributes_.emplace_back(attribute_buffer_, std::wstring());
  attribute_buffer_.clear();
}

void Impl::SetValueFromBuffer() {
  if (!attributes_.empty()) attributes_.back().second.assign(attribute_buffer_);
  attribute_buffer_.clear();
}

void Impl::TakeSelfClosingSlash() {
  if (!attribute_buffer_.empty() && attribute_buffer_.back() == L'/') {
    attribute_buffer_.pop_back();
    self_closing_ = true;
  }
}

// ---------------------------------------------------------------------------
// Transitions, one function per state

Transition Impl::TextState::process(wchar_t ch) {
  if (ch == '<') {
    write();
    impl_->self_closing_ = false;
    impl_->attributes_.clear();
    return &Machine::push<TagState>;
  }
  text_[count_++] = ch;
  if (count_ == kBufferSize) write();
  return nullptr;
}

Transition Impl::TagState::process(wchar_t ch) {
  if (IsBlank(ch)) {
    attributes_started_ = true;
    return &Machine::push<AttributeState>;
  }
  if (ch == '>') return Emit();
  // LongTagState takes over at the limit, so the guard never drops a character.
  if (count_ < kBufferSize) name_[count_++] = ch;
  if (count_ == 3 && name_[0] == '!' && name_[1] == '-' && name_[2] == '-') {
    impl_->tag_name_.assign(L"!--");
    impl_->handler_->on_tag_start(impl_->tag_name_, impl_->attributes_);
    return &Machine::push<CommentState>;
  }
  if (count_ == kBufferSize) return &Machine::push<LongTagState>;
  return nullptr;
}

Transition Impl::TagState::Emit() {
  Impl* impl = impl_;
  if (!attributes_started_ && count_ > 1 && name_[count_ - 1] == '/') {
    --count_;
    impl->self_closing_ = true;
  }
  std::wstring& name = impl->tag_name_;
  if (count_ > 0 && name_[0] == '/') {
    name.assign(name_ + 1, count_ - 1);
    impl->handler_->on_tag_end(name);
  } else {
    name.assign(name_, count_);
    impl->handler_->on_tag_start(name, impl->attributes_);
    if (impl->self_closing_) impl->handler_->on_tag_end(name);
  }
  if (!impl->self_closing_) {
    if (MatchesEitherCase(name_, count_, "script", "SCRIPT", 6)) return &Machine::push<ScriptState>;
    if (MatchesEitherCase(name_, count_, "style", "STYLE", 5)) return &Machine::push<StyleTagState>;
  }
  return &Machine::pop<1>;
}

Transition Impl::LongTagState::process(wchar_t ch) {
  if (IsBlank(ch) || ch == '>') return &Machine::pop_refeed;
  return nullptr;
}

Transition Impl::CommentState::process(wchar_t ch) {
  if (ch == kClose[match_]) {
    if (match_ == 2) return &Machine::pop<2>;
    ++match_;
  } else if (ch != '-') {
    match_ = 0;
  }
  return nullptr;
}

Transition Impl::AttributeState::process(wchar_t ch) {
  if (ch == '>') return &Machine::pop_refeed;
  if (IsBlank(ch)) return nullptr;
  impl_->attribute_buffer_.clear();
  return &Machine::push_refeed<AttrNameState>;
}

Transition Impl::AttrNameState::process(wchar_t ch) {
  if (ch == '=') {
    impl_->AddAttributeFromBuffer();
    return &Machine::push<AttrValStartState>;
  }
  if (ch == '>') {
    impl_->TakeSelfClosingSlash();
    if (!impl_->attribute_buffer_.empty()) impl_->AddAttributeFromBuffer();
    return &Machine::pop_refeed;
  }
  if (IsBlank(ch)) return &Machine::push<AttrSkipSpacesState>;
  impl_->attribute_buffer_.push_back(LowerAscii(ch));
  return nullptr;
}

Transition Impl::AttrSkipSpacesState::process(wchar_t ch) {
  if (ch == '=' || ch == '>') return &Machine::pop_refeed;
  if (IsBlank(ch)) return nullptr;
  if (!impl_->attribute_buffer_.empty()) impl_->AddAttributeFromBuffer();
  return &Machine::pop_refeed;
}

Transition Impl::AttrValStartState::process(wchar_t ch) {
  if (IsBlank(ch)) return nullptr;
  if (ch == '"' || ch == '\'') {
    impl_->attribute_buffer_.assign(1, ch);
    return &Machine::push<AttrValStrState>;
  }
  if (ch == '>') return &Machine::pop_refeed;
  return &Machine::push_refeed<AttrValState>;
}

Transition Impl::AttrValState::process(wchar_t ch) {
  if (IsBlank(ch)) {
    impl_->SetValueFromBuffer();
    return &Machine::pop<2>;
  }
  if (ch == '>') {
    impl_->TakeSelfClosingSlash();
    impl_->SetValueFromBuffer();
    return &Machine::pop_refeed;
  }
  impl_->attribute_buffer_.push_back(ch);
  return nullptr;
}

Transition Impl::AttrValStrState::process(wchar_t ch) {
  std::wstring& buffer = impl_->attribute_buffer_;
  buffer.push_back(ch);
  // The buffer began with the opening quote; its twin closes the value.
  if (buffer.size() > 1 && ch == buffer.front()) {
    impl_->SetValueFromBuffer();
    return &Machine::pop<2>;
  }
  return nullptr;
}

Transition Impl::ScriptState::process(wchar_t) {
  JSHandler* handler = nullptr;
  if (impl_->script_handler_creator_ != nullptr) handler = impl_->script_handler_creator_->create();
  impl_->script_handler_ = handler != nullptr ? handler : &empty_;
  return &Machine::push_refeed<ScriptStateInner>;
}

Transition Impl::ScriptStateInner::process(wchar_t ch) {
  if (ch == '<') return &Machine::push<ScriptStateClose>;
  impl_->script_handler_->process(ch);
  return nullptr;
}

Transition Impl::StyleTagState::process(wchar_t) {
  impl_->styles_handler_ = &empty_;
  return &Machine::push_refeed<StyleTagInState>;
}

Transition Impl::StyleTagInState::process(wchar_t ch) {
  if (ch == '<') return &Machine::push<StyleTagCloseState>;
  impl_->styles_handler_->process(ch);
  return nullptr;
}

}  // namespace ap
