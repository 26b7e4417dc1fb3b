// rzk-host's page mode: a file given as the body of an HTTP response from a
// URL, fed in chunks of a settable size, its verdict printed like a URL's.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#if defined(RZK_HOST_PROGRAM) && defined(RZK_SAMPLE_STORAGE) && defined(RZK_SAMPLE_PAGES)

namespace {

struct HostRun {
  std::string out;
  int status;
};

// Runs rzk-host with `arguments` (after the module option); standard error
// is dropped.
HostRun Host(const std::string& arguments) {
  const std::string command =
      std::string(RZK_HOST_PROGRAM) + " --module " RZK_MODULE_PATH " " + arguments + " 2>/dev/null";
  HostRun run{{}, -1};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) != 0;) {
    run.out.append(buffer, n);
  }
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::string kPage = RZK_SAMPLE_PAGES "/evening_news.html";
const std::string kStorage = RZK_SAMPLE_STORAGE;

TEST(HostPageModeTest, TheSamplePageInEveryChunking) {
  for (const char* chunk : {"", "--chunk 0", "--chunk 4096", "--chunk 200"}) {
    const HostRun run = Host(std::string(chunk) + " --page " + kPage + " " + kStorage +
                             " http://news.example/evening");
    EXPECT_EQ(run.status, 0) << chunk;
    EXPECT_EQ(run.out,
              "http://news.example/evening\tnot whitelisted\tconclusive: 11 (heuristic) 12 "
              "(heuristic)\n")
        << chunk;
  }
}

TEST(HostPageModeTest, JsonTypesAndTheUrlsOwnCategories) {
  const HostRun json = Host("--json --page " + kPage + " " + kStorage + " http://casino.example/");
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out,
            "{\"url\":\"http://casino.example/\",\"whitelisted\":false,\"conclusive\":["
            "{\"category\":11,\"kind\":1,\"kindName\":\"database\"},"
            "{\"category\":11,\"kind\":2,\"kindName\":\"heuristic\"},"
            "{\"category\":12,\"kind\":2,\"kindName\":\"heuristic\"}],\"possible\":[]}\n");
  // An ignored content type: the empty verdict, not even the URL's.
  const HostRun css =
      Host("--content-type text/css --page " + kPage + " " + kStorage + " http://casino.example/");
  EXPECT_EQ(css.out, "http://casino.example/\tnot whitelisted\tconclusive: none\n");
  const HostRun white =
      Host("--page " + kPage + " " + kStorage + " http://school.example/timetable");
  EXPECT_EQ(white.out, "http://school.example/timetable\twhitelisted\tconclusive: none\n");
}

TEST(HostPageModeTest, BadCommandLinesAndFiles) {
  // A page needs exactly one URL; a chunk size is a number.
  EXPECT_EQ(Host("--page " + kPage + " " + kStorage).status, 2);
  EXPECT_EQ(
      Host("--page " + kPage + " " + kStorage + " http://a.example/ http://b.example/").status, 2);
  EXPECT_EQ(Host("--chunk -1 --page " + kPage + " " + kStorage + " http://a.example/").status, 2);
  EXPECT_EQ(Host("--chunk 12x --page " + kPage + " " + kStorage + " http://a.example/").status, 2);
  const HostRun missing = Host("--page /nonexistent/page.html " + kStorage + " http://a.example/");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
}

}  // namespace

#endif
