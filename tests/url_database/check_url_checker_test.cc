// The URL checkers of both families over URL-hash sets loaded from a test
// image and a scripted mask engine, with a recording resolver.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/support/dozo/recording_url_masks.h"
#include "url_database/check/dar_ede_url_checker.h"
#include "url_database/check/zev_url_checker.h"
#include "url_database/db/database.h"
#include "url_database/errors.h"

namespace {

// Tests the order of steps in both URL checkers by replacing the mask engine with an empty tag
// type, whose MaskRun specialization answers from a script and logs what it is asked. The fixture
// loads white and black hashes into a real database and publishes the script through a global
// pointer. The cases show white hashes and masks, for the URL and its resolved names, being tried
// before black masks, and a black hash hit standing in for the masks of its text. DarEde gathers
// matches from the address and its names, while ZEV stops at the first black hit.
struct ScriptedMasks {};

// What the scripted engine matches: lookup texts [hostOffset, keyEnd) of the
// run's text, with the matches each reports (an empty list is a hit without
// a set). Every Select and Run is logged.
struct MaskScript {
  std::map<std::string, std::vector<um::easy::URLMatch>> white, black;
  std::vector<std::string> log;
};
// MaskRun's constructor receives only a database, so the script has to reach it through this
// pointer. It is set only while a fixture object exists.
MaskScript* g_script = nullptr;

}  // namespace

namespace anon {
namespace easy {

// The specialization must be declared in a namespace enclosing the primary template and before a
// checker is instantiated with ScriptedMasks, which is why the unnamed namespace is closed and
// reopened around it.
template <>
class MaskRun<ScriptedMasks> {
 public:
  explicit MaskRun(const um::db::Database&) {}
  // Remembers the colour for the Run calls that follow and logs the path without the host. The
  // path is chosen once and then serves several hosts: the URL's own and the resolved names.
  void Select(bool black, const um::CanonicalURL& u) {
    black_ = black;
    g_script->log.push_back(std::string(black ? "select black " : "select white ") +
                            u.Slice(u.pathStart, u.keyEnd));
  }
  bool Run(const um::CanonicalURL& x, std::vector<um::easy::URLMatch>& matches) {
    const std::string key = x.Slice(x.hostOffset, x.keyEnd);
    g_script->log.push_back(std::string(black_ ? "black " : "white ") + key);
    const auto& table = black_ ? g_script->black : g_script->white;
    const auto it = table.find(key);
    if (it == table.end()) return false;
    // Appended behind what is already there, so matches from an earlier host stay in the list. An
    // empty scripted list adds nothing but still returns true.
    matches.insert(matches.end(), it->second.begin(), it->second.end());
    return true;
  }

 private:
  bool black_ = false;
};

}  // namespace easy
}  // namespace anon

namespace {

using um::easy::CheckResult;
using um::easy::URLMatch;

class RecordingResolver : public um::easy::IPResolverI {
 public:
  std::vector<std::string> Resolve(const std::string& ip) override {
    // Noted before the throw, so a failing call is recorded as well.
    asked.push_back(ip);
    if (fail) throw std::runtime_error("resolver failed");
    return names;
  }
  std::vector<std::string> names;
  std::vector<std::string> asked;
  bool fail = false;
};

std::vector<std::string> Texts(const CheckResult& result) {
  std::vector<std::string> texts;
  for (const URLMatch& m : *result.matches) {
    texts.push_back(m.text + " " + std::to_string(m.category) + "/" + std::to_string(m.weight));
  }
  return texts;
}

// The weight is fixed at 100 while the hash sets below use 50 to 90, so a rendered text tells a
// mask match from a hash match.
URLMatch MaskMatch(const char* text, uint32_t category) {
  URLMatch m;
  m.category = category;
  m.weight = 100;
  m.text = text;
  return m;
}

using Texts_ = std::vector<std::string>;

class UrlCheckerTest : public ::testing::Test {
 protected:
  // The constructor body runs once script_ is built and the destructor body before it is
  // destroyed, so g_script never outlives its target.
  UrlCheckerTest() { g_script = &script_; }
  ~UrlCheckerTest() override { g_script = nullptr; }

