// The URL-mask engine interface: a database owns one engine for its black
// masks and one for its white masks, both of the check factory's layout.
//
// Life of an engine: constructed empty and attached to the database; asked
// once for its load-phase data (CreateLoadPhaseData), which the database then
// holds; fed one mask section per loaded image (LoadMasks for the white
// engine, LoadMasksWithCategories for the black one); committed once; then
// only read, by any number of matchers at once. Loading and committing run on
// one thread and take no locks. Failures are thrown: intl::FileIOError for
// reads, db::Error BadData for a bad section, std::bad_alloc for memory.

#ifndef RZK_URL_DATABASE_MASK_URL_MASKS_H_
#define RZK_URL_DATABASE_MASK_URL_MASKS_H_

#include <boost/shared_ptr.hpp>

#include "url_database/errors.h"
#include "url_database/readable_file.h"

namespace um {
namespace db {

class LoadArena;
struct Section;
class CategoryLinkView;

namespace mask {

class URLMasksI {
 public:
  // Base of every engine's load-phase data; destroyed by the database after
  // the commit (or with the database), giving its arena blocks back.
  class LoadPhaseData {
   public:
    virtual ~LoadPhaseData() = default;
  };
  using LoadPhaseDataPtr = boost::shared_ptr<LoadPhaseData>;

  // Makes new load-phase data over `arena` and stores it in `slot`, releasing
  // what the slot held.
  virtual void CreateLoadPhaseData(LoadArena& arena, LoadPhaseDataPtr& slot) = 0;

  // Reads a mask section without categories (white masks).
  virtual void LoadMasks(const Section& section, const boost::shared_ptr<ReadableFileI>& file,
                         LoadPhaseData& data) = 0;

  // Reads a mask section whose k-th mask takes the set of link k of `links`
  // (black masks). The set indexes are queued before the masks are read.
  virtual void LoadMasksWithCategories(const Section& section,
                                       const boost::shared_ptr<ReadableFileI>& file,
                                       LoadPhaseData& data, const CategoryLinkView& links) = 0;

  // Builds the engine's final tables from its load-phase data.
  virtual void Commit(LoadPhaseData& data) = 0;

  virtual ~URLMasksI() = default;
};

// `data` as the load-phase data of type Data; throws db::Error NotAttached
// "no url masks load phase data attached" when it is null or of another type.
template <class Data>
Data& AttachedLoadPhaseData(URLMasksI::LoadPhaseData* data) {
  auto* attached = dynamic_cast<Data*>(data);
  if (attached == nullptr)
    throw Error("no url masks load phase data attached", ErrorCode::NotAttached);
  return *attached;
}

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_URL_MASKS_H_