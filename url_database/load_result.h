// What a load asks for and what it answers.

#ifndef RZK_URL_DATABASE_LOAD_RESULT_H_
#define RZK_URL_DATABASE_LOAD_RESULT_H_

#include <cstdint>

namespace um {
namespace db {

// Load flags: 0 reads and checks the header only; any non-zero value also
// reads category sets and links, URL hashes and URL masks; bit 1 adds the
// keywords.
enum LoadFlags : int {
  LoadHeaderOnly = 0,
  LoadURLData = 1,
  LoadKeywords = 2,
};

enum class LoadResult : uint32_t {
  Ok = 0,
  BadFormat = 1,  // wrong magic or major version
  BadData = 2,    // an inconsistent header or section, or a short read
  ReadError = 3,  // a read failed
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_LOAD_RESULT_H_