  // White: w.example and the name white.name; black keys each with its own
  // set; the IP host 10.0.0.1 is black itself.
  void SetUp() override {
    rzk::test::ImageWriter writer;
    const uint16_t s1 = writer.AddSet({{1, 90}});
    const uint16_t s2 = writer.AddSet({{2, 80}, {3, 70}});
    const uint16_t s3 = writer.AddSet({{4, 60}});
    const uint16_t s5 = writer.AddSet({{5, 50}});
    writer.AddWhiteHash("w.example");
    writer.AddWhiteHash("white.name");
    writer.AddWhiteHash("both.example");
    // Listed as white and black with the same key, to show that white wins.
    writer.AddBlackHash("both.example", s1);
    writer.AddBlackHash("b.example", s1);
    // This set has two pairs, so one hash hit gives two matches with the same text.
    writer.AddBlackHash("10.0.0.1", s2);
    writer.AddBlackHash("black1.name", s3);
    writer.AddBlackHash("black2.name/dir", s5);
    writer.AddBlackHash("q.example/page?id=1", s3);
    ASSERT_EQ(um::db::LoadResult::Ok,
              database_.Load(rzk::test::MakeFile(writer.Build()), um::db::LoadURLData));
    ASSERT_EQ(um::db::LoadResult::Ok, database_.Commit());
  }

  // Builds a new checker for each call and keeps it in checker_, because the returned result
  // points into it. The next call destroys that checker, so read a result before calling again.
  // The log is cleared first and therefore covers one check only.
  template <class Checker>
  const CheckResult* Check(const std::string& url, um::easy::IPResolverI* resolver = nullptr) {
    script_.log.clear();
    checker_ = std::make_unique<Checker>(database_);
    return checker_->Check(url, resolver);
  }

  // Matches on the start of a line, so it sees both the selection of the black engine and a black
  // run, even if the run found nothing.
  bool LogHasBlack() const {
    for (const auto& line : script_.log) {
      if (line.rfind("black", 0) == 0 || line.rfind("select black", 0) == 0) return true;
    }
    return false;
  }

