// The check that every lock operation's answer goes through.

#ifndef RZK_RUNTIME_SYSTEM_SYNC_LOCK_TRAITS_H_
#define RZK_RUNTIME_SYSTEM_SYNC_LOCK_TRAITS_H_

namespace oru::detail {

// Returns for 0; any other pthread answer throws oru::ResultCodeException
// ("Expression failed", "oru.result" = ResultFromErrno(answer)). EDEADLK is
// not let through: the caller would go on unguarded and later unlock a lock
// it does not hold.
void CheckLockAnswer(int answer);

}  // namespace oru::detail

#endif  // RZK_RUNTIME_SYSTEM_SYNC_LOCK_TRAITS_H_
