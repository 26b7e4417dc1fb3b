// rzk-host: creates the module's categorizer service over a storage folder
// and categorizes URLs, given as arguments or one per line on standard
// input, printing one line (or, with --json, one JSON object) per URL.
// With --page it categorizes one HTTP response instead: the file's bytes
// are the body of a response from URL, fed to a content session in chunks,
// and its verdict is printed like a URL's.
//
//   rzk-host [--json] [--module FILE] [--hosts FILE] [--trace LEVEL] STORAGE [URL...]
//   rzk-host [options] --page FILE [--content-type TYPE] [--chunk SIZE] STORAGE URL
//
// Options may stand anywhere; "--" ends them.
//
// Exit status: 0 every URL categorized; 1 some URL failed; 2 the command
// line, the storage, a database, the module or the service failed.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/host/data_storage.h"
#include "runtime/host/readable_stream.h"
#include "tests/support/host/folder_data_storage.h"
#include "tests/support/host/host.h"
#include "tests/support/host/host_ref.h"
#include "tests/support/host/page_client.h"
#include "tests/support/host/stream_tracer.h"
#include "tests/support/host/url_client.h"
#include "tests/support/host/utf.h"
#include "tests/support/host/verdict_text.h"

#ifndef RZK_DEFAULT_MODULE
// Used when the build defines no other name; it is both the default of --module and the name shown
// in the usage text.
#define RZK_DEFAULT_MODULE "librzk_engine.so"
#endif

namespace {

constexpr int kExitUrlFailed = 1;
// Run also compares with this value, to tell a client or page that could not be opened from URLs
// that failed.
constexpr int kExitSetupFailed = 2;

// Filled by ParseOptions and only read afterwards. An empty `page` selects URL mode, and in that
// mode an empty `urls` means the URLs come from standard input.
struct Options {
  bool json = false;
  std::string module = RZK_DEFAULT_MODULE;
  std::string hosts;
  std::uint32_t traceLevel = 0;
  // Kept apart from the level because --trace 0 is a choice of its own: it refuses every level,
  // while leaving --trace out holds lines up to level 300.
  bool traceGiven = false;
  std::string storage;
  std::vector<std::string> urls;
  std::string page;  // --page: the body's file
  std::string contentType = "text/html";
  std::uint64_t chunk = 4096;
};

// The stream is a parameter because --help prints to standard output and exits with 0, while a bad
// command line prints to standard error and exits with 2.
void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: rzk-host [--json] [--module FILE] [--hosts FILE] [--trace LEVEL] "
               "STORAGE [URL...]\n"
               "  Categorizes each URL (or each line of standard input) with the databases\n"
               "  pc????.dat and cat????.dat of the folder STORAGE.\n"
               "  --json         one JSON object per URL\n"
               "  --module FILE  the module to load (default %s)\n"
               "  --hosts FILE   reverse lookups to answer: lines of an address and its names\n"
               "  --trace LEVEL  print the module's traces up to LEVEL on standard error\n"
               "                 (300 errors, 800 all); without it the errors are shown\n"
               "                 only when the service cannot be created\n"
               "       rzk-host [options] --page FILE [--content-type TYPE] [--chunk SIZE] "
               "STORAGE URL\n"
               "  Categorizes one HTTP response from URL whose body is the file FILE.\n"
               "  --content-type TYPE  its Content-Type (default text/html)\n"
               "  --chunk SIZE         the body is fed in chunks of SIZE bytes (default 4096;\n"
               "                       0: in one chunk)\n",
               RZK_DEFAULT_MODULE);
}

