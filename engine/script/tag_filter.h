// The tag filter of one parse call: the tag names a script asked for and,
// per tag, the attribute names it wants (or all of them).
//
// Entries are sorted by name (byte order, shorter first on a common prefix);
// each entry's attribute names are a sorted range of attributeNames.
//
// Ownership: a value type, lives on the parse call's stack.
// Thread safety: none needed (one call). Exceptions: see each function.

#ifndef RZK_ENGINE_SCRIPT_TAG_FILTER_H_
#define RZK_ENGINE_SCRIPT_TAG_FILTER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct lua_State;

namespace tarnex::tcx {

struct TagFilterEntry {
  std::string name;
  // [first, last) of TagFilter::attributeNames; both -1: every attribute.
  std::int32_t first = -1;
  std::int32_t last = -1;
};

struct TagFilter {
  std::vector<TagFilterEntry> entries;
  std::vector<std::string> attributeNames;

  // The entry named tag, or null.
  const TagFilterEntry* find(std::string_view tag) const;
  // Whether entry lets the attribute named name pass.
  bool admits(const TagFilterEntry& entry, std::string_view name) const;
};

// Whether a tag passed the filter, and which of its attributes pass.
struct TagAcceptance {
  bool accepted = false;
  const TagFilterEntry* entry = nullptr;  // null: every attribute
};

typedef std::vector<std::pair<std::string, std::string>> ByteAttributes;

// Reads the filter table at index: array items are tag names with every
// attribute; other keys are tag names, and a table value lists the only
// attribute names that pass (array items, or other keys). Names may be
// strings or numbers. Throws std::runtime_error "tag filter: tag/attr is not
// a string" and "tag filter repeat: " + name, and std::bad_alloc; raises the
// standard Lua argument error for an attribute name that is neither a
// string nor a number. Leaves the stack as it was.
void readTagFilter(lua_State* state, int index, TagFilter* filter);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_TAG_FILTER_H_
