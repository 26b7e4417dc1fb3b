/*
 * Parses a text table into rows of one address and its names, and answers lookups by scanning the
 * rows from first to last. AddTable cuts the text into lines, Words cuts a line into fields, and
 * Add stores the row that both lookups later read without a lock. The lookups append to the
 * caller's vector and turn exceptions into result codes, because they are noexcept.
 */
#include "tests/support/host/table_host_resolver.h"

#include <new>

#include "runtime/result/result_codes.h"

namespace rzk::host {
namespace {

// The views point into the text behind `line` and are valid only while it lives. "x\ta b\r" gives
// x, a and b: a carriage return counts as a blank, so CRLF tables parse too.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') {
      ++end;
    }
    // Trailing blanks leave `end` equal to `i`; without this test they would add an empty word.
    if (end > i) words.push_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

}  // namespace

void TableHostResolver::Add(std::string address, std::vector<std::string> names) {
  rows_.emplace_back(std::move(address), std::move(names));
}

bool TableHostResolver::AddTable(std::string_view text, std::string* error) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    // A last line without a newline has `end` at text.size(), so this step also ends the loop.
    begin = end + 1;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    // Parsing stops at the first bad row; the rows added before it stay in the table.
    if (words.size() == 1) {
      if (error != nullptr) *error = std::string(line);
      return false;
    }
    std::vector<std::string> names(words.begin() + 1, words.end());
    Add(std::string(words[0]), std::move(names));
  }
  return true;
}

oru::result_t TableHostResolver::Lookup(const oru::string_t* hostName,
                                        oru::vector_t<oru::string_t>* addresses) noexcept {
  if (hostName == nullptr || addresses == nullptr) return oru::kErrorInvalidArgument;
  if (const oru::result_t result = failWith_.load(); result != 0) return result;
  try {
    for (const auto& [address, names] : rows_) {
      for (const std::string& name : names) {
        if (name == hostName->view()) {
          addresses->emplace_back(address.data(), address.size(), allocator_);
          // One match is enough for a row, so a name listed twice there adds its address once;
          // later rows are still searched.
          break;
        }
      }
    }
    return oru::kResultOk;
  } catch (const std::bad_alloc&) {
    return oru::kErrorOutOfMemory;
  } catch (...) {
    return oru::kErrorUnexpected;
  }
}

oru::result_t TableHostResolver::ReverseLookup(const oru::string_t* address,
                                               oru::vector_t<oru::string_t>* domains) noexcept {
  // Counted before the checks, so calls that fail are included.
  reverseLookups_.fetch_add(1);
  if (address == nullptr || domains == nullptr) return oru::kErrorInvalidArgument;
  if (const oru::result_t result = failWith_.load(); result != 0) return result;
  try {
    for (const auto& [row, names] : rows_) {
      if (row != address->view()) continue;
      for (const std::string& name : names) {
        domains->emplace_back(name.data(), name.size(), allocator_);
      }
    }
    return oru::kResultOk;
  } catch (const std::bad_alloc&) {
    return oru::kErrorOutOfMemory;
  } catch (...) {
    return oru::kErrorUnexpected;
  }
}

}  // namespace rzk::host
