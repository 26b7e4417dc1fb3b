// The updatable service's subscription interfaces, inner to the module.
//
// detail::IUpdaterOf<S> is the updatable service's face that URL categorizers
// subscribe to; detail::IUpdatableBy<S> is the follower that it drives
// through storage updates: PrepareUpdate with the new service, then either
// CommitUpdate or RollbackUpdate. Neither face is reachable through
// QueryInterface.
//
// Exceptions: these calls never cross the host boundary; failures are
// exceptions (PrepareUpdate's failure is how a follower refuses an update;
// CommitUpdate and RollbackUpdate throw only when a lock call fails).
// Thread safety: the updater serialises every follower call under its update
// mutex; Subscribe and Unsubscribe may be called from any thread.

#ifndef RZK_SERVICE_DETAIL_UPDATE_FOLLOWER_H_
#define RZK_SERVICE_DETAIL_UPDATE_FOLLOWER_H_

#include "runtime/host/object.h"

namespace tn::web_content_categorizer_engine::detail {

template <class Service>
class IUpdatableBy : public oru::IObject {
 public:
  // Makes ready what the follower needs to move to `service` (not null).
  virtual void PrepareUpdate(Service* service) = 0;
  // Moves to the prepared service; nothing happens when none is prepared.
  virtual void CommitUpdate() = 0;
  // Drops what PrepareUpdate made ready.
  virtual void RollbackUpdate() = 0;

 protected:
  ~IUpdatableBy() = default;
};

template <class Service>
class IUpdaterOf : public oru::IObject {
 public:
  // Adds `follower` (one reference taken) to the followers; the same
  // follower may be subscribed more than once. When an update is pending the
  // follower is prepared for it first; when that fails nothing is added and
  // the exception passes on.
  virtual void Subscribe(IUpdatableBy<Service>* follower) = 0;
  // Removes every subscription of `follower`, releasing their references.
  virtual void Unsubscribe(IUpdatableBy<Service>* follower) = 0;

 protected:
  ~IUpdaterOf() = default;
};

}  // namespace tn::web_content_categorizer_engine::detail

#endif  // RZK_SERVICE_DETAIL_UPDATE_FOLLOWER_H_
