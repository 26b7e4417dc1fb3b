/*
 * Picks string literals out of script code and hands their text, with escapes decoded, to the
 * handler in pieces; code, comments and regular expressions only steer the states. ScriptState
 * stays at the bottom of a stack, and each process() takes one character and returns the push or
 * pop to run, or null to stay. A '/' goes through ScriptDiv, which stays beneath the comment or
 * regular expression it opens, so those states leave with pop<2>. For byte ranges, scan() runs
 * ahead of process() and must leave the same flags and buffers that process() would.
 */
#include "markup_tokenizer/js_parser.h"

#include <cstdint>

#include "markup_tokenizer/bulk_feed.h"
#include "markup_tokenizer/trace_stream.h"

namespace ap {

namespace {

constexpr unsigned kPieceSize = 1024;

// Value of a hexadecimal digit, or -1.
inline int HexValue(wchar_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// How a code byte moves the operand flag, or whether it needs the step.
enum CodeClass : uint8_t { kBlank, kClearsOperand, kSetsOperand, kCodeSpecial };

// Must agree with the switch in ScriptState::process(), since scan() uses this table in its place.
// Bytes not listed, including ')' and 0x80-0xFF, set the operand flag like the switch's default.
struct CodeTable {
  CodeClass classes[256];
  constexpr CodeTable() : classes() {
    for (auto& c : classes) c = kSetsOperand;
    for (unsigned char c : {'\t', '\n', '\r', ' '}) classes[c] = kBlank;
    for (unsigned char c : {'(', ',', ';', '='}) classes[c] = kClearsOperand;
    for (unsigned char c : {'"', '\'', '/'}) classes[c] = kCodeSpecial;
  }
};

constexpr CodeTable kCodeTable;

}  // namespace

typedef JSParser<wchar_t>::ParserImpl Impl;
typedef Impl::Machine::Transition Transition;

// Code; the bottom state. The operand flag tells whether the last significant
// character could end an operand, which makes a following '/' a division.
class Impl::ScriptState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;

 private:
  // Starts false, so a '/' that opens the script begins a regular expression unless '/' or '*'
  // follows.
  bool operand_ = false;
};

// Holds the undecided '/' until the next character tells a comment, a division or a regular
// expression.
class Impl::ScriptDiv : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
};

class Impl::RegexpState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;

 private:
  bool escape_ = false;
};

class Impl::ScriptOLComment : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;
};

class Impl::ScriptMLComment : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;

 private:
  bool star_ = false;
};

template <typename Quote>
class Impl::ScriptStringState : public Impl::state_t {
 public:
  using state_t::state_t;
  ~ScriptStringState() override;
  Transition process(wchar_t ch) override;
  void flush() override { Deliver(); }
  const char* scan(const char* p, const char* end, const std::uint8_t* stop) override;

 private:
  // Reports the buffer (possibly empty) and empties it first, so that a
  // throwing handler never leaves a full buffer behind.
  void Deliver() {
    const unsigned count = count_;
    count_ = 0;
    impl_->Deliver(text_, count);
  }

  wchar_t text_[kPieceSize];  // only the first count_ are meaningful
  uint32_t count_ = 0;
};

class Impl::EscScriptStringState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;
};

class Impl::EscUState : public Impl::state_t {
 public:
  using state_t::state_t;
  Transition process(wchar_t ch) override;

 private:
  // Kept as received, not as values, so that an incomplete escape can be given back literally.
  wchar_t digits_[4];
  uint32_t count_ = 0;
};

Impl::ParserImpl(Handler* handler) : handler_(handler) { place<ScriptState>(); }

Impl::~ParserImpl() { destroy_states(); }

std::size_t Impl::feed_bytes(const char* data, std::size_t size, const std::uint8_t* stop) {
  return bulk::FeedSpan<state_t>(*this, data, size, stop);
}

// ---------------------------------------------------------------------------
// Transitions, one function per state

Transition Impl::ScriptState::process(wchar_t ch) {
  switch (ch) {
    case '\t':
    case '\n':
    case '\r':
    case ' ':
      return nullptr;
    case '"':
      return &Machine::push<ScriptStringState<JSDoubleQuote<wchar_t>>>;
    case '\'':
      return &Machine::push<ScriptStringState<JSQuote<wchar_t>>>;
    case '(':
    case ',':
    case ';':
    case '=':
      operand_ = false;
      return nullptr;
    case '/':
      // ScriptDiv cannot see this state's flag, so it is handed over through the parser before
      // being cleared.
      impl_->operand_before_slash_ = operand_;
      operand_ = false;
      return &Machine::push<ScriptDiv>;
    default:
      operand_ = true;
      return nullptr;
  }
}

Transition Impl::ScriptDiv::process(wchar_t ch) {
  if (ch == '/') return &Machine::push<ScriptOLComment>;
  if (ch == '*') return &Machine::push<ScriptMLComment>;
  // Division: in "a/b" the 'b' goes back to ScriptState, where it sets the operand flag again.
  if (impl_->operand_before_slash_) return &Machine::pop_refeed;
  // The character is the expression's first and is not examined.
  return &Machine::push<RegexpState>;
}

Transition Impl::RegexpState::process(wchar_t ch) {
  if (escape_) {
    escape_ = false;
    return nullptr;
  }
  // A bare newline also ends an unterminated expression; an escaped one was already taken above.
  if (ch == '/' || ch == '\n') return &Machine::pop<2>;
  if (ch == '\\') escape_ = true;
  return nullptr;
}

