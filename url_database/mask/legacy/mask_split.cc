/*
 * SplitMask cuts the symbols at the first slash, picks where the host variants start, then
 * rewrites the path by its ending and marks where the tail variant stops. The path tests run from
 * special to general, so their order matters.
 */
#include "url_database/mask/legacy/mask_split.h"

#include <algorithm>

namespace um {
namespace db {
namespace mask {

namespace {

bool EndsWith(const std::vector<Symbol>& p, std::initializer_list<Symbol> suffix) {
  if (p.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), p.end() - suffix.size());
}

}  // namespace

MaskSplit SplitMask(const std::vector<Symbol>& symbols, std::vector<Symbol>* path) {
  MaskSplit out;
  const size_t size = symbols.size();
  out.split = std::find(symbols.begin(), symbols.end(), static_cast<Symbol>('/')) - symbols.begin();

  // "*.a.com" gives begin 0 and hostStart 2, ".a.com" gives 1 and 1.
  if (out.split > 2) {
    if (symbols[0] == '.') {
      out.begin = 1;  // the leading dot belongs to no pattern
    } else if (symbols[0] == kAnyRun && symbols[1] == '.') {
      out.hostStart = 2;
    }
  }
  if (out.hostStart == 0) out.hostStart = out.begin;

  // P: the symbols after the first '/'.
  path->clear();
  if (out.split < size) path->assign(symbols.begin() + out.split + 1, symbols.end());
  const size_t n = path->size();
  const Symbol slash = '/';

  // No path, "/" and "*" all become "*", with tailStart at its end, so nothing is left off.
  if (n == 0 || (n == 1 && ((*path)[0] == kAnyRun || (*path)[0] == slash))) {
    path->assign(1, kAnyRun);
    out.tailStart = 1;
  } else if (n == 1) {
    path->push_back(slash);
    path->push_back(kAnyRun);
    out.tailStart = 1;
  } else if (EndsWith(*path, {kAnyRun, slash})) {
    out.tailStart = n;
  } else if (EndsWith(*path, {slash})) {
    path->push_back(kAnyRun);
    out.tailStart = n - 1;
  } else if (n >= 3 && EndsWith(*path, {kAnyRun, slash, kAnyRun})) {
    path->resize(n - 2);
    out.tailStart = n - 2;
  } else if (EndsWith(*path, {slash, kAnyRun})) {
    out.tailStart = n - 2;
  } else if (EndsWith(*path, {kAnyRun})) {
    out.tailStart = n;
  } else {
    path->push_back(slash);
    path->push_back(kAnyRun);
    out.tailStart = n;
  }
  return out;
}

}  // namespace mask
}  // namespace db
}  // namespace um
