// The categorizer interface: merges a list of storage hits into a weight
// table. A categorizer belongs to one strategy.

#ifndef RZK_ENGINE_STRATEGY_CATEGORIZER_H_
#define RZK_ENGINE_STRATEGY_CATEGORIZER_H_

#include "engine/storage/match_result.h"
#include "engine/strategy/cat_data.h"
#include "engine/tcx.h"

namespace tarnex::tcx {

class TCategorizer {
 public:
  virtual ~TCategorizer() = default;
  virtual TCX_ERROR reset() = 0;
  // Merges hits into table and answers it. May throw std::bad_alloc.
  virtual CatTable& categorize(const MatchResultList& hits, CatTable& table) = 0;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STRATEGY_CATEGORIZER_H_
