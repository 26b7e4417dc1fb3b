// The weight table: one record per category id, grown with zero records.

#ifndef RZK_ENGINE_STRATEGY_CAT_DATA_H_
#define RZK_ENGINE_STRATEGY_CAT_DATA_H_

#include <cstdint>
#include <vector>

namespace tarnex::tcx {

struct CatData {
  std::uint32_t weight = 0;
  std::int32_t secondWeight = 0;
  std::int32_t reason = 0;  // TCX_Reason
};

typedef std::vector<CatData> CatTable;

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STRATEGY_CAT_DATA_H_