// Returns false for a command line that cannot be run; `options` may then be partly filled. For
// example, "--json data --trace 300 u1 u2" gives json true, storage "data", traceLevel 300 and the
// URLs u1 and u2.
bool ParseOptions(int argc, char** argv, Options* options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // The first plain argument becomes the storage and the later ones URLs; emplace_back runs only
    // once the storage is set, since a conditional evaluates just the chosen side. A lone "-" is
    // not plain: it matches no option and is refused.
    if (optionsEnded || argument.empty() || argument[0] != '-') {
      (options->storage.empty() ? options->storage : options->urls.emplace_back()) = argument;
      continue;
    }
    // Takes the next argument as the option's value and moves `i` past it, so the loop does not
    // read it again as an option or URL. The value is taken even when it begins with '-'. False
    // when no argument is left.
    const auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--json") {
      options->json = true;
    } else if (argument == "--module") {
      if (!value(&options->module)) return false;
    } else if (argument == "--hosts") {
      if (!value(&options->hosts)) return false;
    } else if (argument == "--trace") {
      std::string level;
      if (!value(&level)) return false;
      char* end = nullptr;
      const unsigned long parsed = std::strtoul(level.c_str(), &end, 10);
      // strtoul stops at the first character it cannot use, so `*end` must be the terminator:
      // "300x" is refused. "-1" wraps to a huge number and fails the upper bound.
      if (level.empty() || *end != '\0' || parsed > 100000) return false;
      options->traceLevel = static_cast<std::uint32_t>(parsed);
      options->traceGiven = true;
    } else if (argument == "--page") {
      // An empty file name is refused because an empty `page` means URL mode, and the option would
      // be silently ignored.
      if (!value(&options->page) || options->page.empty()) return false;
    } else if (argument == "--content-type") {
      if (!value(&options->contentType)) return false;
    } else if (argument == "--chunk") {
      std::string size;
      if (!value(&size)) return false;
      char* end = nullptr;
      // strtoull sets errno on overflow but does not clear it on success; a stale ERANGE would
      // refuse a good number.
      errno = 0;
      const unsigned long long parsed = std::strtoull(size.c_str(), &end, 10);
      // The sign needs its own test: strtoull turns "-1" into the largest value without reporting
      // ERANGE, and no upper bound here would catch it.
      if (size.empty() || size[0] == '-' || *end != '\0' || errno == ERANGE) return false;
      options->chunk = parsed;
    } else if (argument == "--help" || argument == "-h") {
      // Exits at once, so arguments after --help are not looked at; a bad one before it has
      // already returned false.
      Usage(stdout);
      std::exit(0);
    } else {
      return false;
    }
  }
  // CategorizePage takes urls.front() as the address of the response, so --page needs exactly one
  // URL. This can be tested only after the loop, because options and URLs may come in any order.
  if (!options->page.empty() && options->urls.size() != 1) return false;
  return !options->storage.empty();
}

// A database item name: the mask with each '?' a decimal digit.
bool Matches(const std::string& name, const std::string& mask) {
  if (name.size() != mask.size()) return false;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == '?' ? (name[i] < '0' || name[i] > '9') : name[i] != mask[i]) return false;
  }
  return true;
}

// Reads every database item of the storage as the module will, so that a
// missing or unreadable database is named before the module is involved.
bool CheckDatabases(rzk::host::Host& host, rzk::host::FolderDataStorage& storage,
                    const std::string& folder) {
  oru::vector_t<oru::wstring_t> names;
  const oru::wstring_t root;
  if (const oru::result_t result = storage.GetItems(&root, &names); oru::Failed(result)) {
    std::fprintf(stderr, "rzk-host: cannot list the storage folder %s: %s\n", folder.c_str(),
                 rzk::host::ResultText(result).c_str());
    return false;
  }
  int urlDatabases = 0;
  int scriptDatabases = 0;
  for (const oru::wstring_t& wide : names) {
    const std::string name = rzk::host::Utf8FromUtf16(wide.view());
    const bool url = Matches(name, "pc????.dat");
    // Other files in the folder are passed over without an error.
    if (!url && !Matches(name, "cat????.dat")) continue;
    (url ? urlDatabases : scriptDatabases) += 1;
    rzk::host::Ref<oru::IObject> item;
    oru::result_t result = storage.OpenItem(&wide, oru::kOpenItemRead, item.Out());
    rzk::host::Ref<oru::IReadableStream> stream;
    // Each step runs only if the one before succeeded, so `result` ends as the first failure and
    // `stream` is not used after a failed Unpack.
    if (oru::Succeeded(result)) result = host.unpacker().Unpack(item.get(), stream.Out());
    std::uint64_t size = 0;
    if (oru::Succeeded(result)) result = stream->GetSize(&size);
    if (oru::Failed(result)) {
      std::fprintf(stderr, "rzk-host: cannot read the database %s/%s: %s\n", folder.c_str(),
                   name.c_str(), rzk::host::ResultText(result).c_str());
      return false;
    }
    if (size == 0) {
      std::fprintf(stderr, "rzk-host: the database %s/%s is empty\n", folder.c_str(), name.c_str());
      return false;
    }
  }
  // At least one database of each kind is required. When both kinds are absent, the message names
  // only the URL one, because the conditionals test it first.
  if (urlDatabases == 0 || scriptDatabases == 0) {
    std::fprintf(stderr, "rzk-host: the storage folder %s holds no %s database (%s)\n",
                 folder.c_str(), urlDatabases == 0 ? "URL" : "script",
                 urlDatabases == 0 ? "pc????.dat" : "cat????.dat");
    return false;
  }
  return true;
}

