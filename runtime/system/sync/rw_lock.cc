/*
 * Forwards each operation to one POSIX reader/writer lock. Setup and teardown answer failures as
 * result codes, while the locking calls throw through CheckLockAnswer; `initialised_` links Init,
 * Destroy and the destructor, so a lock that was never set up is not destroyed.
 */
#include "runtime/system/sync/rw_lock.h"

#include <cerrno>
#include <cstdint>

#include "runtime/result/result_from_errno.h"
#include "runtime/system/sync/lock_traits.h"

namespace oru {

RwLock::~RwLock() {
  if (initialised_) Destroy();
}

result_t RwLock::Init() noexcept {
  pthread_rwlockattr_t attributes;
  int answer = pthread_rwlockattr_init(&attributes);
  if (answer != 0) return ResultFromErrno(static_cast<std::uint32_t>(answer));
  answer = pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  // Skipped when the kind was refused, so the first failure is the one reported.
  if (answer == 0) answer = pthread_rwlock_init(&lock_, &attributes);
  pthread_rwlockattr_destroy(&attributes);
  if (answer != 0) return ResultFromErrno(static_cast<std::uint32_t>(answer));
  initialised_ = true;
  return 0;
}

void RwLock::LockShared() { detail::CheckLockAnswer(pthread_rwlock_rdlock(&lock_)); }

void RwLock::LockExclusive() { detail::CheckLockAnswer(pthread_rwlock_wrlock(&lock_)); }

bool RwLock::TryLockShared() {
  const int answer = pthread_rwlock_tryrdlock(&lock_);
  // Tested before CheckLockAnswer, which would throw for EBUSY as for any other nonzero answer.
  if (answer == EBUSY) return false;
  detail::CheckLockAnswer(answer);
  return true;
}

void RwLock::Unlock() noexcept { pthread_rwlock_unlock(&lock_); }

result_t RwLock::Destroy() noexcept {
  const int answer = pthread_rwlock_destroy(&lock_);
  if (answer != 0) return ResultFromErrno(static_cast<std::uint32_t>(answer));
  initialised_ = false;
  return 0;
}

}  // namespace oru
