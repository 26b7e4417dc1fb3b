// The one atomic reference count of a module object, shared by all of its
// interface faces.

#ifndef RZK_RUNTIME_OBJECT_REF_COUNTER_H_
#define RZK_RUNTIME_OBJECT_REF_COUNTER_H_

#include <atomic>
#include <cstdint>

namespace oru::detail {

template <std::uint32_t Initial>
class RefCounterT {
 public:
  RefCounterT() noexcept : count_(Initial) {}
  RefCounterT(const RefCounterT&) = delete;
  RefCounterT& operator=(const RefCounterT&) = delete;

  std::uint32_t Increment() noexcept { return count_.fetch_add(1, std::memory_order_seq_cst) + 1; }
  std::uint32_t Decrement() noexcept { return count_.fetch_sub(1, std::memory_order_seq_cst) - 1; }
  std::uint32_t Count() const noexcept { return count_.load(); }

 private:
  std::atomic<std::uint32_t> count_;
};

using RefCounter = RefCounterT<1>;

}  // namespace oru::detail

#endif  // RZK_RUNTIME_OBJECT_REF_COUNTER_H_
