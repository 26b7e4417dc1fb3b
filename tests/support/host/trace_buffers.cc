/*
 * Keeps a ledger that maps each malloc'd buffer to the level it was opened for, so a pointer can
 * be looked up before it is resized or freed. Open adds an entry, Grow moves it to the new
 * address, and Take removes it and leaves the free to the caller. Drop is Take followed by the
 * free.
 */
#include "tests/support/host/trace_buffers.h"

#include <cstdlib>
#include <utility>

#include "runtime/result/result_codes.h"

namespace rzk::host {

TraceBuffers::~TraceBuffers() {
  for (const auto& entry : outstanding_) std::free(entry.first);
}

char* TraceBuffers::Open(std::uint32_t level, std::uint64_t size) {
  char* buffer = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  if (buffer == nullptr) return nullptr;
  try {
    // Inserting allocates a map node and may throw. The buffer is not in the ledger yet, so the
    // destructor could not free it.
    outstanding_[buffer] = level;
  } catch (...) {
    std::free(buffer);
    throw;
  }
  return buffer;
}

oru::result_t TraceBuffers::Grow(char** buffer, std::uint64_t size) {
  if (*buffer == nullptr) {
    char* made = Open(0, size);
    if (made == nullptr) return oru::kErrorOutOfMemory;
    *buffer = made;
    return oru::kResultOk;
  }
  // The entry's node moves to the new key: no allocation once realloc is done.
  auto node = outstanding_.extract(*buffer);
  if (node.empty()) return oru::kErrorInvalidArgument;
  // realloc keeps the text written so far.
  char* grown = static_cast<char*>(std::realloc(*buffer, size == 0 ? 1 : size));
  if (grown != nullptr) {
    node.key() = grown;
    *buffer = grown;
  }
  // Runs on both outcomes: after a failed realloc the node still has its old key, and the old
  // block is still valid.
  outstanding_.insert(std::move(node));
  return grown != nullptr ? oru::kResultOk : oru::kErrorOutOfMemory;
}

bool TraceBuffers::Take(char* buffer, std::uint32_t* level) {
  const auto found = outstanding_.find(buffer);
  if (found == outstanding_.end()) return false;
  *level = found->second;
  outstanding_.erase(found);
  return true;
}

bool TraceBuffers::Drop(char* buffer) {
  std::uint32_t level = 0;
  if (!Take(buffer, &level)) return false;
  std::free(buffer);
  return true;
}

}  // namespace rzk::host
