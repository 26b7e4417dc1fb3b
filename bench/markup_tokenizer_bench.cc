// Tokenizer throughput over generated pages, beside Gumbo parsing the same
// pages. Bytes are fed as the HTML binding feeds them: one at a time,
// sign-extended to 32 bits. Throughput counts input bytes.

#include <cstdint>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include "markup_tokenizer/html_parser.h"

namespace {

// Counts events and touches their data, as a cheap receiver would.
class CountingHandler : public ap::HtmlParser_ParserImpl::Handler {
 public:
  void on_tag_start(const std::wstring& name,
                    const ap::HtmlParser_ParserImpl::Attributes& attributes) override {
    sum += name.size() + attributes.size();
  }
  void on_tag_end(const std::wstring& name) override { sum += name.size(); }
  void on_text(const wchar_t* text, unsigned count) override { sum += count + text[0]; }
  void on_script_text(const wchar_t*, unsigned count) override { sum += count; }
  uint64_t sum = 0;
};

const char* const kWords[] = {
    "lorem",       "ipsum",      "dolor",       "sit",          "amet",
    "consectetur", "adipiscing", "elit",        "sed",          "do",
    "eiusmod",     "tempor",     "caf\xC3\xA9", "na\xC3\xAFve", "\xD0\xBC\xD0\xB8\xD1\x80"};

std::string Words(std::mt19937& random, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += kWords[random() % (sizeof kWords / sizeof kWords[0])];
  }
  return out;
}

constexpr size_t kPageSize = 1 << 20;

// Long paragraphs, few tags.
std::string TextHeavyPage() {
  std::mt19937 random(1);
  std::string page = "<!DOCTYPE html><html><head><title>Text</title></head><body>";
  while (page.size() < kPageSize) page += "<p>" + Words(random, 200 + random() % 200) + "</p>\n";
  return page + "</body></html>";
}

// Nested elements with attributes, little text.
std::string TagDensePage() {
  std::mt19937 random(2);
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>";
  while (page.size() < kPageSize) {
    const int id = static_cast<int>(random() % 100000);
    page += "<div class=\"row item-" + std::to_string(id % 7) + "\" id=r" + std::to_string(id) +
            "><a href=\"/p/" + std::to_string(id) + "?q=1&amp;r=2\" title='" + Words(random, 2) +
            "'><img src=\"/i/" + std::to_string(id) +
            ".png\" alt=\"\" width=16 height=16/></a><span data-x=" + std::to_string(id % 13) +
            " hidden>" + Words(random, 2) + "</span><br><!-- c --></div>\n";
  }
  return page + "</body></html>";
}

// Script elements with strings, escapes, comments and regular expressions.
std::string ScriptHeavyPage() {
  std::mt19937 random(3);
  std::string page = "<!DOCTYPE html><html><head>";
  while (page.size() < kPageSize) {
    page += "<script type=\"text/javascript\">\n";
    for (int i = 0; i < 20; ++i) {
      page += "var v" + std::to_string(i) + " = \"" + Words(random, 6) +
              "\\n\\u00e9\" + 'it\\'s' + (a / b) / 2;\n"
              "// line comment 'x'\nif (s.match(/ab+c\\/d/)) { f(v, '" +
              Words(random, 3) + "'); } /* block \"y\" */\n";
    }
    page += "</script><p>" + Words(random, 10) + "</p>\n";
  }
  return page + "</head><body></body></html>";
}

const std::string& Page(int kind) {
  static const std::string pages[] = {TextHeavyPage(), TagDensePage(), ScriptHeavyPage()};
  return pages[kind];
}

void Label(benchmark::State& state, int kind) {
  static const char* const names[] = {"text-heavy", "tag-dense", "script-heavy"};
  state.SetLabel(names[kind]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(Page(kind).size()));
}

void BM_Tokenizer(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string& page = Page(kind);
  for (auto _ : state) {
    CountingHandler handler;
    ap::HtmlParser parser(&handler, true);
    for (char byte : page) parser.feed(static_cast<wchar_t>(static_cast<signed char>(byte)));
    parser.flush();
    benchmark::DoNotOptimize(handler.sum);
  }
  Label(state, kind);
}

void BM_Gumbo(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string& page = Page(kind);
  for (auto _ : state) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(output->root);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  Label(state, kind);
}

BENCHMARK(BM_Tokenizer)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gumbo)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
