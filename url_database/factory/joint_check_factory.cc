// The factories over the joint URL-mask engine.
#include "url_database/check/dar_ede_url_checker.h"
#include "url_database/check/joint_mask_run.h"
#include "url_database/check/zev_url_checker.h"
#include "url_database/factory/check_factory_family.h"
#include "url_database/mask/joint/joint_url_masks.h"

namespace anon {
namespace easy {

boost::shared_ptr<um::easy::CheckFactoryI> CreateJointCheckFactory(int checkerKind) {
  return CreateCheckFactoryOver<um::db::mask::JointURLMasks>(checkerKind);
}

}  // namespace easy
}  // namespace anon
