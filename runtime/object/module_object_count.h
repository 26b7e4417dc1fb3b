// The module's live-object count, and the empty base that keeps one object
// counted from just before its constructor runs until just after its
// destructor has finished.
//
// oruCanUnloadModule answers 0 only while the count reads 0. It changes only
// by sequentially consistent atomic increments and decrements.

#ifndef RZK_RUNTIME_OBJECT_MODULE_OBJECT_COUNT_H_
#define RZK_RUNTIME_OBJECT_MODULE_OBJECT_COUNT_H_

#include <atomic>
#include <cstdint>

namespace oru {

extern std::atomic<std::int32_t> g_moduleObjectCount;

// The one mechanism that counts a module object: placed as the first base of
// every object, it raises the count before the class's own constructor runs
// and lowers it after the destructor (also when that constructor throws,
// since the base is then destroyed as the exception leaves).
template <class T>
class ObjectModuleAutoLockTyped {
 public:
  ObjectModuleAutoLockTyped() noexcept {
    g_moduleObjectCount.fetch_add(1, std::memory_order_seq_cst);
  }
  ObjectModuleAutoLockTyped(const ObjectModuleAutoLockTyped&) noexcept
      : ObjectModuleAutoLockTyped() {}
  ObjectModuleAutoLockTyped& operator=(const ObjectModuleAutoLockTyped&) = default;
  ~ObjectModuleAutoLockTyped() { g_moduleObjectCount.fetch_sub(1, std::memory_order_seq_cst); }
};

}  // namespace oru

#endif  // RZK_RUNTIME_OBJECT_MODULE_OBJECT_COUNT_H_
