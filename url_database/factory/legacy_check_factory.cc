// The factories over the legacy URL-mask engine.
#include "url_database/check/dar_ede_url_checker.h"
#include "url_database/check/legacy_mask_run.h"
#include "url_database/check/zev_url_checker.h"
#include "url_database/factory/check_factory_family.h"
#include "url_database/mask/legacy/legacy_url_masks.h"

namespace anon {
namespace easy {

boost::shared_ptr<um::easy::CheckFactoryI> CreateLegacyCheckFactory(int checkerKind) {
  return CreateCheckFactoryOver<um::db::mask::LegacyURLMasks>(checkerKind);
}

}  // namespace easy
}  // namespace anon
