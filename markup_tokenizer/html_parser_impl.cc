#include "markup_tokenizer/html_parser_impl.h"

#include <cstdint>

#include "markup_tokenizer/bulk_feed.h"

namespace ap {

namespace {

constexpr unsigned kBufferSize = 1024;
constexpr std::size_t kMaxSpareAttributes = 64;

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

using bulk::IsBlankByte;
using bulk::Widen;

// Appends [p, q) widened, and lower-cased in 'A'..'Z' when `lower`.
void AppendWide(std::wstring* buffer, const char* p, const char* q, bool lower) {
  const std::size_t old_size = buffer->size();
  buffer->resize(old_size + static_cast<std::size_t>(q - p));
  wchar_t* out = buffer->data() + old_size;
  if (lower) {
    for (; p != q; ++p) *out++ = LowerAscii(Widen(*p));
  } else {
    bulk::WidenCopy(p, static_cast<std::size_t>(q - p), out);
  }
}

const char* SkipBlanks(const char* p, const char* end) {
  return bulk::FindIf(p, end, [](char c) { return !IsBlankByte(c); });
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
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;
};

// ---------------------------------------------------------------------------
// Tags

class Impl::TagState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;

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
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;
};

class Impl::CommentState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;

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
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;
};

class Impl::AttrNameState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;
};

class Impl::AttrSkipSpacesState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;
};

class Impl::AttrValStartState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;
};

class Impl::AttrValState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;
};

class Impl::AttrValStrState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;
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
    std::size_t process_span(const char*, std::size_t count, const std::uint8_t*) override {
      return count;
    }
  };
  EmptyHndl empty_;
};

class Impl::ScriptStateInner : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;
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
    std::size_t process_span(const char*, std::size_t count, const std::uint8_t*) override {
      return count;
    }
  };
  EmptyHndl empty_;
};

class Impl::StyleTagInState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;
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

std::size_t Impl::feed_bytes(const char* data, std::size_t size, const std::uint8_t* stop) {
  return bulk::FeedSpan<state_t>(*this, data, size, stop);
}

std::size_t Impl::JSHandler::process_span(const char* bytes, std::size_t count,
                                          const std::uint8_t* stop) {
  for (std::size_t i = 0; i < count; ++i) {
    process(Widen(bytes[i]));
    if (bulk::Stopped(stop)) return i + 1;
  }
  return count;
}

std::size_t Impl::StylesHandler::process_span(const char* bytes, std::size_t count,
                                              const std::uint8_t* stop) {
  for (std::size_t i = 0; i < count; ++i) {
    process(Widen(bytes[i]));
    if (bulk::Stopped(stop)) return i + 1;
  }
  return count;
}

// The buffer is copied, not moved, so that it keeps its capacity for the
// next name or value.
void Impl::AddAttributeFromBuffer() {
  if (spare_attributes_.empty()) {
    attributes_.emplace_back(attribute_buffer_, std::wstring());
  } else {
    attributes_.push_back(std::move(spare_attributes_.back()));
    spare_attributes_.pop_back();
    attributes_.back().first.assign(attribute_buffer_);
    attributes_.back().second.clear();
  }
  attribute_buffer_.clear();
}

