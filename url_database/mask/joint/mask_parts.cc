/*
 * Turns a mask's bytes into normalised symbols and cuts those into the host and path sequences of
 * MaskParts. One scanner resolves escapes for both the storing and the counting pass, but each
 * pass applies the star rules with its own code, so a change to those rules must be made in both
 * or the count stops matching the stored length. SplitMask then works on the finished sequence and
 * overwrites every field of its output.
 */
#include "url_database/mask/joint/mask_parts.h"

#include <cstddef>

#include "url_database/mask/packed_trie_build_node.h"

namespace um {
namespace db {
namespace mask {
namespace joint {
namespace {

constexpr int32_t kSlash = '/';
constexpr int32_t kDot = '.';

// Scans mask bytes into raw symbols (escapes resolved, not yet normalised).
template <class Emit>
void ScanMask(const uint8_t* begin, const uint8_t* end, Emit&& emit) {
  for (const uint8_t* p = begin; p < end; ++p) {
    if (*p == '\\') {
      // The increment consumes the escaped byte, so the loop never takes it for a wildcard or a
      // new escape: two backslashes and a `?` give a literal backslash, then the any-byte symbol.
      emit(LiteralSymbol(p + 1 < end ? *++p : '\\'));
    } else if (*p == '*') {
      emit(kAnyRunSymbol);
    } else if (*p == '?') {
      emit(kAnyByteSymbol);
    } else {
      emit(LiteralSymbol(*p));
    }
  }
}

SymbolVector Slice(const SymbolVector& from, size_t begin, size_t end) {
  return SymbolVector(from.begin() + static_cast<ptrdiff_t>(begin),
                      from.begin() + static_cast<ptrdiff_t>(end));
}

}  // namespace

void MaskToSymbols(const uint8_t* begin, const uint8_t* end, SymbolVector* symbols) {
  // Normalising looks back only at symbols of this call; a `*` that already ended the vector is
  // left alone.
  const size_t first = symbols->size();
  ScanMask(begin, end, [&](int32_t symbol) {
    const bool afterStar = symbols->size() > first && symbols->back() == kAnyRunSymbol;
    if (afterStar && symbol == kAnyRunSymbol) return;
    if (afterStar && symbol == kAnyByteSymbol) {
      symbols->back() = kAnyByteSymbol;
      symbols->push_back(kAnyRunSymbol);
      return;
    }
    symbols->push_back(symbol);
  });
}

uint64_t CountMaskSymbols(const uint8_t* begin, const uint8_t* end) {
  uint64_t count = 0;
  bool afterStar = false;
  // Tracks only whether the last symbol is a `*`: `*?*` counts 1, then 2, and the second `*` adds
  // nothing.
  ScanMask(begin, end, [&](int32_t symbol) {
    if (afterStar && symbol == kAnyRunSymbol) return;
    ++count;
    // `*?` becomes `?*`: the last symbol stays a `*`.
    if (!(afterStar && symbol == kAnyByteSymbol)) afterStar = symbol == kAnyRunSymbol;
  });
  return count;
}

void SplitMask(const SymbolVector& symbols, MaskParts* parts) {
  size_t split = 0;
  while (split < symbols.size() && symbols[split] != kSlash) ++split;
  const bool hasPath = split < symbols.size();

  parts->host = Slice(symbols, 0, split);
  parts->hasHostVariant = false;
  // Cleared so that a MaskParts reused for another mask carries no old variant.
  parts->hostVariant.clear();
  SymbolVector& host = parts->host;
  // The minimum of three leaves at least one symbol after the cut: `*.a` gets the variant `a`,
  // while `.a` keeps its dot.
  if (host.size() >= 3) {
    if (host[0] == kDot) {
      host.erase(host.begin());
    } else if (host[0] == kAnyRunSymbol && host[1] == kDot) {
      parts->hostVariant = Slice(host, 2, host.size());
      parts->hasHostVariant = true;
    }
  }

  SymbolVector& path = parts->path;
  SymbolVector& shortPath = parts->shortPath;
  const SymbolVector part = hasPath ? Slice(symbols, split + 1, symbols.size()) : SymbolVector();
  const size_t n = part.size();
  auto withBelow = [](SymbolVector p) {  // p followed by `/*`
    p.push_back(kSlash);
    p.push_back(kAnyRunSymbol);
    return p;
  };
  if (n == 0 || (n == 1 && (part[0] == kSlash || part[0] == kAnyRunSymbol))) {
    path = shortPath = SymbolVector{kAnyRunSymbol};
  } else if (n == 1) {
    path = withBelow(part);
    shortPath = part;
  } else {
    const int32_t last = part[n - 1];
    const int32_t before = part[n - 2];
    if (last != kSlash && last != kAnyRunSymbol) {
      path = withBelow(part);
      shortPath = part;
    } else if (last == kSlash) {
      if (before == kAnyRunSymbol) {
        path = shortPath = part;
      } else {
        shortPath = Slice(part, 0, n - 1);
        path = withBelow(shortPath);
      }
    } else if (before != kSlash) {
      path = shortPath = part;
    } else if (n == 2) {
      path = part;
      shortPath.clear();
    } else if (part[n - 3] == kAnyRunSymbol) {
      path = shortPath = Slice(part, 0, n - 2);
    } else {
      path = part;
      shortPath = Slice(part, 0, n - 2);
    }
  }
}

}  // namespace joint
}  // namespace mask
}  // namespace db
}  // namespace um
