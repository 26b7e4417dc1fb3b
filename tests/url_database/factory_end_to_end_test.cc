// End to end through the selector: images made by the test writer, loaded
// and committed by each factory flavour over each mask engine, then checked.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/mask_section.h"
#include "tests/support/dozo/memory_file.h"
#include "url_database/create_check_factory.h"

namespace {

using Texts = std::vector<std::string>;

// Answers fixed names per address and records every address asked for.
class RecordingResolver : public um::easy::IPResolverI {
 public:
  std::vector<std::string> Resolve(const std::string& ip) override {
    // Recorded before the answer is chosen, so addresses without names are seen too.
    asked.push_back(ip);
    if (ip == "10.0.0.1" || ip == "10.0.0.2") return {"black.example", "masked.example"};
    // A name that misses comes first and a black one last: the checker has to go past the miss,
    // and the white name must still decide the verdict.
    if (ip == "10.0.0.3") return {"none.example", "white.example", "black.example"};
    return {};
  }
  std::vector<std::string> asked;
};

class ThrowingResolver : public um::easy::IPResolverI {
 public:
  std::vector<std::string> Resolve(const std::string&) override {
    throw std::runtime_error("resolver down");
  }
};

std::string Image() {
  rzk::test::ImageWriter writer;
  const uint16_t hash_set = writer.AddSet({{1, 90}});
  // Given out of order on purpose; matches are expected sorted by category, 2/95 before 6/100.
  const uint16_t mask_set = writer.AddSet({{6, 100}, {2, 95}});
  const uint16_t query_set = writer.AddSet({{9, 99}});
  const uint16_t ip_set = writer.AddSet({{4, 40}});
  writer.AddWhiteHash("white.example");
  writer.AddBlackHash("black.example", hash_set);
  writer.AddWhiteHash("both.example");
  writer.AddBlackHash("both.example", hash_set);
  // This host is also added as a mask below, with a different set, so the reported pairs reveal
  // whether the hash or the mask answered.
  writer.AddBlackHash("hashed.example", hash_set);
  writer.AddBlackHash("q.example/p?x=1", query_set);
  // An address host is listed as an ordinary key, by its text.
  writer.AddBlackHash("10.0.0.1", ip_set);
  rzk::test::AddBlackMask(writer, "masked.example", mask_set);
  rzk::test::AddBlackMask(writer, "hashed.example", mask_set);
  rzk::test::AddWhiteMask(writer, "good.example");
  return writer.Build();
}

struct Case {
  const char* name;
  const char* url;
  bool resolver;
  // 0 means not found, 1 white and 2 black. A row holds one value for both flavours; the test
  // lowers 2 to 0 for a flavour whose list of matches is empty.
  uint32_t verdict;
  Texts dar_ede;
  Texts zev;
  std::vector<std::string> asked;  // addresses the resolver was asked for
};

const Case kCases[] = {
    {"white hash", "http://white.example/a", true, 1, {}, {}, {}},
    {"white mask", "http://good.example/", false, 1, {}, {}, {}},
    {"black hash",
     "http://black.example/",
     false,
     2,
     {"black.example 1/90"},
     {"black.example 1/90"},
     {}},
    {"white and black hash", "http://both.example/", false, 1, {}, {}, {}},
    {"black mask",
     "http://masked.example/x",
     false,
     2,
     {"masked.example 2/95", "masked.example 6/100"},
     {"masked.example 2/95", "masked.example 6/100"},
     {}},
    {"hash hit keeps the masks from running",
     "http://hashed.example/",
     false,
     2,
     {"hashed.example 1/90"},
     {"hashed.example 1/90"},
     {}},
    {"miss", "http://other.example/", true, 0, {}, {}, {}},
    {"query only the keeping flavour sees",
     "http://q.example/p?x=1",
     false,
     2,
     {},
     {"q.example/p?x=1 9/99"},
     {}},
    {"black address and black names",
     "http://10.0.0.1/",
     true,
     2,
     {"10.0.0.1 4/40", "black.example 1/90", "masked.example 2/95", "masked.example 6/100"},
     {"10.0.0.1 4/40"},
     {"10.0.0.1"}},
    {"only the names are black",
     "http://10.0.0.2/",
     true,
     2,
     {"black.example 1/90", "masked.example 2/95", "masked.example 6/100"},
     {"black.example 1/90"},
     {"10.0.0.2"}},
    {"a white name wins", "http://10.0.0.3/", true, 1, {}, {}, {"10.0.0.3"}},
    {"no resolver, no names", "http://10.0.0.2/", false, 0, {}, {}, {}},
};

// The parameter is the mask engine kind passed to the selector.
class FactoryEndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(FactoryEndToEnd, FamilyByMaskEngine) {
  const int masks = GetParam();
  const std::string image = Image();
  // Family 1 is DarEde and 0 is ZEV. Both load the same image, so differing answers come from the
  // checkers.
  for (int family : {1, 0}) {
    auto factory = anon::easy::CreateCheckFactory(family, masks);
    ASSERT_EQ(factory->Load(rzk::test::MakeFile(image)), um::db::LoadResult::Ok);
    ASSERT_EQ(factory->Commit(), um::db::LoadResult::Ok);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(family == 1 ? "DarEde " : "ZEV ") + c.name);
      // A new resolver for each case keeps requests of earlier rows out of the comparison.
      RecordingResolver resolver;
      // The engine makes one checker per lookup.
      auto checker = factory->CreateURLChecker();
      const um::easy::CheckResult* result = checker->Check(c.url, c.resolver ? &resolver : nullptr);
      uint32_t verdict = c.verdict;
      const Texts& expected = family == 1 ? c.dar_ede : c.zev;
      // For q.example DarEde has no expected match, so its verdict becomes 0 while ZEV keeps 2.
      // White rows also have empty lists but carry verdict 1 and stay as they are.
      if (verdict == 2 && expected.empty()) verdict = 0;  // the other flavour's hit
      EXPECT_EQ(result->verdict, verdict);
      Texts texts;
      for (const auto& m : *result->matches) {
        texts.push_back(m.text + " " + std::to_string(m.category) + "/" + std::to_string(m.weight));
      }
      // Compares the order as well: address before names, and sorted pairs within each source.
      EXPECT_EQ(texts, expected);
      EXPECT_EQ(resolver.asked, c.asked);
    }
  }
}

