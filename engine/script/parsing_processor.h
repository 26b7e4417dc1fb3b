// The Lua side of one HTML parser object: the text not yet handed to the
// script, the separator and stop flags, and (during a parse call) the call's
// tag filter and callbacks.
//
// Callbacks run in protected mode under the state's instruction budget; a
// callback's Lua error becomes a std::runtime_error with its text, and any
// result other than nil and false asks the parse to stop (nothing clears the
// request before the next call).
//
// Ownership: lives inside the parser's userdata; borrows the filter and the
// callbacks of the running call, which the caller detaches before they die.
// Thread safety: the thread of its Lua state.
// Exceptions: std::runtime_error from callbacks, std::bad_alloc; Lua memory
// errors while pushing arguments.

#ifndef RZK_ENGINE_SCRIPT_PARSING_PROCESSOR_H_
#define RZK_ENGINE_SCRIPT_PARSING_PROCESSOR_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/script/tag_filter.h"

struct lua_State;

namespace tarnex::tcx {

// The callbacks of one parse call: absolute stack indices, 0 when not given.
struct ParseCallbacks {
  lua_State* state = nullptr;
  std::int32_t onText = 0;
  std::int32_t onScriptText = 0;
  std::int32_t onTagStart = 0;
  std::int32_t onTagEnd = 0;
};

class ParsingProcessor {
 public:
  ParsingProcessor() = default;
  ParsingProcessor(const ParsingProcessor&) = delete;
  ParsingProcessor& operator=(const ParsingProcessor&) = delete;

  // The running call's filter (null: every tag) and callbacks.
  void attach(const TagFilter* filter, const ParseCallbacks* callbacks) {
    filter_ = filter;
    callbacks_ = callbacks;
  }
  void detach() {
    filter_ = nullptr;
    callbacks_ = nullptr;
  }
  bool attached() const { return callbacks_ != nullptr; }

  bool stopRequested() const { return stop_ != 0; }
  // The stop flag itself, for the tokenizer's bulk feed to watch.
  const std::uint8_t* stopFlag() const { return &stop_; }
  void clearStop() { stop_ = 0; }

  std::string& pendingText() { return pendingText_; }
  bool separatorPending() const { return separatorPending_ != 0; }
  void setSeparatorPending(bool pending) { separatorPending_ = pending ? 1 : 0; }

  TagAcceptance acceptTag(std::string_view tag) const;
  bool admitsAttribute(const TagAcceptance& acceptance, std::string_view name) const;

  bool hasTagStartCallback() const { return callbacks_ != nullptr && callbacks_->onTagStart != 0; }
  bool hasScriptTextCallback() const {
    return callbacks_ != nullptr && callbacks_->onScriptText != 0;
  }

  // Hands the pending text to on_text (when given) and empties it.
  void flushText();
  // on_tag_start(tag, {name = value...}) when given.
  void tagStart(const std::string& tag, const ByteAttributes& attributes);
  // on_tag_end(tag) when given.
  void tagEnd(const std::string& tag);
  // on_script_text(text) when given.
  void scriptText(std::string_view text);

 private:
  // Calls the function at index with the argCount values on top of the
  // stack, one result expected.
  void callCallback(int argCount);
  void pushCallback(int index);

  std::string pendingText_;
  const TagFilter* filter_ = nullptr;
  const ParseCallbacks* callbacks_ = nullptr;
  std::uint8_t separatorPending_ = 0;
  std::uint8_t stop_ = 0;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_PARSING_PROCESSOR_H_