Transition Impl::ScriptOLComment::process(wchar_t ch) {
  return ch == '\n' ? &Machine::pop<2> : nullptr;
}

Transition Impl::ScriptMLComment::process(wchar_t ch) {
  if (ch == '/' && star_) return &Machine::pop<2>;
  star_ = ch == '*';
  return nullptr;
}

template <typename Quote>
Impl::ScriptStringState<Quote>::~ScriptStringState() {
  // Nonzero only when the state goes away in mid-literal without a flush, since both ways of
  // leaving process() deliver first.
  if (count_ == 0) return;
  // A destructor must not throw: a failing logger loses the warning.
  try {
    if (g_tracer.is_enabled(kTraceWarning)) {
      TraceStream line(g_tracer, kTraceWarning);
      line << "SCRIPT STRING " << count_ << " chars unflushed";
      line.flush();
    }
  } catch (...) {
  }
}

template <typename Quote>
Transition Impl::ScriptStringState<Quote>::process(wchar_t ch) {
  if (ch == '\\') {
    // Text before the escape must reach the handler ahead of the decoded character; the piece is
    // empty when the backslash comes first or follows another escape.
    Deliver();
    return &Machine::push<EscScriptStringState>;
  }
  // Stored before the quote test, so the last piece includes the closing quote: "ab" is delivered
  // as ab followed by its quote. There is always room, because a full buffer is delivered at once.
  text_[count_++] = ch;
  if (ch == Quote::kClose) {
    Deliver();
    return &Machine::pop<1>;
  }
  if (count_ == kPieceSize) Deliver();
  return nullptr;
}

Transition Impl::EscScriptStringState::process(wchar_t ch) {
  wchar_t decoded = ch;
  switch (ch) {
    case 'b':
      decoded = 0x08;
      break;
    case 'n':
      decoded = 0x0A;
      break;
    case 'r':
      decoded = 0x0D;
      break;
    case 't':
      decoded = 0x09;
      break;
    case 'u':
      return &Machine::push<EscUState>;
    default:
      break;
  }
  // Other characters stand for themselves, so an escaped quote is delivered here and never reaches
  // the string state's closing test.
  impl_->Deliver(&decoded, 1);
  return &Machine::pop<1>;
}

Transition Impl::EscUState::process(wchar_t ch) {
  if (HexValue(ch) >= 0) {
    digits_[count_++] = ch;
    if (count_ < 4) return nullptr;
    wchar_t code = 0;
    // For 0041 the value runs 0, 0, 4, 65. Each escape is delivered alone, so a surrogate pair
    // arrives as two characters.
    for (wchar_t digit : digits_) code = code * 16 + HexValue(digit);
    // Emptied first: a throwing handler must not leave four digits behind.
    count_ = 0;
    impl_->Deliver(&code, 1);
    return &Machine::pop<2>;
  }
  static const wchar_t kBackslashU[2] = {'\\', 'u'};
  impl_->Deliver(kBackslashU, 2);
  if (count_ > 0) impl_->Deliver(digits_, count_);
  return &Machine::pop_refeed;
}

// ---------------------------------------------------------------------------
// Scans: each consumes exactly the bytes its process() would take with no
// transition and no piece other than a full buffer.

const char* Impl::ScriptState::scan(const char* p, const char* end, const std::uint8_t*) {
  bool operand = operand_;
  for (; p != end; ++p) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    const CodeClass c = kCodeTable.classes[static_cast<unsigned char>(*p)];
    if (c == kCodeSpecial) break;
    if (c != kBlank) operand = c == kSetsOperand;
  }
  operand_ = operand;
  return p;
}

const char* Impl::RegexpState::scan(const char* p, const char* end, const std::uint8_t*) {
  // The escaped character must go through process(), which clears the flag; searching here could
  // mistake it for the end.
  if (escape_) return p;
  return bulk::FindIf(p, end, [](char c) { return c == '/' || c == '\n' || c == '\\'; });
}

const char* Impl::ScriptOLComment::scan(const char* p, const char* end, const std::uint8_t*) {
  return bulk::Find(p, end, '\n');
}

const char* Impl::ScriptMLComment::scan(const char* p, const char* end, const std::uint8_t*) {
  while (p != end) {
    const char* const slash = bulk::Find(p, end, '/');
    const bool star = slash != p ? slash[-1] == '*' : star_;
    if (slash == end) {
      star_ = star;
      return end;
    }
    if (star) {
      star_ = true;
      return slash;  // the step ends the comment
    }
    star_ = false;
    p = slash + 1;
  }
  return p;
}

template <typename Quote>
const char* Impl::ScriptStringState<Quote>::scan(const char* p, const char* end,
                                                 const std::uint8_t* stop) {
  constexpr char kClose = static_cast<char>(Quote::kClose);
  while (p != end) {
    // At least 1, as no full buffer outlives a step; the limit below keeps the copy inside text_.
    const std::size_t room = kPieceSize - count_;
    const char* limit = static_cast<std::size_t>(end - p) < room ? end : p + room;
    const char* const q = bulk::FindIf(p, limit, [](char c) { return c == '\\' || c == kClose; });
    bulk::WidenCopy(p, static_cast<std::size_t>(q - p), text_ + count_);
    count_ += static_cast<uint32_t>(q - p);
    p = q;
    // Short of full means the range ended or a quote or backslash is next, which is left for
    // process().
    if (count_ != kPieceSize) return p;
    Deliver();
    // Checked after each full piece, so a handler's stop request takes effect before more bytes
    // are consumed.
    if (bulk::Stopped(stop)) return p;
  }
  return p;
}

}  // namespace ap
