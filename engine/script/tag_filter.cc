/*
 * Turns a script's Lua filter table into a TagFilter and answers lookups on it. readTagFilter
 * walks the table, stores one entry per tag and collects the wanted attribute names of those
 * entries in one shared vector, where an entry marks its part by index. It sorts each part and
 * finally the entries, because find and admits use binary search and give wrong answers on
 * unsorted data.
 */
#include "engine/script/tag_filter.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include <lua.hpp>

namespace tarnex::tcx {

namespace {

// The string form of a tag name or a key at index, without converting the
// slot itself (lua_next needs its keys as they are).
std::string filterName(lua_State* state, int index) {
  const int type = lua_type(state, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) {
    throw std::runtime_error("tag filter: tag/attr is not a string");
  }
  lua_pushvalue(state, index);
  std::size_t length = 0;
  const char* text = lua_tolstring(state, -1, &length);
  // Copied before the pop, since Lua may free a converted string once it leaves the stack.
  std::string name(text, length);
  lua_pop(state, 1);
  return name;
}

std::int32_t attributeCount(const TagFilter& filter) {
  if (filter.attributeNames.size() >
      static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("tag filter: too many attribute names");
  }
  return static_cast<std::int32_t>(filter.attributeNames.size());
}

// Appends the attribute names of the table at index (absolute).
void readAttributeNames(lua_State* state, int index, TagFilter* filter) {
  // Item {"src"} and key {src = true} both add "src"; with a named key the value is ignored.
  lua_pushnil(state);
  while (lua_next(state, index) != 0) {
    std::size_t length = 0;
    const char* text = nullptr;
    if (lua_type(state, -2) == LUA_TNUMBER) {
      text = luaL_checklstring(state, -1, &length);
      filter->attributeNames.emplace_back(text, length);
    } else {
      lua_pushvalue(state, -2);
      text = luaL_checklstring(state, -1, &length);
      filter->attributeNames.emplace_back(text, length);
      lua_pop(state, 1);
    }
    lua_pop(state, 1);
  }
}

}  // namespace

const TagFilterEntry* TagFilter::find(std::string_view tag) const {
  auto found = std::lower_bound(
      entries.begin(), entries.end(), tag,
      [](const TagFilterEntry& entry, std::string_view key) { return entry.name < key; });
  return found != entries.end() && found->name == tag ? &*found : nullptr;
}

bool TagFilter::admits(const TagFilterEntry& entry, std::string_view name) const {
  // A negative first means no list was given. An empty list gives first == last instead, so no
  // attribute passes.
  if (entry.first < 0) return true;
  auto first = attributeNames.begin() + entry.first;
  auto last = attributeNames.begin() + entry.last;
  auto found = std::lower_bound(first, last, name,
                                [](const std::string& a, std::string_view key) { return a < key; });
  return found != last && *found == name;
}

void readTagFilter(lua_State* state, int index, TagFilter* filter) {
  // The pushes below would shift what a negative index refers to.
  index = lua_absindex(state, index);
  luaL_checkstack(state, 6, "tag filter");
  lua_pushnil(state);
  while (lua_next(state, index) != 0) {
    TagFilterEntry entry;
    if (lua_type(state, -2) == LUA_TNUMBER) {
      entry.name = filterName(state, -1);
    } else {
      entry.name = filterName(state, -2);
      if (lua_istable(state, -1)) {
        // Indexes stay valid when attributeNames grows, unlike iterators. With {"a", img = {"src",
        // "alt"}}, img gets [0, 2), sorted to alt, src, while a keeps -1, -1.
        entry.first = attributeCount(*filter);
        readAttributeNames(state, lua_absindex(state, -1), filter);
        entry.last = attributeCount(*filter);
        std::sort(filter->attributeNames.begin() + entry.first,
                  filter->attributeNames.begin() + entry.last);
      }
    }
    filter->entries.push_back(std::move(entry));
    lua_pop(state, 1);
  }
  std::sort(filter->entries.begin(), filter->entries.end(),
            [](const TagFilterEntry& a, const TagFilterEntry& b) { return a.name < b.name; });
  // Sorting has put equal names side by side, so {"a", a = {"href"}} is caught here.
  auto repeat = std::adjacent_find(
      filter->entries.begin(), filter->entries.end(),
      [](const TagFilterEntry& a, const TagFilterEntry& b) { return a.name == b.name; });
  if (repeat != filter->entries.end()) {
    throw std::runtime_error("tag filter repeat: " + repeat->name);
  }
}

}  // namespace tarnex::tcx
