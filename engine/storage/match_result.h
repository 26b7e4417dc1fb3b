// One hit of a storage match.

#ifndef RZK_ENGINE_STORAGE_MATCH_RESULT_H_
#define RZK_ENGINE_STORAGE_MATCH_RESULT_H_

#include <cstdint>
#include <list>
#include <string>

namespace tarnex::tcx {

struct MatchResult {
  std::uint8_t category = 0;
  std::string data;  // the matched text
  std::int32_t weight = 0;
  std::uint32_t begin = 0;  // byte offset of a keyword hit
  std::uint32_t end = 0;
};

typedef std::list<MatchResult> MatchResultList;

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STORAGE_MATCH_RESULT_H_
