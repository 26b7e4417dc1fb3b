// How a URL checker runs one of the database's two URL-mask engines.
//
// MaskRun<Masks> is specialised for each engine class. A specialisation is
// constructed over the checker's committed database and provides:
//
//   explicit MaskRun(const um::db::Database& database);
//   // Binds the white (false) or black (true) engine to the run for the URL
//   // text u and forgets the ids of the previous run. Engines that split a
//   // URL into host and path compute u's path part here, once per engine:
//   // every later Run on this engine reuses it.
//   void Select(bool black, const um::CanonicalURL& u);
//   // Runs the bound engine over x (u itself or a resolved name in front of
//   // u's path), appends one match per (category, weight) pair of every
//   // mask that matched and answers whether any mask matched.
//   bool Run(const um::CanonicalURL& x, std::vector<um::easy::URLMatch>& matches);
//
// A run keeps all its working state (automaton, id lists) in the object, so
// checkers over one database run at once; one object serves one check at a
// time. Select leaves the object ready after a check that ended in an
// exception.

#ifndef RZK_URL_DATABASE_CHECK_MASK_RUN_H_
#define RZK_URL_DATABASE_CHECK_MASK_RUN_H_

#include <typeinfo>

#include "url_database/mask/url_masks.h"

namespace anon {
namespace easy {

template <class Masks>
class MaskRun;

// masks as an Engine, or null when it is none (or null). An engine of
// exactly that class is recognised by a type comparison, cheaper than a
// dynamic_cast, which a checker made for every lookup would pay twice.
template <class Engine>
const Engine* EngineAs(const um::db::mask::URLMasksI* masks) {
  if (masks == nullptr) return nullptr;
  if (typeid(*masks) == typeid(Engine)) return static_cast<const Engine*>(masks);
  return dynamic_cast<const Engine*>(masks);
}

}  // namespace easy
}  // namespace anon

#endif  // RZK_URL_DATABASE_CHECK_MASK_RUN_H_