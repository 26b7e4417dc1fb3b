// The content strategy's type tables: the pseudo types of a response's
// first bytes and the MIME types whose bodies are analysed.
//
// Constant data; safe to read from any thread.

#ifndef RZK_ENGINE_STRATEGY_CONTENT_TYPES_H_
#define RZK_ENGINE_STRATEGY_CONTENT_TYPES_H_

#include <cstddef>

namespace tarnex::tcx {

struct PseudoTypePrefix {
  const char* pseudoType;
  const char* prefix;  // the data's first bytes, compared case-sensitively
};

// Tried in order; no match gives kDefaultPseudoType.
inline constexpr std::size_t kPseudoTypeCount = 7;
extern const PseudoTypePrefix pseudoTypePrefixes[kPseudoTypeCount];

inline constexpr char kPseudoTypeResponse10[] = "http/x-response-get-1-0";
inline constexpr char kPseudoTypeResponse11[] = "http/x-response-get-1-1";
inline constexpr char kDefaultPseudoType[] = "http/x-response-get";

// A row: the type, then its subtypes up to the first null (at most 256). A
// row whose first pointer is null ends the table.
inline constexpr std::size_t kMimeRowSize = 257;
typedef const char* const MimeRow[kMimeRowSize];
extern const char* const mimeTypes[3][kMimeRowSize];

// The pseudo type of a response's first chunk: the first table row whose
// prefix begins data; "http/x-response-get" for null data, fewer than 8
// bytes, or no matching row.
const char* guessHttpPseudoType(const char* data, std::size_t size);

// One of the three response pseudo types (the only ones analysed).
bool isResponsePseudoType(const char* type, std::size_t size);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STRATEGY_CONTENT_TYPES_H_
