/*
 * Gathers set indexes as a run while they are equal and as a chain once they differ; saved
 * counters and a chain mark undo an append that throws midway.
 */
#include "url_database/category/set_index_store.h"

#include <algorithm>

#include "url_database/category/category_link_view.h"
#include "url_database/errors.h"

namespace um {
namespace db {

void SetIndexStore::Append(uint64_t n, const CategoryLinkView& links) {
  if (n == 0) return;
  if (n > links.available) ThrowError(ErrorCode::BadData);
  const SetIndexStore::Saved saved{count, max, runCount, runValue};
  const ArenaChunkChain::Mark mark = chain.GetMark();
  try {
    if (runCount == 0) runValue = links.SetIndex(0);
    if (!chain.HasBlock()) {
      // The whole batch is compared before anything is stored: a run of three 7s given 7, 9
      // becomes the chain 7, 7, 7, 7, 9 with count 5 and max 9.
      uint64_t k = 0;
      while (k < n && links.SetIndex(k) == runValue) ++k;
      if (k == n) {
        runCount += static_cast<uint32_t>(n);
        return;
      }
      for (uint32_t i = 0; i < runCount; ++i) chain.AppendU32(runValue);
      count += runCount;
      max = std::max(max, runValue);
    }
    for (uint64_t k = 0; k < n; ++k) {
      const uint32_t value = links.SetIndex(k);
      chain.AppendU32(value);
      ++count;
      max = std::max(max, value);
    }
  } catch (...) {
    chain.Rewind(mark);
    count = saved.count;
    max = saved.max;
    runCount = saved.runCount;
    runValue = saved.runValue;
    throw;
  }
}

void SetIndexStore::Reset() {
  chain.Clear();
  count = max = runCount = runValue = 0;
}

}  // namespace db
}  // namespace um