  um::db::Database database_{false};
  // The initializer uses database_, which must therefore stay declared above it.
  rzk::test::RecordingEngines engines_ = rzk::test::AttachRecordingEngines(database_);
  MaskScript script_;
  // Declared last so that it is destroyed first, while the database it was built on still exists.
  std::unique_ptr<um::easy::URLCheckerI> checker_;
};

using DarEde = anon::easy::DarEdeUrlChecker<ScriptedMasks>;
using ZEV = anon::easy::ZEVUrlChecker<ScriptedMasks>;

TEST_F(UrlCheckerTest, WhiteHashEndsTheCheck) {
  RecordingResolver resolver;
  resolver.names = {"black1.name"};
  // The first URL is found through its shorter key w.example, the second is on both lists.
  for (const char* url : {"http://w.example/a/b", "http://both.example/"}) {
    SCOPED_TRACE(url);
    for (int family = 0; family < 2; ++family) {
      const CheckResult* r = family ? Check<ZEV>(url, &resolver) : Check<DarEde>(url, &resolver);
      EXPECT_EQ(um::easy::White, r->verdict);
      EXPECT_TRUE(r->matches->empty());
      EXPECT_TRUE(script_.log.empty());  // no mask ran
    }
  }
  EXPECT_TRUE(resolver.asked.empty());
}

TEST_F(UrlCheckerTest, WhiteMaskEndsTheCheck) {
  script_.white["m.example/x"] = {};
  script_.black["m.example/x"] = {MaskMatch("m.*", 9)};
  const CheckResult* r = Check<DarEde>("http://www.M.example/x/?q");
  EXPECT_EQ(um::easy::White, r->verdict);
  // The black script holds the same key, but the log ends after the white hit: the black engine is
  // not even selected.
  EXPECT_EQ((Texts_{"select white x", "white m.example/x"}), script_.log);
}

TEST_F(UrlCheckerTest, BlackHashReportsOneKeyAndSkipsTheMasks) {
  script_.black["b.example/p"] = {MaskMatch("b.*", 9)};
  for (int family = 0; family < 2; ++family) {
    const CheckResult* r =
        family ? Check<ZEV>("http://sub.b.example/p") : Check<DarEde>("http://sub.b.example/p");
    EXPECT_EQ(um::easy::Black, r->verdict);
    EXPECT_EQ((Texts_{"b.example 1/90"}), Texts(*r));
    // The hash is found through the parent domain b.example, whereas a mask run would use the full
    // host. A log line starting with "black sub" would thus mean that the masks ran in spite of
    // the hash hit.
    for (const auto& line : script_.log) EXPECT_NE(0u, line.rfind("black sub", 0)) << line;
  }
}

TEST_F(UrlCheckerTest, HashMissRunsTheBlackMasks) {
  script_.black["m.example/p"] = {MaskMatch("m.example/*", 7), MaskMatch("m.example/*", 8)};
  const CheckResult* r = Check<DarEde>("http://m.example/p");
  EXPECT_EQ(um::easy::Black, r->verdict);
  EXPECT_EQ((Texts_{"m.example/* 7/100", "m.example/* 8/100"}), Texts(*r));
  EXPECT_EQ((Texts_{"select white p", "white m.example/p", "select black p", "black m.example/p"}),
            script_.log);

  // A mask without a set is a hit with nothing to report.
  script_.black["n.example"] = {};
  // Without a scheme and a path the key is the host alone.
  r = Check<ZEV>("n.example");
  EXPECT_EQ(um::easy::Black, r->verdict);
  EXPECT_TRUE(r->matches->empty());

  r = Check<ZEV>("http://nothing.example/");
  EXPECT_EQ(um::easy::NotFound, r->verdict);
  EXPECT_TRUE(r->matches->empty());
}

TEST_F(UrlCheckerTest, QueryKeysAreSeenByZEVOnly) {
  // The fragment is dropped before the lookup, leaving q.example/page?id=1. DarEde tries no key
  // with the query, and q.example/page by itself is not listed.
  const CheckResult* r = Check<ZEV>("http://q.example/page?id=1#frag");
  EXPECT_EQ(um::easy::Black, r->verdict);
  EXPECT_EQ((Texts_{"q.example/page?id=1 4/60"}), Texts(*r));
  r = Check<DarEde>("http://q.example/page?id=1#frag");
  EXPECT_EQ(um::easy::NotFound, r->verdict);
}

TEST_F(UrlCheckerTest, ResolvedNamesOfABlackIPHost) {
  RecordingResolver resolver;
  // The second name reaches its hash only after being lowered, losing the final dot and taking the
  // URL's path: black2.name/dir.
  resolver.names = {"black1.name", "Black2.Name."};
  const CheckResult* r = Check<DarEde>("http://10.0.0.1/dir/", &resolver);
  EXPECT_EQ(um::easy::Black, r->verdict);
  EXPECT_EQ((Texts_{"10.0.0.1 2/80", "10.0.0.1 3/70", "black1.name 4/60", "black2.name/dir 5/50"}),
            Texts(*r));
  EXPECT_EQ((Texts_{"10.0.0.1"}), resolver.asked);
  // The black engine is selected for the names although the URL's own hash
  // hit keeps its masks from running; the names' hash hits keep theirs too.
  EXPECT_EQ((Texts_{"select white dir", "white 10.0.0.1/dir", "white black1.name/dir",
                    "white black2.name/dir", "select black dir"}),
            script_.log);

  resolver.asked.clear();
  r = Check<ZEV>("http://10.0.0.1/dir/", &resolver);
  EXPECT_EQ(um::easy::Black, r->verdict);
  EXPECT_EQ((Texts_{"10.0.0.1 2/80", "10.0.0.1 3/70"}), Texts(*r));
  // The resolver is asked although the address is already black, since a white name would still
  // turn the verdict.
  EXPECT_EQ((Texts_{"10.0.0.1"}), resolver.asked);
}

TEST_F(UrlCheckerTest, OnlyTheSecondNameIsBlack) {
  RecordingResolver resolver;
  // Neither the address nor the first name is listed, so a miss must not end the walk over the
  // names.
  resolver.names = {"plain.name", "black1.name"};
  for (int family = 0; family < 2; ++family) {
    SCOPED_TRACE(family ? "ZEV" : "DarEde");
    const CheckResult* r = family ? Check<ZEV>("http://192.168.1.20/x", &resolver)
                                  : Check<DarEde>("http://192.168.1.20/x", &resolver);
    EXPECT_EQ(um::easy::Black, r->verdict);
    EXPECT_EQ((Texts_{"black1.name 4/60"}), Texts(*r));
  }
}

TEST_F(UrlCheckerTest, ZEVStopsAtTheFirstBlackName) {
  RecordingResolver resolver;
  // Both names hit, black1.name by its host and black2.name through /dir, so the lists differ only
  // by where each family stops.
  resolver.names = {"black1.name", "black2.name"};
  const CheckResult* r = Check<ZEV>("http://1.2.3.4/dir", &resolver);
  EXPECT_EQ(um::easy::Black, r->verdict);
  EXPECT_EQ((Texts_{"black1.name 4/60"}), Texts(*r));
  r = Check<DarEde>("http://1.2.3.4/dir", &resolver);
  EXPECT_EQ((Texts_{"black1.name 4/60", "black2.name/dir 5/50"}), Texts(*r));
}

TEST_F(UrlCheckerTest, AWhiteNameMakesTheURLWhite) {
  RecordingResolver resolver;
  // The address and the first name are black and the white name comes last, so every name must be
  // tried as white before a black hit may count. The prefix and the capitals have to go for it to
  // match white.name.
  resolver.names = {"black1.name", "WWW.white.name"};
  for (int family = 0; family < 2; ++family) {
    const CheckResult* r = family ? Check<ZEV>("http://10.0.0.1/", &resolver)
                                  : Check<DarEde>("http://10.0.0.1/", &resolver);
    EXPECT_EQ(um::easy::White, r->verdict);
    EXPECT_TRUE(r->matches->empty());
    EXPECT_FALSE(LogHasBlack());
  }
}

TEST_F(UrlCheckerTest, OnlyIPHostsAreResolved) {
  RecordingResolver resolver;
  resolver.names = {"black1.name"};
  EXPECT_EQ(um::easy::NotFound, Check<DarEde>("http://c.d/", &resolver)->verdict);
  // A bracketed IPv6 host does not lead to a question either.
  EXPECT_EQ(um::easy::NotFound, Check<DarEde>("http://[::1]/", &resolver)->verdict);
  EXPECT_TRUE(resolver.asked.empty());
  // No resolver: the address alone is looked up.
  EXPECT_EQ(um::easy::NotFound, Check<ZEV>("http://1.2.3.4/dir")->verdict);
  // The address test reads the raw host; the resolver gets the canonical
  // host text, lowered.
  Check<DarEde>("http://0x%41.1/", &resolver);
  EXPECT_TRUE(resolver.asked.empty());
  // A hexadecimal short form passes as an address. The resolver gets it lowered but not rewritten
  // as four decimal numbers.
  Check<DarEde>("http://0xA.1/", &resolver);
  EXPECT_EQ((Texts_{"0xa.1"}), resolver.asked);
}

TEST_F(UrlCheckerTest, NamesThatGiveEmptyTextsOnlyMeanFewerChecks) {
  RecordingResolver resolver;
  // The empty name and the one made of dots leave no host to look up. They are passed over, and
  // the third name is still reached.
  resolver.names = {"", "...", "black1.name"};
  const CheckResult* r = Check<DarEde>("http://1.2.3.4", &resolver);
  EXPECT_EQ(um::easy::Black, r->verdict);
  EXPECT_EQ((Texts_{"black1.name 4/60"}), Texts(*r));
}

TEST_F(UrlCheckerTest, ResolverFailureLeavesTheCheckerReady) {
  RecordingResolver resolver;
  resolver.fail = true;
  // Made by hand and not through Check<>, which would build a new checker each time and hide
  // anything left over from the failed call.
  auto checker = std::make_unique<DarEde>(database_);
  // Fill the match list first, so stale matches would show.
  EXPECT_EQ(um::easy::Black, checker->Check("http://b.example/", nullptr)->verdict);
  // The exception passes through Check to the caller, even though the address has a black hash of
  // its own.
  EXPECT_THROW(checker->Check("http://10.0.0.1/x", &resolver), std::runtime_error);
  resolver.fail = false;
  resolver.names = {"black1.name"};
  const CheckResult* r = checker->Check("http://10.0.0.1/x", &resolver);
  EXPECT_EQ(um::easy::Black, r->verdict);
  // The exact list shows that neither b.example 1/90 nor a second copy of the address's pairs was
  // left behind.
  EXPECT_EQ((Texts_{"10.0.0.1 2/80", "10.0.0.1 3/70", "black1.name 4/60"}), Texts(*r));
  r = checker->Check("http://nothing.example/", &resolver);
  EXPECT_EQ(um::easy::NotFound, r->verdict);
  EXPECT_TRUE(r->matches->empty());
}

TEST_F(UrlCheckerTest, ResultPointsIntoTheChecker) {
  auto checker = std::make_unique<ZEV>(database_);
  const CheckResult* first = checker->Check("http://b.example/", nullptr);
  const CheckResult* second = checker->Check("http://w.example/", nullptr);
  // Both calls return the same object, so the second check overwrote the first answer. Callers
  // must copy what they need before checking again.
  EXPECT_EQ(first, second);
  EXPECT_EQ(um::easy::White, second->verdict);
  EXPECT_TRUE(second->matches->empty());
}

TEST_F(UrlCheckerTest, InterleavedChecksOnTwoCheckers) {
  // Each checker keeps its own working state: interleaved checks on two
  // checkers give the answers each would give alone.
  RecordingResolver resolver;
  resolver.names = {"black1.name"};
  DarEde a(database_);
  ZEV b(database_);
  const CheckResult* ra = a.Check("http://10.0.0.1/dir", &resolver);
  const CheckResult* rb = b.Check("http://q.example/page?id=1", nullptr);
  // Read only after b has finished, so working state shared between the checkers would show up
  // here.
  EXPECT_EQ((Texts_{"10.0.0.1 2/80", "10.0.0.1 3/70", "black1.name 4/60"}), Texts(*ra));
  EXPECT_EQ((Texts_{"q.example/page?id=1 4/60"}), Texts(*rb));
}

}  // namespace
