/*
 * Merges hits into the weight table in two passes: the first finds the size the table needs, the
 * second raises the weights.
 */
#include "engine/strategy/dummy_categorizer.h"

#include <algorithm>
#include <cstdint>

namespace tarnex::tcx {

DummyCategorizer::DummyCategorizer(ml::SharedTracer tracer)
    : ml::Traceability(std::move(tracer)) {
  trace("Dummy Categorizer constructor", ml::kTraceDetail);
}

DummyCategorizer::~DummyCategorizer() { trace("Dummy Categorizer destructor", ml::kTraceDetail); }

CatTable& DummyCategorizer::categorize(const MatchResultList& hits, CatTable& table) {
  trace("Dummy Categorizer::categorize", ml::kTraceDetail);
  // Starting from the current size means the table never shrinks. A table of 3 records and a hit
  // of category 7 give 8 records, the new ones with weight 0.
  std::size_t needed = table.size();
  for (const MatchResult& hit : hits) needed = std::max<std::size_t>(needed, hit.category + 1u);
  table.resize(needed);
  for (const MatchResult& hit : hits) {
    CatData& record = table[hit.category];
    // Both sides are cut to 8 bits before comparing: a weight of 300 counts as 44 and loses to
    // 100.
    const std::uint8_t own = static_cast<std::uint8_t>(record.weight);
    const std::uint8_t found = static_cast<std::uint8_t>(hit.weight);
    record.weight = std::max(own, found);
  }
  return table;
}

}  // namespace tarnex::tcx
