/*
 * Turns the host's reverse-DNS answer for an IP address into a list of names. Resolve copies the
 * callback's block while BlockReturn still holds it, and splits the copy once the block has gone
 * back. A missing callback or a failed lookup gives an empty list, the same as an address without
 * names.
 */
#include "engine/storage/tcx_resolver.h"

#include <cstdint>

#include "engine/trace/trace_message.h"

namespace tarnex::tcx {
namespace {

// Hands the callback's block back to free_names when the scope ends.
class BlockReturn {
 public:
  // Keeps the address of the caller's pointer, not its value, because the callback fills the
  // pointer in only later.
  BlockReturn(const tcx_dns_resolver& dns, char** block) : dns_(dns), block_(block) {}
  ~BlockReturn() {
    if (dns_.free_names != nullptr) dns_.free_names(dns_.free_context, *block_);
  }
  BlockReturn(const BlockReturn&) = delete;
  BlockReturn& operator=(const BlockReturn&) = delete;

 private:
  const tcx_dns_resolver& dns_;
  char** block_;
};

}  // namespace

std::vector<std::string> ZevDB::TcxResolver::Resolve(const std::string& ip) {
  std::vector<std::string> names;
  if (dns_.resolve == nullptr) return names;

  char* block = nullptr;
  std::uint64_t size = 0;
  std::string copy;
  {
    // Set up before the call, so the block goes back also after an error result or when the copy
    // throws.
    BlockReturn giveBack(dns_, &block);
    const int result = dns_.resolve(dns_.resolve_context, ip.c_str(), &block, &size);
    if (result != 0) {
      if (tracing()) {
        ml::TraceMessage message("Ip [");
        message.append(ip.c_str()).appendText("] was not resolved, error=").appendSigned(result);
        trace(message.c_str(), ml::kTraceDetail);
      }
      return names;
    }
    if (block != nullptr) copy.assign(block, size);
  }
  if (tracing()) {
    ml::TraceMessage message("Resolver returns [");
    message.append(copy.c_str()).appendText("] with size [").appendNumber64(size).appendText("]");
    trace(message.c_str(), ml::kTraceDetail);
  }

  // The 8 bytes "a.b", NUL, "c.d", NUL give a.b from 0 to 3 and c.d from 4 to 7; the search from 8
  // then finds nothing and ends the loop.
  std::size_t begin = 0;
  for (;;) {
    const std::size_t nul = copy.find('\0', begin);
    if (nul == std::string::npos) break;  // bytes after the last NUL are ignored
    if (nul == begin) {
      if (tracing()) {
        ml::TraceMessage message("Failed while resolving ip [");
        message.append(ip.c_str()).appendText("]: empty entry");
        trace(message.c_str(), ml::kTraceDetail);
      }
      break;
    }
    names.emplace_back(copy, begin, nul - begin);
    if (tracing()) {
      ml::TraceMessage message("Found domain [");
      message.append(names.back().c_str()).appendText("]");
      trace(message.c_str(), ml::kTraceDetail);
    }
    begin = nul + 1;
  }
  return names;
}

}  // namespace tarnex::tcx
