/*
 * Decides which tags and attributes a parse call lets through and hands text, tags and script text
 * to that call's Lua callbacks. Callbacks are run in one way: pushCallback puts the function on
 * the stack, the calling method pushes the arguments above it, and callCallback runs it and turns
 * a true result into the stop flag. Text gathers in pendingText_ until flushText sends it as one
 * string.
 */
#include "engine/script/parsing_processor.h"

#include <algorithm>
#include <stdexcept>

#include <lua.hpp>

#include "engine/script/lua_state.h"

namespace tarnex::tcx {

TagAcceptance ParsingProcessor::acceptTag(std::string_view tag) const {
  TagAcceptance acceptance;
  if (filter_ == nullptr || filter_->entries.empty()) {
    acceptance.accepted = true;
    return acceptance;
  }
  acceptance.entry = filter_->find(tag);
  acceptance.accepted = acceptance.entry != nullptr;
  return acceptance;
}

// A null entry admits every name without touching filter_, which may itself be null then.
bool ParsingProcessor::admitsAttribute(const TagAcceptance& acceptance,
                                       std::string_view name) const {
  return acceptance.entry == nullptr || filter_->admits(*acceptance.entry, name);
}

void ParsingProcessor::pushCallback(int index) {
  lua_State* state = callbacks_->state;
  luaL_checkstack(state, 4, "html parser callback");
  lua_pushvalue(state, index);
}

void ParsingProcessor::callCallback(int argCount) {
  lua_State* state = callbacks_->state;
  if (callLuaProtected(state, argCount, 1) != LUA_OK) {
    // The text is copied out before the pop, after which Lua may free the message.
    std::string text = luaErrorText(state);
    lua_pop(state, 1);
    throw std::runtime_error(text);
  }
  if (lua_toboolean(state, -1)) stop_ = 1;
  lua_pop(state, 1);
}

void ParsingProcessor::flushText() {
  if (pendingText_.empty()) return;
  if (callbacks_ == nullptr || callbacks_->onText == 0) {
    pendingText_.clear();
    return;
  }
  pushCallback(callbacks_->onText);
  lua_pushlstring(callbacks_->state, pendingText_.data(), pendingText_.size());
  // Lua holds its own copy by now. Emptying before the call means that a callback that fails is
  // not given the same text again by the next flush.
  pendingText_.clear();
  callCallback(1);
}

void ParsingProcessor::tagStart(const std::string& tag, const ByteAttributes& attributes) {
  if (!hasTagStartCallback()) return;
  lua_State* state = callbacks_->state;
  pushCallback(callbacks_->onTagStart);
  lua_pushlstring(state, tag.data(), tag.size());
  // The count is only a hint for preallocation, capped at 1048576 so that the cast to int cannot
  // overflow; a larger table still grows as needed.
  lua_createtable(state, 0, static_cast<int>(std::min<std::size_t>(attributes.size(), 1u << 20)));
  for (const auto& [name, value] : attributes) {
    lua_pushlstring(state, name.data(), name.size());
    lua_pushlstring(state, value.data(), value.size());
    lua_rawset(state, -3);
  }
  callCallback(2);
}

void ParsingProcessor::tagEnd(const std::string& tag) {
  if (callbacks_ == nullptr || callbacks_->onTagEnd == 0) return;
  pushCallback(callbacks_->onTagEnd);
  lua_pushlstring(callbacks_->state, tag.data(), tag.size());
  callCallback(1);
}

void ParsingProcessor::scriptText(std::string_view text) {
  if (callbacks_ == nullptr || callbacks_->onScriptText == 0) return;
  pushCallback(callbacks_->onScriptText);
  lua_pushlstring(callbacks_->state, text.data(), text.size());
  callCallback(1);
}

}  // namespace tarnex::tcx
