// Tokenizer throughput over generated pages and over the real HTML pages
// found under /usr/share/doc, each parser fed a page at a time:
//   - Bytes: the tokenizer fed one byte at a time, sign-extended to 32 bits;
//   - Bulk: the tokenizer's bulk feed over the page, as the HTML binding
//     feeds it (the same events);
//   - Gumbo: Gumbo's parse of the page into a tree;
//   - LibxmlSax: libxml2's HTML parser with SAX callbacks only (no tree);
//   - SideBySide: Bytes, Bulk and LibxmlSax in turns, page by page, with
//     each one's MB/s and the ratios as counters.
// Throughput counts input bytes. Argument 3 is the real-page corpus.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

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

// Every *.html and *.htm file under /usr/share/doc, in path order.
std::vector<std::string> DocPages() {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  const auto options = std::filesystem::directory_options::skip_permission_denied;
  for (std::filesystem::recursive_directory_iterator it("/usr/share/doc", options, error), end;
       !error && it != end; it.increment(error)) {
    const std::string extension = it->path().extension().string();
    if ((extension == ".html" || extension == ".htm") && it->is_regular_file(error))
      paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> pages;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!page.empty()) pages.push_back(std::move(page));
  }
  return pages;
}

constexpr int kRealPages = 3;

const std::vector<std::string>& Pages(int kind) {
  static const std::vector<std::string> pages[] = {
      {TextHeavyPage()}, {TagDensePage()}, {ScriptHeavyPage()}, DocPages()};
  return pages[kind];
}

// False (with the benchmark skipped) when there is nothing to parse. With
// `rate`, the byte rate is that of the timed loop.
bool Label(benchmark::State& state, int kind, bool rate = true) {
  static const char* const names[] = {"text-heavy", "tag-dense", "script-heavy",
                                      "usr-share-doc"};
  int64_t bytes = 0;
  for (const std::string& page : Pages(kind)) bytes += static_cast<int64_t>(page.size());
  if (bytes == 0) {
    state.SkipWithError("no HTML pages under /usr/share/doc");
    return false;
  }
  state.SetLabel(std::string(names[kind]) + " " + std::to_string(Pages(kind).size()) +
                 " pages " + std::to_string(bytes) + " bytes");
  if (rate) state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  return true;
}

void BM_TokenizerBytes(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  Pages(kind);  // loaded before timing
  for (auto _ : state) {
    for (const std::string& page : Pages(kind)) {
      CountingHandler handler;
      ap::HtmlParser parser(&handler, true);
      for (char byte : page) parser.feed(static_cast<wchar_t>(static_cast<signed char>(byte)));
      parser.flush();
      benchmark::DoNotOptimize(handler.sum);
    }
  }
  Label(state, kind);
}

void BM_TokenizerBulk(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  Pages(kind);  // loaded before timing
  for (auto _ : state) {
    for (const std::string& page : Pages(kind)) {
      CountingHandler handler;
      ap::HtmlParser parser(&handler, true);
      parser.feed(page.data(), page.size());
      parser.flush();
      benchmark::DoNotOptimize(handler.sum);
    }
  }
  Label(state, kind);
}