void Impl::RecycleAttributes() {
  for (auto& attribute : attributes_) {
    if (spare_attributes_.size() == kMaxSpareAttributes) break;
    spare_attributes_.push_back(std::move(attribute));
  }
  attributes_.clear();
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

// ---------------------------------------------------------------------------
// Scans: each consumes exactly the bytes its process() would take with no
// transition and no event other than a full text buffer; the text and tag
// states also take the step of the '<' or '>' that ends their run, and the
// tag state runs the attribute states' transitions without their stack.

const char* Impl::TextState::scan(const char* p, const char* end, const std::uint8_t* stop) {
  // Sixteen bytes at a time while they and their characters fit; the
  // characters after a '<' are written but not counted.
  while (p != end) {
    if (end - p >= 16 && count_ <= kBufferSize - 16) {
      const unsigned n = bulk::WidenUntil16(p, text_ + count_, '<');
      count_ += n;
      p += n;
      if (n < 16) break;
    } else {
      if (*p == '<') break;
      text_[count_++] = Widen(*p++);
    }
    if (count_ == kBufferSize) {
      write();
      if (bulk::Stopped(stop)) return p;
    }
  }
  if (p == end) return p;
  // The '<' step of process(), with the attribute strings kept for reuse.
  // A throwing write() leaves the '<' untaken, as the step would.
  write();
  Impl* const impl = impl_;
  impl->self_closing_ = false;
  impl->RecycleAttributes();
  Machine::push<TagState>(*impl);
  return p + 1;
}

const char* Impl::TagState::scan(const char* p, const char* end, const std::uint8_t*) {
  // Back on top after a failed emission: process() takes every byte.
  if (attributes_started_) return p;
  for (; p != end; ++p) {
    const char c = *p;
    if (c == '>') {
      // The step of process(); the transition pops or replaces this state.
      const Transition transition = Emit();
      transition(*impl_);
      return p + 1;
    }
    if (IsBlankByte(c)) {
      attributes_started_ = true;
      return impl_->ScanAttributes(p + 1, end);
    }
    // The step that fills the name, or completes "!--", is process()'s.
    if (count_ + 1 >= kBufferSize) return p;
    if (count_ == 2 && c == '-' && name_[0] == '!' && name_[1] == '-') return p;
    name_[count_++] = Widen(c);
  }
  return p;
}

// AddAttributeFromBuffer and SetValueFromBuffer for the bulk feed: the
// buffer's string is swapped in instead of copied, recycled strings keeping
// the capacity going round.
void Impl::TakeAttributeFromBuffer() {
  if (spare_attributes_.empty()) {
    attributes_.emplace_back(std::move(attribute_buffer_), std::wstring());
  } else {
    attributes_.push_back(std::move(spare_attributes_.back()));
    spare_attributes_.pop_back();
    attributes_.back().first.swap(attribute_buffer_);
    attributes_.back().second.clear();
  }
  attribute_buffer_.clear();
}

void Impl::TakeValueFromBuffer() {
  if (!attributes_.empty()) attributes_.back().second.swap(attribute_buffer_);
  attribute_buffer_.clear();
}

// The attribute states, run on a mode instead of the stack. Every mode names
// the top of a stack shape above TagState; a refeed keeps `p` in place.
const char* Impl::ScanAttributes(const char* p, const char* end) {
  enum Mode { kBetween, kName, kSkip, kValueStart, kValue, kQuoted };
  Mode mode = kBetween;
  std::wstring& buffer = attribute_buffer_;
  auto materialize = [this, &mode] {
    Machine::push<AttributeState>(*this);
    if (mode == kBetween) return;
    Machine::push<AttrNameState>(*this);
    if (mode == kName) return;
    if (mode == kSkip) {
      Machine::push<AttrSkipSpacesState>(*this);
      return;
    }
    Machine::push<AttrValStartState>(*this);
    if (mode == kValue) Machine::push<AttrValState>(*this);
    if (mode == kQuoted) Machine::push<AttrValStrState>(*this);
  };
  try {
    while (p != end) {
      const char c = *p;
      switch (mode) {
        case kBetween:
          if (c == '>') return p;  // pop, refeed: the tag state's '>'
          if (IsBlankByte(c)) {
            ++p;
          } else {
            buffer.clear();
            mode = kName;
          }
          break;
        case kName: {
          const char* const q =
              bulk::FindIf(p, end, [](char b) { return IsBlankByte(b) || b == '=' || b == '>'; });
          AppendWide(&buffer, p, q, true);
          p = q;
          if (p == end) break;
          if (*p == '=') {
            TakeAttributeFromBuffer();
            mode = kValueStart;
            ++p;
          } else if (*p == '>') {
            TakeSelfClosingSlash();
            if (!buffer.empty()) TakeAttributeFromBuffer();
            return p;  // pops with refeed down to the tag state
          } else {
            mode = kSkip;
            ++p;
          }
          break;
        }
        case kSkip:
          if (c == '=' || c == '>') {
            mode = kName;
          } else if (IsBlankByte(c)) {
            ++p;
          } else {
            if (!buffer.empty()) TakeAttributeFromBuffer();
            mode = kName;
          }
          break;
        case kValueStart:
          if (IsBlankByte(c)) {
            ++p;
          } else if (c == '"' || c == '\'') {
            buffer.assign(1, Widen(c));
            mode = kQuoted;
            ++p;
          } else {
            mode = c == '>' ? kName : kValue;
          }
          break;
        case kValue: {
          const char* const q =
              bulk::FindIf(p, end, [](char b) { return IsBlankByte(b) || b == '>'; });
          AppendWide(&buffer, p, q, false);
          p = q;
          if (p == end) break;
          if (*p == '>') {
            TakeSelfClosingSlash();
            TakeValueFromBuffer();
            mode = kValueStart;  // which hands the '>' on
          } else {
            TakeValueFromBuffer();
            mode = kName;
            ++p;
          }
          break;
        }
        case kQuoted: {
          const wchar_t quote = buffer.front();
          const char* const q = bulk::Find(p, end, static_cast<char>(quote));
          AppendWide(&buffer, p, q, false);
          p = q;
          if (p == end) break;
          buffer.push_back(quote);
          TakeValueFromBuffer();
          mode = kName;
          ++p;
          break;
        }
      }
    }
  } catch (...) {
    materialize();
    throw;
  }
  materialize();
  return end;
}

const char* Impl::LongTagState::scan(const char* p, const char* end, const std::uint8_t*) {
  return bulk::FindIf(p, end, [](char c) { return IsBlankByte(c) || c == '>'; });
}

const char* Impl::CommentState::scan(const char* p, const char* end, const std::uint8_t*) {
  // With nothing matched only a '-' moves the match on.
  return match_ == 0 ? bulk::Find(p, end, '-') : p;
}

const char* Impl::AttributeState::scan(const char* p, const char* end, const std::uint8_t*) {
  return SkipBlanks(p, end);
}

const char* Impl::AttrNameState::scan(const char* p, const char* end, const std::uint8_t*) {
  const char* const q =
      bulk::FindIf(p, end, [](char c) { return IsBlankByte(c) || c == '=' || c == '>'; });
  AppendWide(&impl_->attribute_buffer_, p, q, true);
  return q;
}

const char* Impl::AttrSkipSpacesState::scan(const char* p, const char* end,
                                            const std::uint8_t*) {
  return SkipBlanks(p, end);
}

const char* Impl::AttrValStartState::scan(const char* p, const char* end, const std::uint8_t*) {
  return SkipBlanks(p, end);
}

const char* Impl::AttrValState::scan(const char* p, const char* end, const std::uint8_t*) {
  const char* const q = bulk::FindIf(p, end, [](char c) { return IsBlankByte(c) || c == '>'; });
  AppendWide(&impl_->attribute_buffer_, p, q, false);
  return q;
}

const char* Impl::AttrValStrState::scan(const char* p, const char* end, const std::uint8_t*) {
  std::wstring& buffer = impl_->attribute_buffer_;
  // The buffer begins with the opening quote, always an ASCII byte.
  if (buffer.empty() || buffer.front() < 0 || buffer.front() > 0x7F) return p;
  const char* const q = bulk::Find(p, end, static_cast<char>(buffer.front()));
  AppendWide(&buffer, p, q, false);
  return q;
}

const char* Impl::ScriptStateInner::scan(const char* p, const char* end,
                                         const std::uint8_t* stop) {
  const char* const lt = bulk::Find(p, end, '<');
  if (lt == p) return p;
  return p + impl_->script_handler_->process_span(p, static_cast<std::size_t>(lt - p), stop);
}

const char* Impl::StyleTagInState::scan(const char* p, const char* end,
                                        const std::uint8_t* stop) {
  const char* const lt = bulk::Find(p, end, '<');
  if (lt == p) return p;
  return p + impl_->styles_handler_->process_span(p, static_cast<std::size_t>(lt - p), stop);
}

}  // namespace ap
