#include "url_database/url/canonical_url.h"

#include <memory>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace um {
namespace {

// What the encoder does with a raw byte. Bytes written as "%u00" and two
// lower-case hex digits: control bytes and space, '"', '#', '<', '>', '@',
// '[', ']', '^', '`', '{', '|', '}' and 0x7F-0xFF. Every other byte is
// written as itself, ASCII letters lowered.
enum ByteKind : uint8_t {
  kCopy = 0,     // written as it stands
  kUpper = 1,    // A-Z: lowered
  kEscape = 2,   // written as %u00xx
  kPercent = 3,  // may start an escape
  kQuery = 4,    // '?': written as it stands, may end the text
};

struct KindTable {
  uint8_t kind[256];
  constexpr KindTable() : kind() {
    for (int b = 0; b < 256; ++b) {
      kind[b] = b <= 0x20 || b >= 0x7F ? kEscape : kCopy;
      if (b >= 'A' && b <= 'Z') kind[b] = kUpper;
    }
    for (char c : {'"', '#', '<', '>', '@', '[', ']', '^', '`', '{', '|', '}'})
      kind[static_cast<unsigned char>(c)] = kEscape;
    kind[static_cast<unsigned char>('%')] = kPercent;
    kind[static_cast<unsigned char>('?')] = kQuery;
  }
};
constexpr KindTable kKinds;

constexpr char kHex[] = "0123456789abcdef";

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline uint8_t KindOf(char c) { return kKinds.kind[static_cast<unsigned char>(c)]; }

// Writes one decoded byte.
inline void WriteByte(unsigned char b, std::string& out) {
  if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + ('a' - 'A'));
  if (KindOf(static_cast<char>(b)) == kEscape) {
    const char escaped[6] = {'%', 'u', '0', '0', kHex[b >> 4], kHex[b & 15]};
    out.append(escaped, 6);
  } else {
    out.push_back(static_cast<char>(b));
  }
}

// The first byte of [p, end) that is not kCopy, or end. Sixteen bytes at a
// time where SSE2 is there: the kCopy bytes are [0x26, 0x3B], [0x61, 0x7A]
// and ! $ = \ _ ~ (as signed bytes every one is positive, so the signed
// compares keep 0x80-0xFF out).
inline const char* SkipCopies(const char* p, const char* end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto within = [v](char low, char high) {
      return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                           _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    const auto is = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i copy =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(within(0x26, 0x3B), within(0x61, 0x7A)),
                                  _mm_or_si128(is('!'), is('$'))),
                     _mm_or_si128(_mm_or_si128(is('='), is('\\')), _mm_or_si128(is('_'), is('~'))));
    const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(copy)) & 0xFFFFu;
    if (other != 0) return p + __builtin_ctz(other);
  }
#endif
  while (p != end && KindOf(*p) == kCopy) ++p;
  return p;
}

// Encodes [p, end) onto out; with stopAtQuery a raw '?' ends it, and a raw
// '#' always does when stopAtFragment is set. Runs of bytes written as they
// stand are copied at once.
inline void Encode(const char* p, const char* end, bool stopAtFragment, bool stopAtQuery,
                   std::string& out) {
  while (p != end) {
    const char* run = p;
    p = SkipCopies(p, end);
    if (p != run) out.append(run, static_cast<size_t>(p - run));
    if (p == end) break;
    const char c = *p;
    switch (KindOf(c)) {
      case kQuery:
        if (stopAtQuery) return;
        out.push_back(c);
        ++p;
        break;
      case kPercent: {
        // A '%' that starts no valid escape, or is too close to the end,
        // stands for itself.
        const int hi = end - p >= 3 ? HexValue(p[1]) : -1;
        const int lo = hi < 0 ? -1 : HexValue(p[2]);
        if (lo >= 0) {
          WriteByte(static_cast<unsigned char>(hi * 16 + lo), out);
          p += 3;
        } else {
          out.push_back('%');
          ++p;
        }
        break;
      }
      default:
        if (stopAtFragment && c == '#') return;
        WriteByte(static_cast<unsigned char>(c), out);
        ++p;
        break;
    }
  }
}

// Each input byte encodes to at most 6 bytes; the markers are 32-bit.
constexpr size_t kMaxInput = 0xFFFFFFFFu / 6;

}  // namespace

void CanonicalURL::SetHost(const char* begin, const char* end) {
  while (end != begin && end[-1] == '.') --end;
  text.clear();
  if (static_cast<size_t>(end - begin) > kMaxInput) throw std::length_error("url too long");
  Encode(begin, end, /*stopAtFragment=*/false, /*stopAtQuery=*/false, text);
  const uint32_t length = static_cast<uint32_t>(text.size());
  hostOffset = length >= 4 && text.compare(0, 4, "www.") == 0 ? 4 : 0;
  hostEnd = keyEnd = pathStart = length;
}

void CanonicalURL::Build(const char* host, size_t hostSize, const char* rest, size_t restSize,
                         bool cutQuery) {
  if (hostSize > kMaxInput || restSize > kMaxInput - hostSize)
    throw std::length_error("url too long");
  text.reserve(hostSize + restSize + 16);
  SetHost(host, host + hostSize);

  const char* p = rest;
  const char* end = rest + restSize;
  if (p != end && *p == '/') {
    while (end - p >= 2 && p[1] == '/') ++p;
  }
  Encode(p, end, /*stopAtFragment=*/true, cutQuery, text);

  const uint32_t length = static_cast<uint32_t>(text.size());
  keyEnd = length;
  if (length == hostEnd) {
    pathStart = length;
    return;
  }
  if (text[length - 1] == '/') --keyEnd;
  if (length - hostEnd == 1 && text[hostEnd] == '/') {
    pathStart = hostEnd;
  } else {
    pathStart = hostEnd + (text[hostEnd] == '/' ? 1 : 0);
  }
}

void CanonicalURL::AppendPath(const CanonicalURL& other) {
  const uint32_t begin = other.hostEnd;
  const uint32_t end = other.keyEnd > begin ? other.keyEnd : begin;
  if (static_cast<uint64_t>(text.size()) + (end - begin) > 0xFFFFFFFFu)
    throw std::length_error("url too long");
  text.append(other.text, begin, end - begin);
  keyEnd = static_cast<uint32_t>(text.size());
  pathStart = hostEnd + (end > begin && other.text[begin] == '/' ? 1 : 0);
}

}  // namespace um