void BM_Gumbo(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  Pages(kind);  // loaded before timing
  for (auto _ : state) {
    for (const std::string& page : Pages(kind)) {
      GumboOutput* output =
          gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
      benchmark::DoNotOptimize(output->root);
      gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
  }
  Label(state, kind);
}

// libxml2 SAX callbacks that touch their data as CountingHandler does.
void SaxStart(void* context, const xmlChar* name, const xmlChar** attributes) {
  uint64_t& sum = *static_cast<uint64_t*>(context);
  sum += name[0];
  if (attributes != nullptr) {
    for (; *attributes != nullptr; ++attributes) ++sum;
  }
}
void SaxEnd(void* context, const xmlChar* name) { *static_cast<uint64_t*>(context) += name[0]; }
void SaxText(void* context, const xmlChar* text, int count) {
  *static_cast<uint64_t*>(context) += static_cast<uint64_t>(count) + text[0];
}

// One page through libxml2's SAX parser; false when no parser could be made.
bool LibxmlSaxParse(const std::string& page) {
  static const htmlSAXHandler sax = [] {
    xmlInitParser();
    htmlSAXHandler handler{};
    handler.startElement = &SaxStart;
    handler.endElement = &SaxEnd;
    handler.characters = &SaxText;
    handler.ignorableWhitespace = &SaxText;
    handler.cdataBlock = &SaxText;
    return handler;
  }();
  uint64_t sum = 0;
  htmlParserCtxtPtr context =
      htmlCreateMemoryParserCtxt(page.data(), static_cast<int>(page.size()));
  if (context == nullptr) return false;
  *context->sax = sax;
  context->userData = &sum;
  htmlCtxtUseOptions(context, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  htmlParseDocument(context);
  if (context->myDoc != nullptr) xmlFreeDoc(context->myDoc);
  htmlFreeParserCtxt(context);
  benchmark::DoNotOptimize(sum);
  return true;
}

void BM_LibxmlSax(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  Pages(kind);  // loaded before timing
  for (auto _ : state) {
    for (const std::string& page : Pages(kind)) {
      if (!LibxmlSaxParse(page)) {
        state.SkipWithError("htmlCreateMemoryParserCtxt failed");
        return;
      }
    }
  }
  Label(state, kind);
}

// The byte feed, the bulk feed and libxml2 SAX taking turns page by page, so
// that a busy machine slows all three alike; the counters give each one's
// MB/s and the ratios.
void BM_SideBySide(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  Pages(kind);  // loaded before timing
  using Clock = std::chrono::steady_clock;
  Clock::duration bytes_time{}, bulk_time{}, libxml_time{};
  for (auto _ : state) {
    for (const std::string& page : Pages(kind)) {
      const Clock::time_point t0 = Clock::now();
      {
        CountingHandler handler;
        ap::HtmlParser parser(&handler, true);
        for (char byte : page) parser.feed(static_cast<wchar_t>(static_cast<signed char>(byte)));
        parser.flush();
        benchmark::DoNotOptimize(handler.sum);
      }
      const Clock::time_point t1 = Clock::now();
      {
        CountingHandler handler;
        ap::HtmlParser parser(&handler, true);
        parser.feed(page.data(), page.size());
        parser.flush();
        benchmark::DoNotOptimize(handler.sum);
      }
      const Clock::time_point t2 = Clock::now();
      if (!LibxmlSaxParse(page)) {
        state.SkipWithError("htmlCreateMemoryParserCtxt failed");
        return;
      }
      const Clock::time_point t3 = Clock::now();
      bytes_time += t1 - t0;
      bulk_time += t2 - t1;
      libxml_time += t3 - t2;
    }
  }
  if (!Label(state, kind, false)) return;
  double megabytes = 0;
  for (const std::string& page : Pages(kind)) megabytes += static_cast<double>(page.size());
  megabytes *= static_cast<double>(state.iterations()) / 1e6;
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  state.counters["bytes_MBps"] = megabytes / seconds(bytes_time);
  state.counters["bulk_MBps"] = megabytes / seconds(bulk_time);
  state.counters["libxml_MBps"] = megabytes / seconds(libxml_time);
  state.counters["bulk_x_bytes"] = seconds(bytes_time) / seconds(bulk_time);
  state.counters["bulk_x_libxml"] = seconds(libxml_time) / seconds(bulk_time);
}

BENCHMARK(BM_TokenizerBytes)->DenseRange(0, kRealPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizerBulk)->DenseRange(0, kRealPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gumbo)->DenseRange(0, kRealPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibxmlSax)->DenseRange(0, kRealPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SideBySide)->DenseRange(0, kRealPages)->Unit(benchmark::kMillisecond);

}  // namespace
