// The only categorizer: keeps the largest weight per category, weights
// taken as their low 8 bits. Keeps nothing between calls.
//
// Belongs to one strategy; not thread-safe. categorize may throw
// std::bad_alloc (growing the table).

#ifndef RZK_ENGINE_STRATEGY_DUMMY_CATEGORIZER_H_
#define RZK_ENGINE_STRATEGY_DUMMY_CATEGORIZER_H_

#include "engine/strategy/categorizer.h"
#include "engine/trace/traceability.h"

namespace tarnex::tcx {

class DummyCategorizer final : public TCategorizer, public ml::Traceability {
 public:
  explicit DummyCategorizer(ml::SharedTracer tracer);
  ~DummyCategorizer() override;

  TCX_ERROR reset() override { return TCX_OK; }
  CatTable& categorize(const MatchResultList& hits, CatTable& table) override;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STRATEGY_DUMMY_CATEGORIZER_H_
