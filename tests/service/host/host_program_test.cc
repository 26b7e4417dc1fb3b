// rzk-host as a user runs it: verdict lines and JSON objects, and a clear
// message with exit status 2 for a missing folder, an unreadable database or
// a module that cannot be loaded.

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/service/host/service_fixture.h"

#ifndef RZK_HOST_PROGRAM
#error "RZK_HOST_PROGRAM names the rzk-host program"
#endif

namespace {

using rzk::host::testing::ReadText;
using rzk::host::testing::TempFolder;
using ::testing::HasSubstr;

struct ProgramRun {
  int status;
  std::string output;  // standard output and standard error
};

// Standard input is empty unless `arguments` redirect it (`ownInput`).
ProgramRun RunHost(const std::string& arguments, bool ownInput = false) {
  const std::string command = std::string(RZK_HOST_PROGRAM) + " --module " RZK_MODULE_PATH " " +
                              arguments + " 2>&1" + (ownInput ? "" : " </dev/null");
  ProgramRun run{-1, {}};
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) != 0;) {
    run.output.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(HostProgramTest, PrintsOneLinePerUrl) {
  const ProgramRun run =
      RunHost(std::string(RZK_SAMPLE_STORAGE) + " http://casino.example/ http://school.example/");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "http://casino.example/\tnot whitelisted\tconclusive: 11 (database)\n"
            "http://school.example/\twhitelisted\tconclusive: none\n");
}

TEST(HostProgramTest, JsonObjects) {
  const ProgramRun run =
      RunHost(std::string("--json ") + RZK_SAMPLE_STORAGE + " http://shop.example/");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "{\"url\":\"http://shop.example/\",\"whitelisted\":false,\"conclusive\":"
            "[{\"category\":14,\"kind\":1,\"kindName\":\"database\"}],\"possible\":[]}\n");
}

TEST(HostProgramTest, ReadsStandardInput) {
  TempFolder folder;
  const std::string urls =
      folder.Write("urls.txt", "http://casino.example/\r\n\nhttp://x.example/\n");
  const ProgramRun run = RunHost(std::string(RZK_SAMPLE_STORAGE) + " < " + urls, true);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "http://casino.example/\tnot whitelisted\tconclusive: 11 (database)\n"
            "http://x.example/\tnot whitelisted\tconclusive: none\n");
}

TEST(HostProgramTest, SetupFailuresSayWhy) {
  TempFolder folder;
  const std::string scripts = ReadText(std::string(RZK_SAMPLE_STORAGE) + "/cat0001.dat");
  folder.Write("gzip/pc0001.dat", "\x1f\x8b broken");
  folder.Write("gzip/cat0001.dat", scripts);
  folder.Write("bad/pc0001.dat", "not a DOZO image");
  folder.Write("bad/cat0001.dat", scripts);
  folder.Write("noscripts/pc0001.dat", "x");
  folder.MakeFolder("empty");
  const std::string file = folder.Write("file", "x");
  struct Case {
    std::string arguments;
    const char* message;
  };
  const Case cases[] = {
      {folder.path() + "/absent http://x/", "the storage folder "},
      {file + " http://x/", "is not a folder"},
      {folder.path() + "/empty http://x/", "holds no URL database (pc????.dat)"},
      {folder.path() + "/noscripts http://x/", "holds no script database (cat????.dat)"},
      {folder.path() + "/gzip http://x/", "cannot read the database "},
      {folder.path() + "/bad http://x/", "cannot create the categorizer service over"},
      {"--module " + file + " " + std::string(RZK_SAMPLE_STORAGE) + " http://x/",
       "cannot load the module "},
      {"--bogus " + std::string(RZK_SAMPLE_STORAGE), "usage: rzk-host"},
      {"", "usage: rzk-host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = RunHost(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.output, HasSubstr(c.message));
  }
  EXPECT_THAT(RunHost(folder.path() + "/absent http://x/").output, HasSubstr("does not exist"));
  EXPECT_THAT(RunHost(folder.path() + "/gzip http://x/").output,
              HasSubstr("pc0001.dat: 0x80010117"));
}

}  // namespace
