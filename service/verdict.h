// tn::web_content_categorizer_engine::Verdict: what the host receives for a
// URL or a response: the whitelisted flag and the conclusive and possible
// categories, each a VerdictCategory (category id and kind).
//
// Kind: 2 found by the content scripts, 1 found in the databases (and every
// possible category), 0 any other reason. The record and its lists belong to
// the host; the module fills them. Layout is part of the host interface.

#ifndef RZK_SERVICE_VERDICT_H_
#define RZK_SERVICE_VERDICT_H_

#include <cstddef>
#include <cstdint>

#include "runtime/vector/vector.h"

namespace tn::web_content_categorizer_engine {

struct VerdictCategory {
  std::uint32_t category;
  std::uint8_t kind;
};

struct Verdict {
  std::uint8_t whitelisted = 0;
  oru::vector_t<VerdictCategory> conclusiveCategories;
  oru::vector_t<VerdictCategory> possibleCategories;
};

static_assert(sizeof(VerdictCategory) == 8);
static_assert(offsetof(Verdict, conclusiveCategories) == 8);
static_assert(offsetof(Verdict, possibleCategories) == 40);

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_VERDICT_H_
