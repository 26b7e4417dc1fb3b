// rzk::host::TableHostResolver: the host's rzk::IHostResolver (interface id
// 0xaca8563e) answering from a table of addresses and their names.
//
// ReverseLookup appends the names listed for an address, in table order (an
// unknown address answers success with no names); Lookup appends the
// addresses whose rows list a name. A table text has one row per line: an
// address, then its names, separated by blanks; '#' starts a comment.
//
// Thread safety: fill the table before the resolver is shared; lookups may
// then come from any thread. The counters and the planned failure are
// atomic.

#ifndef RZK_TESTS_SUPPORT_HOST_TABLE_HOST_RESOLVER_H_
#define RZK_TESTS_SUPPORT_HOST_TABLE_HOST_RESOLVER_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/host/allocator.h"
#include "runtime/host/host_resolver.h"
#include "tests/support/host/host_object.h"

namespace rzk::host {

class TableHostResolver final : public rzk::test::HostObject<rzk::IHostResolver> {
 public:
  // `allocator`, when not null, carries the strings the resolver makes.
  explicit TableHostResolver(oru::IAllocator* allocator = nullptr) : allocator_(allocator) {}

  void Add(std::string address, std::vector<std::string> names);
  // Adds the rows of a table text; false (and `*error` set to the line)
  // when a row has an address and no name.
  bool AddTable(std::string_view text, std::string* error);

  oru::result_t Lookup(const oru::string_t* hostName,
                       oru::vector_t<oru::string_t>* addresses) noexcept override;
  oru::result_t ReverseLookup(const oru::string_t* address,
                              oru::vector_t<oru::string_t>* domains) noexcept override;

  // Every lookup answers `result` (0 cancels).
  void FailWith(oru::result_t result) { failWith_.store(result); }
  std::uint64_t ReverseLookups() const { return reverseLookups_.load(); }

 private:
  oru::IAllocator* const allocator_;
  std::vector<std::pair<std::string, std::vector<std::string>>> rows_;
  std::atomic<oru::result_t> failWith_{0};
  std::atomic<std::uint64_t> reverseLookups_{0};
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_TABLE_HOST_RESOLVER_H_