// Fills the resolver's table, which must be complete before lookups can start; Run therefore calls
// this before it loads the module.
bool ReadHosts(rzk::host::Host& host, const std::string& file) {
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "rzk-host: cannot read the hosts file %s: %s\n", file.c_str(),
                 std::strerror(errno));
    return false;
  }
  std::ostringstream text;
  // With an empty file this sets the fail state of `text`, but str() still gives an empty string;
  // the table then adds no rows and is accepted.
  text << in.rdbuf();
  std::string bad;
  if (!host.resolver().AddTable(text.str(), &bad)) {
    std::fprintf(stderr, "rzk-host: %s: the row \"%s\" names no host\n", file.c_str(), bad.c_str());
    return false;
  }
  return true;
}

// Categorizes one URL and prints its line; false when the call failed.
bool Categorize(rzk::host::UrlClient& client, const std::string& url, bool json) {
  tn::web_content_categorizer_engine::Verdict verdict;
  const oru::result_t result = client.Categorize(url, &verdict);
  std::string line;
  if (oru::Failed(result)) {
    line = json ? rzk::host::FailureJson(url, result) : rzk::host::FailureLine(url, result);
  } else {
    line = json ? rzk::host::VerdictJson(url, verdict) : rzk::host::VerdictLine(url, verdict);
  }
  // Written by size and not as a C string, so a zero byte inside the line would not cut it short.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Flushed per URL, so a program that feeds standard input through a pipe can read each answer
  // before it sends the next URL.
  std::fflush(stdout);
  return oru::Succeeded(result);
}

