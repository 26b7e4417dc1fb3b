// Splits a URL text into scheme, authority, user information, host, port and
// the rest (path, query, fragment), and tests whether the host is an IPv4
// address in one of its dotted forms (one to four decimal, octal or
// hexadecimal parts).
//
// Every part of the grammar is optional and the rest takes whatever follows
// the authority, so every text parses in full; nothing is validated. The
// record holds iterator ranges into the caller's text, which must stay
// unchanged while the record is read.
//
// Instantiated for std::string::const_iterator and const char*.
// Thread safety: each thread builds its grammars once and keeps them for
// itself; any number of threads may parse at once.

#ifndef RZK_URL_DATABASE_URL_PARSED_URL_H_
#define RZK_URL_DATABASE_URL_PARSED_URL_H_

#include <cstdint>
#include <string>
#include <vector>

namespace um {

// One text range [first, last) of a parsed URL.
template <class Iterator>
struct MetaStringImpl {
  Iterator first{};
  Iterator last{};

  bool empty() const { return first == last; }
  std::string str() const { return std::string(first, last); }

  // Grammar action: stores the range that the rule matched.
  struct AssignFunc {
    MetaStringImpl& target;
    void operator()(Iterator f, Iterator l) const {
      target.first = f;
      target.last = l;
    }
  };
};

template <class Iterator>
struct ParsedURL {
  struct Property {
    enum Type : uint32_t {
      Scheme = 0x01,          // the scheme part (scheme, ':', slashes) matched
      SchemeSign = 0x02,      // the scheme rule consumed a '+' or '-'
      UserInfo = 0x04,        // user information followed by '@'
      Port = 0x08,            // a ':' followed the host
      PortNonDigit = 0x10,    // the port holds a non-digit
      IPHost = 0x20,          // the host is an IPv4 address
      IPNonCanonical = 0x40,  // ... not written as four decimal parts
      ParseFailed = 0x80,     // the grammar did not match the whole text
    };
  };

  // scheme and SchemeSign mean something only when Scheme is set, userInfo
  // only when UserInfo is set; port is empty at the end unless Port is set.
  MetaStringImpl<Iterator> scheme;
  MetaStringImpl<Iterator> authority;
  MetaStringImpl<Iterator> userInfo;
  MetaStringImpl<Iterator> host;
  MetaStringImpl<Iterator> port;
  MetaStringImpl<Iterator> rest;
  uint32_t slashCount = 0;  // '/' directly after the scheme's ':'
  uint32_t flags = 0;       // Property::Type bits

  bool Has(uint32_t bit) const { return (flags & bit) != 0; }

  // Fills url from [begin, end). Throws only std::bad_alloc.
  static void Parse(ParsedURL& url, Iterator begin, Iterator end);
};

// Working record of the IP check.
template <class Iterator>
struct ParsedIP {
  std::vector<MetaStringImpl<Iterator>> parts;  // one range per dotted part
  bool exotic = false;                          // a part in hex or octal form

  // Reads url.host; adds IPHost (and IPNonCanonical) to url.flags when the
  // host is an address. Any other host leaves the flags unchanged.
  static void Parse(ParsedURL<Iterator>& url);
};

using StringParsedURL = ParsedURL<std::string::const_iterator>;

extern template struct ParsedURL<std::string::const_iterator>;
extern template struct ParsedURL<const char*>;
extern template struct ParsedIP<std::string::const_iterator>;
extern template struct ParsedIP<const char*>;

}  // namespace um

#endif  // RZK_URL_DATABASE_URL_PARSED_URL_H_