/*
 * Picks a factory in two steps: the masks kind selects the legacy or joint creator here, and that
 * creator then selects the checker kind, so a bad checker kind is rejected only in the second
 * step.
 */
#include "url_database/create_check_factory.h"

#include "url_database/errors.h"
#include "url_database/factory/check_factory_family.h"

namespace anon {
namespace easy {

um::db::LoadResult NormalizeLoadResult(uint32_t result) {
  return result >= 1 && result <= 3 ? static_cast<um::db::LoadResult>(result)
                                    : um::db::LoadResult::Ok;
}

boost::shared_ptr<um::easy::CheckFactoryI> CreateCheckFactory(int checkerKind, int masksKind) {
  switch (masksKind) {
    case 0:
      return CreateLegacyCheckFactory(checkerKind);
    case 1:
      return CreateJointCheckFactory(checkerKind);
    default:
      throw um::Error("Not implemented yet");
  }
}

}  // namespace easy
}  // namespace anon
