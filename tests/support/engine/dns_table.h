// Reverse-DNS callbacks for engine tests: a table from address text to an
// answer (a result code and the raw block of NUL-terminated names, handed
// out in a fresh malloc'ed buffer, or a null block with a claimed size).
// Counts every resolve call (addresses in order) and every free, and which
// freed blocks were its own, so a test sees a block that was never handed
// back or a double free.
//
// Thread safety: the callbacks may run from several threads at once;
// configure the table before sharing it.

#ifndef RZK_TESTS_SUPPORT_ENGINE_DNS_TABLE_H_
#define RZK_TESTS_SUPPORT_ENGINE_DNS_TABLE_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/tcx.h"

namespace rzk::test {

class DnsTable {
 public:
  struct Answer {
    int result = 0;
    std::string block;       // bytes handed out (names with their NULs)
    bool nullBlock = false;  // hand out null with claimedSize instead
    std::uint64_t claimedSize = 0;
    bool sizeFromBlock = true;  // size = block.size(), else claimedSize
  };

  DnsTable() = default;
  ~DnsTable();
  DnsTable(const DnsTable&) = delete;
  DnsTable& operator=(const DnsTable&) = delete;

  // Names joined with NULs, each terminated.
  static std::string Block(const std::vector<std::string>& names);

  void Set(const std::string& ip, Answer answer);
  void SetNames(const std::string& ip, const std::vector<std::string>& names) {
    Set(ip, Answer{0, Block(names)});
  }
  // Addresses not in the table answer this (default: result 8, no block).
  void SetDefault(Answer answer);

  // The callbacks record, with this table as both contexts.
  tcx_dns_resolver Record();

  std::vector<std::string> Asked() const;
  int Frees() const;        // free_names calls, null blocks included
  int NullFrees() const;    // of which null
  int Outstanding() const;  // blocks handed out and not freed
  int ForeignFrees() const; // blocks freed that this table never handed out

 private:
  static int Resolve(void* context, const char* ip, char** names, std::uint64_t* size);
  static void Free(void* context, char* names);

  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  Answer default_{8, "", false, 0, true};
  std::vector<std::string> asked_;
  std::set<char*> handedOut_;
  int frees_ = 0;
  int nullFrees_ = 0;
  int foreignFrees_ = 0;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_ENGINE_DNS_TABLE_H_
