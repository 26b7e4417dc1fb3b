// oru::RwLock: a writer-preferring, non-recursive reader/writer lock over the
// POSIX lock, with failures as framework result codes and exceptions.
//
//   oru::RwLock lock;
//   if (ORU_FAILED(lock.Init())) ...            // the owner raises it
//   { oru::RwLockShared guard(lock); ... }      // or RwLockExclusive
//
// Any number of threads may hold the lock for reading; a writer waits until
// they leave, and new readers wait while a writer waits. A thread that holds
// the lock must not request it again: the request throws (EDEADLK) rather
// than returning unguarded.
//
// Thread safety: LockShared, LockExclusive, TryLockShared and Unlock may be
// called from any thread; Init and Destroy by the owner while no thread uses
// the lock.

#ifndef RZK_RUNTIME_SYSTEM_SYNC_RW_LOCK_H_
#define RZK_RUNTIME_SYSTEM_SYNC_RW_LOCK_H_

#include <pthread.h>

#include "runtime/host/types.h"

namespace oru {

class RwLock {
 public:
  RwLock() noexcept = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;
  // Destroys the POSIX lock when it is still initialised.
  ~RwLock();

  // Initialises the POSIX lock with the writer-preferring, non-recursive
  // kind and sets `initialised`; a failure answers ResultFromErrno of the
  // C library's answer and leaves the flag clear.
  result_t Init() noexcept;

  // Return holding the lock; any failure of the POSIX call throws
  // oru::ResultCodeException and nothing is held.
  void LockShared();
  void LockExclusive();
  // Answers false, holding nothing, while a writer holds or waits for the
  // lock; other failures throw as LockShared does.
  bool TryLockShared();

  // Releases what this thread holds; the answer is not looked at.
  void Unlock() noexcept;

  // Answers 0 and clears `initialised` on success, else ResultFromErrno of
  // the error number with the flag left set.
  result_t Destroy() noexcept;

  bool initialised() const noexcept { return initialised_; }

 private:
  pthread_rwlock_t lock_{};
  bool initialised_ = false;
};

// Holds the lock for reading for one scope.
class RwLockShared {
 public:
  explicit RwLockShared(RwLock& lock) : lock_(lock) { lock_.LockShared(); }
  ~RwLockShared() { lock_.Unlock(); }
  RwLockShared(const RwLockShared&) = delete;
  RwLockShared& operator=(const RwLockShared&) = delete;

 private:
  RwLock& lock_;
};

// Holds the lock for writing for one scope.
class RwLockExclusive {
 public:
  explicit RwLockExclusive(RwLock& lock) : lock_(lock) { lock_.LockExclusive(); }
  ~RwLockExclusive() { lock_.Unlock(); }
  RwLockExclusive(const RwLockExclusive&) = delete;
  RwLockExclusive& operator=(const RwLockExclusive&) = delete;

 private:
  RwLock& lock_;
};

}  // namespace oru

#endif  // RZK_RUNTIME_SYSTEM_SYNC_RW_LOCK_H_
