#include "url_database/url/parsed_url.h"

#include <type_traits>

#include <boost/spirit/include/classic_core.hpp>

namespace um {
namespace {

namespace sc = boost::spirit::classic;

// Byte classes of the grammars. ASCII only: bytes at or above 0x80 are
// neither letters nor digits (whatever the process locale), and they are
// ordinary URL characters.
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool IsUrlChar(char c) { return c != '/' && c != '?' && c != '#'; }

struct LetterParser : sc::char_parser<LetterParser> {
  template <typename T>
  bool test(T ch) const {
    return IsLetter(static_cast<char>(ch));
  }
};
struct AlnumParser : sc::char_parser<AlnumParser> {
  template <typename T>
  bool test(T ch) const {
    return IsLetter(static_cast<char>(ch)) || IsDigit(static_cast<char>(ch));
  }
};
struct DigitParser : sc::char_parser<DigitParser> {
  template <typename T>
  bool test(T ch) const {
    return IsDigit(static_cast<char>(ch));
  }
};
struct HexDigitParser : sc::char_parser<HexDigitParser> {
  template <typename T>
  bool test(T ch) const {
    return IsHexDigit(static_cast<char>(ch));
  }
};
// Greedy run of the bytes that `accept` takes: the same match as a Kleene
// star over a one-byte parser, scanned in one tight loop.
template <class Accept>
struct SpanParser : sc::parser<SpanParser<Accept>> {
  using self_t = SpanParser<Accept>;
  template <typename ScannerT>
  struct result {
    using type = typename sc::match_result<ScannerT, sc::nil_t>::type;
  };
  explicit SpanParser(Accept accept) : accept(accept) {}
  template <typename ScannerT>
  typename sc::parser_result<self_t, ScannerT>::type parse(const ScannerT& scan) const {
    using Iterator = typename ScannerT::iterator_t;
    const Iterator start = scan.first;
    Iterator p = start;
    const Iterator end = scan.last;
    while (p != end && accept(*p)) ++p;
    scan.first = p;
    return scan.create_match(static_cast<std::size_t>(p - start), sc::nil_t(), start, p);
  }
  Accept accept;
};

template <class Accept>
SpanParser<Accept> Span(Accept accept) {
  return SpanParser<Accept>(accept);
}

// The grammars are built once per thread and reused: building the parser
// objects of a grammar costs more than running them over a typical URL.
// Their actions write to the record that the slot of the running thread
// names for the current call.
template <class Iterator>
struct URLSlot {
  ParsedURL<Iterator>* url = nullptr;
};
template <class Iterator>
struct IPSlot {
  ParsedIP<Iterator>* ip = nullptr;
};

// Actions. Those attached to a single-character parser receive the
// character, those on compound rules the matched range.
template <class Iterator>
struct AssignFunc {
  URLSlot<Iterator>* slot;
  MetaStringImpl<Iterator> ParsedURL<Iterator>::*field;
  void operator()(Iterator f, Iterator l) const {
    MetaStringImpl<Iterator>& target = slot->url->*field;
    target.first = f;
    target.last = l;
  }
};

template <class Iterator>
struct SetFlag {
  URLSlot<Iterator>* slot;
  uint32_t bit;
  template <typename T>
  void operator()(T) const {
    slot->url->flags |= bit;
  }
  void operator()(Iterator, Iterator) const { slot->url->flags |= bit; }
};

// The port's action: stores the range and notes a non-digit in it.
template <class Iterator>
struct PortFunc {
  URLSlot<Iterator>* slot;
  uint32_t nonDigitBit;
  void operator()(Iterator f, Iterator l) const {
    ParsedURL<Iterator>& url = *slot->url;
    url.port.first = f;
    url.port.last = l;
    for (Iterator p = f; p != l; ++p) {
      if (!IsDigit(*p)) {
        url.flags |= nonDigitBit;
        break;
      }
    }
  }
};

template <class Iterator>
struct CountSlash {
  URLSlot<Iterator>* slot;
  template <typename T>
  void operator()(T) const {
    ++slot->url->slashCount;
  }
};

template <class Iterator>
struct PushFunc {
  IPSlot<Iterator>* slot;
  void operator()(Iterator f, Iterator l) const {
    MetaStringImpl<Iterator> part;
    part.first = f;
    part.last = l;
    slot->ip->parts.push_back(part);
  }
};

template <class Iterator>
struct SetExoFunc {
  IPSlot<Iterator>* slot;
  void operator()(Iterator, Iterator) const { slot->ip->exotic = true; }
};

// URL grammar. Tried exactly as written; an optional part that fails
// consumes nothing, repetitions are greedy and never give input back.
template <class Iterator>
auto BuildGrammar(URLSlot<Iterator>* slot) {
  using URL = ParsedURL<Iterator>;
  using Property = typename URL::Property;
  using Assign = AssignFunc<Iterator>;
  using Flag = SetFlag<Iterator>;
  const LetterParser letter;
  const AlnumParser alnum;

  const auto scheme =
      (letter >> *(alnum | sc::ch_p('+')[Flag{slot, Property::SchemeSign}] |
                   sc::ch_p('-')[Flag{slot, Property::SchemeSign}]))[Assign{slot, &URL::scheme}];
  const auto schemePart =
      (!scheme >> sc::ch_p(':') >>
       *(sc::ch_p('/')[CountSlash<Iterator>{slot}]))[Flag{slot, Property::Scheme}];
  const auto urlCharNotAt = [](char c) { return IsUrlChar(c) && c != '@'; };
  const auto urlCharNotColon = [](char c) { return IsUrlChar(c) && c != ':'; };
  const auto notBracket = [](char c) { return c != ']'; };
  const auto anyByte = [](char) { return true; };
  const auto userInfo = Span(urlCharNotAt)[Assign{slot, &URL::userInfo}];
  const auto host = ((sc::ch_p('[') >> Span(notBracket) >> sc::ch_p(']')) |
                     Span(urlCharNotColon))[Assign{slot, &URL::host}];
  // Zero or more of: a digit, or any other URL character (a non-digit).
  const auto port = Span(IsUrlChar)[PortFunc<Iterator>{slot, Property::PortNonDigit}];
  const auto authority =
      (!((userInfo >> sc::ch_p('@'))[Flag{slot, Property::UserInfo}]) >> !host >>
       !((sc::ch_p(':') >> port)[Flag{slot, Property::Port}]))[Assign{slot, &URL::authority}];
  const auto rest = Span(anyByte)[Assign{slot, &URL::rest}];
  return !schemePart >> authority >> rest;
}

// IP grammar: a part, then zero or more ('.' then a part); a part is tried
// as decimal, then hexadecimal, then octal (a bare "0" is octal).
template <class Iterator>
auto BuildIPGrammar(IPSlot<Iterator>* slot) {
  const DigitParser digit;
  const HexDigitParser hexDigit;
  const auto decimal = sc::range_p('1', '9') >> *digit;
  const auto hex = (sc::ch_p('0') >> sc::ch_p('x') >> +hexDigit)[SetExoFunc<Iterator>{slot}];
  const auto octal = (sc::ch_p('0') >> *sc::range_p('0', '7'))[SetExoFunc<Iterator>{slot}];
  const auto part = (decimal | hex | octal)[PushFunc<Iterator>{slot}];
  return part >> *(sc::ch_p('.') >> part);
}

// Reads one dotted part the way a stream without base flags reads an
// unsigned number: "0x" hex, a leading '0' octal, else decimal. The grammar
// has already checked the digits; false when the value exceeds 32 bits.
template <class Iterator>
bool ReadPart(const MetaStringImpl<Iterator>& part, uint32_t& value) {
  Iterator p = part.first;
  unsigned base = 10;
  if (*p == '0') {
    ++p;
    base = 8;
    if (p != part.last && *p == 'x') {
      ++p;
      base = 16;
    }
  }
  uint64_t v = 0;
  for (; p != part.last; ++p) {
    const char c = *p;
    unsigned digit;
    if (IsDigit(c))
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else
      digit = static_cast<unsigned>(c - 'A' + 10);
    v = v * base + digit;
    if (v > 0xFFFFFFFFull) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

template <class Iterator>
void ParsedURL<Iterator>::Parse(ParsedURL& url, Iterator begin, Iterator end) {
  MetaStringImpl<Iterator> atEnd;
  atEnd.first = end;
  atEnd.last = end;
  url.scheme = url.authority = url.userInfo = url.host = url.port = url.rest = atEnd;
  url.slashCount = 0;
  url.flags = 0;

  static thread_local URLSlot<Iterator> slot;
  static thread_local const auto grammar = BuildGrammar<Iterator>(&slot);
  // Nothing to destroy at thread exit, so the module may be unloaded while
  // threads that parsed live on.
  static_assert(std::is_trivially_destructible_v<std::remove_const_t<decltype(grammar)>>);
  slot.url = &url;
  const sc::parse_info<Iterator> info = sc::parse(begin, end, grammar);
  slot.url = nullptr;
  if (!info.full) {
    url.flags |= Property::ParseFailed;
    return;
  }
  ParsedIP<Iterator>::Parse(url);
}

template <class Iterator>
void ParsedIP<Iterator>::Parse(ParsedURL<Iterator>& url) {
  using Property = typename ParsedURL<Iterator>::Property;
  ParsedIP ip;
  static thread_local IPSlot<Iterator> slot;
  static thread_local const auto grammar = BuildIPGrammar<Iterator>(&slot);
  static_assert(std::is_trivially_destructible_v<std::remove_const_t<decltype(grammar)>>);
  slot.ip = &ip;
  const sc::parse_info<Iterator> info = sc::parse(url.host.first, url.host.last, grammar);
  slot.ip = nullptr;
  if (!info.full || ip.parts.size() > 4) return;

  const size_t count = ip.parts.size();
  static const uint32_t kLastLimit[5] = {0, 0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu, 0xFFu};
  for (size_t i = 0; i < count; ++i) {
    uint32_t value;
    if (!ReadPart(ip.parts[i], value)) return;
    const uint32_t limit = i + 1 == count ? kLastLimit[count] : 0xFFu;
    if (value > limit) return;
  }
  url.flags |= Property::IPHost;
  if (count != 4 || ip.exotic) url.flags |= Property::IPNonCanonical;
}

template struct ParsedURL<std::string::const_iterator>;
template struct ParsedURL<const char*>;
template struct ParsedIP<std::string::const_iterator>;
template struct ParsedIP<const char*>;

}  // namespace um
