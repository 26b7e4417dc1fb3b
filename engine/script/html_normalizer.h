// The tokenizer's event receiver for the scripts' HTML parser: lower-cases
// names, keeps the stack of open elements, closes the elements a page leaves
// open in the usual places ("p" before a block, "a" before another "a",
// "head" before "body", void elements at once) and joins the text between
// tags into runs that reach the script only at an accepted tag or a flush.
//
// Processor is the Lua side (ParsingProcessor or a test double); Conv turns
// the tokenizer's characters into bytes (TruncatingWcharTagToCharConv).
// The normalizer never looks at the stop flag: every event of one character
// reaches the processor.
//
// Ownership: borrows the processor, which must outlive it.
// Thread safety: the thread of its parser.
// Exceptions: what the processor throws, and std::bad_alloc; a failure
// leaves the open elements as they were at the failing event.

#ifndef RZK_ENGINE_SCRIPT_HTML_NORMALIZER_H_
#define RZK_ENGINE_SCRIPT_HTML_NORMALIZER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "engine/script/html_tag_tables.h"
#include "engine/script/tag_filter.h"
#include "markup_tokenizer/html_parser_impl.h"

namespace tarnex::tcx {

struct OpenElement {
  std::string name;                   // lower case
  const ClosingRule* rule = nullptr;  // or null
};

template <class Processor, class Conv>
class HtmlNormalizer final : public ap::HtmlParser_ParserImpl::Handler {
 public:
  typedef ap::HtmlParser_ParserImpl::Attributes Attributes;

  explicit HtmlNormalizer(Processor* processor) : processor_(processor) {}
  HtmlNormalizer(const HtmlNormalizer&) = delete;
  HtmlNormalizer& operator=(const HtmlNormalizer&) = delete;

  void on_tag_start(const std::wstring& name, const Attributes& attributes) override {
    if (name.empty() || name[0] == L'!') return;
    const std::string tag = Conv::name(name);
    if (tag == "body") {
      for (std::size_t i = open_.size(); i > 0; --i) {
        if (open_[i - 1].name == "head") {
          closeFrom(i - 1);
          break;
        }
      }
    }
    if (!open_.empty()) {
      const ClosingRule* rule = open_.back().rule;
      if (rule != nullptr && isTagInTable(tag, rule->first, rule->last))
        closeFrom(open_.size() - 1);
    }
    const TagAcceptance acceptance = processor_->acceptTag(tag);
    if (!acceptance.accepted) {
      markSkipped(tag);
    } else {
      processor_->flushText();
      if (processor_->hasTagStartCallback()) {
        processor_->tagStart(tag, keptAttributes(attributes, acceptance));
      }
    }
    if (isTagInTable(tag, voidTags)) {
      if (!acceptance.accepted) {
        markSkipped(tag);
      } else {
        processor_->flushText();
        processor_->tagEnd(tag);
      }
      return;
    }
    open_.push_back(OpenElement{tag, findClosingRule(tag)});
  }

  void on_tag_end(const std::wstring& name) override {
    const std::string tag = Conv::name(name);
    if (isTagInTable(tag, voidTags)) return;
    for (std::size_t i = open_.size(); i > 0; --i) {
      if (open_[i - 1].name == tag) {
        closeFrom(i - 1);
        return;
      }
    }
  }

  void on_text(const wchar_t* text, unsigned count) override {
    if (count == 0) return;
    std::string& pending = processor_->pendingText();
    if (processor_->separatorPending()) {
      processor_->setSeparatorPending(false);
      if (!pending.empty() && !isSpace(pending.back()) && !isSpace(Conv::textChar(text[0]))) {
        pending.push_back(' ');
      }
    }
    Conv::appendText(text, count, &pending);
  }

  void on_script_text(const wchar_t* text, unsigned count) override {
    if (!processor_->hasScriptTextCallback()) return;
    processor_->scriptText(Conv::text(text, count));
  }

  const std::vector<OpenElement>& openElements() const { return open_; }

 private:
  static bool isSpace(char c) { return (c >= 9 && c <= 13) || c == ' '; }

  // A skipped tag breaks the text into words unless it is an inline element.
  void markSkipped(const std::string& tag) {
    processor_->setSeparatorPending(!isTagInTable(tag, inlineTags));
  }

  void closeElement(const std::string& name) {
    if (!processor_->acceptTag(name).accepted) {
      markSkipped(name);
      return;
    }
    processor_->flushText();
    processor_->tagEnd(name);
  }

  // Closes the open elements from the innermost down to index, then removes
  // them.
  void closeFrom(std::size_t index) {
    for (std::size_t i = open_.size(); i > index; --i) closeElement(open_[i - 1].name);
    open_.resize(index);
  }

  ByteAttributes keptAttributes(const Attributes& attributes,
                                const TagAcceptance& acceptance) const {
    ByteAttributes kept;
    kept.reserve(attributes.size());
    for (const auto& [wideName, wideValue] : attributes) {
      std::string name = Conv::name(wideName);
      if (!processor_->admitsAttribute(acceptance, name)) continue;
      const wchar_t* value = wideValue.data();
      std::size_t size = wideValue.size();
      if (size >= 2 && (value[size - 1] == L'"' || value[size - 1] == L'\'') &&
          value[0] == value[size - 1]) {
        ++value;
        size -= 2;
      }
      kept.emplace_back(std::move(name), Conv::text(value, size));
    }
    return kept;
  }

  Processor* const processor_;
  std::vector<OpenElement> open_;  // innermost last
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_HTML_NORMALIZER_H_