// Categorizes the response of --page and prints its line; the exit status.
int CategorizePage(oru::IObject* service, const Options& options) {
  std::ifstream in(options.page, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "rzk-host: cannot read the page %s: %s\n", options.page.c_str(),
                 std::strerror(errno));
    return kExitSetupFailed;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string body = bytes.str();
  // The client is opened after the page has been read, so an unreadable file is reported without
  // calling the service.
  rzk::host::PageClient client;
  if (const oru::result_t result = client.Open(service); oru::Failed(result)) {
    std::fprintf(stderr, "rzk-host: the service gives no content sessions: %s\n",
                 rzk::host::ResultText(result).c_str());
    return kExitSetupFailed;
  }
  // ParseOptions accepts --page only with exactly one URL, so front() is valid.
  const std::string& url = options.urls.front();
  tn::web_content_categorizer_engine::Verdict verdict;
  const oru::result_t result =
      client.Categorize({url, options.contentType, body}, options.chunk, &verdict);
  std::string line;
  if (oru::Failed(result)) {
    line = options.json ? rzk::host::FailureJson(url, result) : rzk::host::FailureLine(url, result);
  } else {
    line =
        options.json ? rzk::host::VerdictJson(url, verdict) : rzk::host::VerdictLine(url, verdict);
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // A failed call at this point counts as a failed URL, status 1; status 2 is kept for the page
  // and the session that could not be opened.
  return oru::Succeeded(result) ? 0 : kExitUrlFailed;
}

// Categorizes the URLs of the command line or of standard input; the exit
// status.
int CategorizeUrls(oru::IObject* service, const Options& options) {
  rzk::host::UrlClient client;
  if (const oru::result_t result = client.Open(service); oru::Failed(result)) {
    std::fprintf(stderr, "rzk-host: the service gives no URL categorizer: %s\n",
                 rzk::host::ResultText(result).c_str());
    return kExitSetupFailed;
  }

  bool allGood = true;
  if (!options.urls.empty()) {
    // `&=` still calls Categorize after an earlier failure; a short-circuiting && would leave the
    // remaining URLs without a line.
    for (const std::string& url : options.urls) allGood &= Categorize(client, url, options.json);
  } else {
    for (std::string line; std::getline(std::cin, line);) {
      // getline removes only the newline, so CRLF input leaves a '\r' that would become part of
      // the URL. A line of just "\r" becomes empty here and is skipped below.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      allGood &= Categorize(client, line, options.json);
    }
  }
  // Input without any URL also gives 0, since nothing failed.
  return allGood ? 0 : kExitUrlFailed;
}

// Sets up in a fixed order: folder, databases, hosts table, module, service. A failed step prints
// its reason and returns 2 before the next one starts. Teardown goes the other way: the service is
// released, the module is asked whether it can go, and only then is it unloaded and the host's
// references are checked.
int Run(const Options& options) {
  struct stat info {};
  // stat follows symbolic links, so a link to a folder passes the test below.
  if (::stat(options.storage.c_str(), &info) != 0) {
    std::fprintf(stderr, "rzk-host: the storage folder %s does not exist\n",
                 options.storage.c_str());
    return kExitSetupFailed;
  }
  if (!S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "rzk-host: %s is not a folder\n", options.storage.c_str());
    return kExitSetupFailed;
  }

  // Without --trace the errors are held, to be shown if creation fails.
  rzk::host::StreamTracer tracer(stderr, options.traceGiven ? options.traceLevel : 300,
                                 !options.traceGiven);
  int status = 0;
  {
    // The host is given the address of `tracer`, which is declared outside this block and
    // therefore outlives it.
    rzk::host::Host host(&tracer);
    rzk::host::FolderDataStorage& storage = host.AddStorage(options.storage);
    // Uses the host's own storage and unpacker, so it can run before a module is loaded.
    if (!CheckDatabases(host, storage, options.storage)) return kExitSetupFailed;
    if (!options.hosts.empty() && !ReadHosts(host, options.hosts)) return kExitSetupFailed;

    std::string error;
    rzk::host::ModuleInstance* module = host.LoadModule(options.module, &error);
    if (module == nullptr) {
      std::fprintf(stderr, "rzk-host: %s\n", error.c_str());
      return kExitSetupFailed;
    }
    rzk::host::Ref<oru::IObject> service;
    if (const oru::result_t result = host.CreateService(*module, &storage, nullptr, service.Out());
        oru::Failed(result)) {
      std::fprintf(
          stderr, "rzk-host: the module %s cannot create the categorizer service over %s: %s\n",
          options.module.c_str(), options.storage.c_str(), rzk::host::ResultText(result).c_str());
      // With --trace the lines were written as they came and none are held, so this loop prints
      // nothing.
      for (const std::string& line : tracer.HeldLines()) {
        std::fprintf(stderr, "  module trace: %s\n", line.c_str());
      }
      return kExitSetupFailed;
    }
    status = options.page.empty() ? CategorizeUrls(service.get(), options)
                                  : CategorizePage(service.get(), options);
    // The reason has already been printed; this return skips the unload and reference checks
    // below.
    if (status == kExitSetupFailed) return status;
    // The service is an object of the module, so this reference must go before the next question;
    // otherwise the module would be reported as still in use.
    service.reset();
    if (module->CanUnloadModule() != 0) {
      std::fprintf(stderr,
                   "rzk-host: the module still holds objects after the service was "
                   "released; it stays loaded\n");
      module->Abandon();  // unloading would pull code from under them
      // The URLs' own status is kept, and the reference check is skipped because the remaining
      // objects may still hold host references.
      return status;
    }
    module->Unload();
    // Checked after Unload, so references given back during unloading are not listed. What remains
    // is only reported and does not change the exit status.
    for (const std::string& text : host.Unbalanced()) {
      std::fprintf(stderr, "rzk-host: host reference not given back: %s\n", text.c_str());
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage(stderr);
    return kExitSetupFailed;
  }
  return Run(options);
}
