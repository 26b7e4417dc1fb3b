/*
 * Answers address lookups from a table and tracks the buffers it hands out. Resolve notes the
 * address, picks its answer or the default, and adds any new buffer to a set; Free takes it out
 * again. One mutex guards the table, the set and the counters.
 */
#include "tests/support/engine/dns_table.h"

#include <cstdlib>
#include <cstring>

namespace rzk::test {

DnsTable::~DnsTable() {
  // Blocks that were not handed back are released here, so the callbacks must not be used after
  // this.
  for (char* block : handedOut_) std::free(block);
}

// {"a.b", "c"} gives six bytes: a.b, NUL, c, NUL. An empty list gives an empty block.
std::string DnsTable::Block(const std::vector<std::string>& names) {
  std::string block;
  for (const std::string& name : names) {
    block += name;
    block.push_back('\0');
  }
  return block;
}

void DnsTable::Set(const std::string& ip, Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[ip] = std::move(answer);
}

void DnsTable::SetDefault(Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_ = std::move(answer);
}

tcx_dns_resolver DnsTable::Record() { return tcx_dns_resolver{&Resolve, &Free, this, this}; }

int DnsTable::Resolve(void* context, const char* ip, char** names, std::uint64_t* size) {
  auto* table = static_cast<DnsTable*>(context);
  std::lock_guard<std::mutex> lock(table->mutex_);
  table->asked_.push_back(ip != nullptr ? ip : "(null)");
  // A null address is looked up as the empty string but logged as "(null)".
  const auto found = table->answers_.find(ip != nullptr ? ip : "");
  const Answer& answer = found != table->answers_.end() ? found->second : table->default_;
  if (answer.nullBlock) {
    *names = nullptr;
    *size = answer.claimedSize;
    return answer.result;
  }
  // A failing answer with no bytes leaves *names untouched, while a successful one still hands out
  // a buffer. The extra byte keeps the allocation from being empty and is not part of the reported
  // size.
  if (!answer.block.empty() || answer.result == 0) {
    char* block = static_cast<char*>(std::malloc(answer.block.size() + 1));
    std::memcpy(block, answer.block.data(), answer.block.size());
    block[answer.block.size()] = '\0';
    table->handedOut_.insert(block);
    *names = block;
  }
  *size = answer.sizeFromBlock ? answer.block.size() : answer.claimedSize;
  return answer.result;
}

void DnsTable::Free(void* context, char* names) {
  auto* table = static_cast<DnsTable*>(context);
  std::lock_guard<std::mutex> lock(table->mutex_);
  ++table->frees_;
  if (names == nullptr) {
    ++table->nullFrees_;
    return;
  }
  // Erasing before freeing means a second free of the same pointer is counted as foreign instead
  // of reaching std::free.
  if (table->handedOut_.erase(names) == 0) {
    ++table->foreignFrees_;
    return;
  }
  std::free(names);
}

std::vector<std::string> DnsTable::Asked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return asked_;
}

int DnsTable::Frees() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frees_;
}

int DnsTable::NullFrees() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nullFrees_;
}

int DnsTable::Outstanding() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(handedOut_.size());
}

int DnsTable::ForeignFrees() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return foreignFrees_;
}

}  // namespace rzk::test
