/*
 * Maps interface ids to borrowed service pointers and counts the lookups. One mutex covers both
 * maps, so a lookup that has found a service adds its reference before Withdraw can erase the
 * entry. The total count and the missing result are atomics used outside that lock's protection.
 */
#include "tests/support/host/host_service_locator.h"

#include "runtime/result/result_codes.h"

namespace rzk::host {

void HostServiceLocator::Provide(oru::iid_t iid, oru::IObject* service) {
  std::lock_guard<std::mutex> lock(mutex_);
  services_[iid] = service;
}

void HostServiceLocator::Withdraw(oru::iid_t iid) {
  std::lock_guard<std::mutex> lock(mutex_);
  services_.erase(iid);
}

oru::result_t HostServiceLocator::GetInterface(oru::iid_t iid, std::uint32_t /*serviceKey*/,
                                               oru::IObject** object) noexcept {
  // Counted before the argument check: a call with a null out pointer raises the total but no
  // per-id count.
  lookups_.fetch_add(1);
  if (object == nullptr) return oru::kErrorInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    ++lookupsOf_[iid];
  } catch (...) {
    // Counting is best effort; the lookup still answers.
  }
  const auto found = services_.find(iid);
  if (found == services_.end() || found->second == nullptr) {
    *object = nullptr;
    return missing_.load();
  }
  found->second->AddRef();
  *object = found->second;
  return oru::kResultOk;
}

std::uint64_t HostServiceLocator::LookupsOf(oru::iid_t iid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = lookupsOf_.find(iid);
  return found == lookupsOf_.end() ? 0 : found->second;
}

}  // namespace rzk::host