TEST_P(FactoryEndToEnd, ResolverExceptionLeavesTheCheckerReady) {
  auto factory = anon::easy::CreateCheckFactory(1, GetParam());
  ASSERT_EQ(factory->Load(rzk::test::MakeFile(Image())), um::db::LoadResult::Ok);
  ASSERT_EQ(factory->Commit(), um::db::LoadResult::Ok);
  auto checker = factory->CreateURLChecker();
  ThrowingResolver thrower;
  // The address is not listed itself, and the exception raised while asking for its names passes
  // through Check unchanged.
  EXPECT_THROW(checker->Check("http://10.0.0.2/", &thrower), std::runtime_error);
  // The same checker is used again, so state left by the interrupted lookup would show up here as
  // a wrong verdict or extra matches.
  const um::easy::CheckResult* result = checker->Check("http://black.example/", nullptr);
  EXPECT_EQ(result->verdict, 2u);
  ASSERT_EQ(result->matches->size(), 1u);
  EXPECT_EQ((*result->matches)[0].text, "black.example");
}

INSTANTIATE_TEST_SUITE_P(Engines, FactoryEndToEnd, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // The returned text becomes part of the test name, so it must be unique
                           // for each parameter and made of letters, digits or underscores.
                           return std::string(info.param == 0 ? "Legacy" : "Joint");
                         });

}  // namespace
