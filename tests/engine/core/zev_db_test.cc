// The URL-database storage: its memory file, its reverse resolver, loading
// and committing, and its two match modes.

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/pseudo_file.h"
#include "engine/storage/tcx_resolver.h"
#include "engine/storage/zev_db.h"
#include "engine/tcx.h"
#include "tests/support/engine/dns_table.h"
#include "tests/support/engine/fake_text_services.h"
#include "tests/support/engine/legacy_image.h"
#include "tests/support/engine/recording_tracer2.h"
#include "url_database/errors.h"

namespace rzk::test {
namespace {

using Texts = std::vector<std::string>;
using Lines = std::vector<EngineTraceLine>;
using tarnex::tcx::MatchResultList;
using tarnex::tcx::TCX_MATCH_KEYWORD;
using tarnex::tcx::TCX_MATCH_SCRIPT;
using tarnex::tcx::TCX_MATCH_URL;

// Checks the storage in layers: a seekable view over a string, the resolver that splits a DNS
// answer into names, loading through a scripted factory, then URL and keyword matching over the
// legacy test image. Hits and trace lines are turned into plain values, so one comparison covers a
// whole result and its order. The fixture builds a database but loads nothing; a test calls Load
// first or feeds the pieces itself. Load also clears the tracer, so the traces compared afterwards
// come from matching alone.
Texts Describe(const MatchResultList& hits) {
  Texts texts;
  for (const auto& hit : hits) {
    // The text reads data, category/weight, begin-end: a hit on "casino" at offset 4 becomes
    // "casino 9/96 4-0".
    texts.push_back(hit.data + " " + std::to_string(hit.category) + "/" +
                    std::to_string(hit.weight) + " " + std::to_string(hit.begin) + "-" +
                    std::to_string(hit.end));
  }
  return texts;
}

TEST(PseudoFile, SeekReadAndSize) {
  const std::string bytes = "0123456789";
  tarnex::tcx::PseudoFile file(&bytes);
  EXPECT_EQ(file.Size(), 10);
  char out[16] = {};
  EXPECT_EQ(file.Read(out, 4), 4);
  EXPECT_EQ(std::string(out, 4), "0123");
  EXPECT_EQ(file.Read(out, 4), 4);  // no advance: the same bytes again
  EXPECT_EQ(std::string(out, 4), "0123");
  // Seek answers the new position, and reads start there: 7 plus 3 bytes just reaches the size of
  // 10.
  EXPECT_EQ(file.Seek(7), 7);
  EXPECT_EQ(file.Read(out, 3), 3);
  EXPECT_EQ(std::string(out, 3), "789");
  // The dashes replace what earlier reads left in the buffer, so a refused read that copied even
  // one byte would show.
  std::memset(out, '-', sizeof out);
  EXPECT_EQ(file.Read(out, 4), -1);  // past the end: nothing copied
  EXPECT_EQ(out[0], '-');
  // Eleven bytes are more than the whole file holds, so the answer is -1 and not a shortened read.
  EXPECT_EQ(file.Read(out, 11), -1);
  EXPECT_EQ(file.Seek(10), 10);  // the size itself is a position
  EXPECT_EQ(file.Read(out, 0), 0);
  EXPECT_EQ(file.Read(out, 1), -1);
  EXPECT_EQ(file.Seek(11), -1);  // keeps the old position
  // Had the refused Seek moved to 0, this read would succeed; the position is still 10, where no
  // byte is left.
  EXPECT_EQ(file.Read(out, 1), -1);
  EXPECT_EQ(file.Seek(0), 0);
  // The largest unsigned 64-bit value must be refused as a position, and below as a count, instead
  // of wrapping or passing as a small negative number.
  EXPECT_EQ(file.Seek(~0ull), -1);
  EXPECT_EQ(file.Read(out, ~0ull), -1);
  EXPECT_EQ(file.Read(out, 1), 1);
  EXPECT_EQ(out[0], '0');
}

struct ResolveCase {
  const char* name;
  // The error code comes first, then the block of NUL-terminated names; the two rows with a null
  // block also give a flag and the size to report.
  DnsTable::Answer answer;
  Texts names;
  // Expected level 800 texts in order, so an extra or missing message fails the row too.
  Texts traces;
};

TEST(TcxResolver, SplitsTheBlock) {
  using Answer = DnsTable::Answer;
  const std::string ip = "10.0.0.7";
  // Blocks holding a NUL are built with an explicit length, because a bare literal would end at
  // its first NUL. In "a\0\0b\0" the second entry is empty, so b is not reported although it is in
  // the block.
  const ResolveCase cases[] = {
      {"two names", Answer{0, std::string("a\0b\0", 4)}, {"a", "b"},
       {"Resolver returns [a] with size [4]", "Found domain [a]", "Found domain [b]"}},
      {"empty entry ends the list", Answer{0, std::string("a\0\0b\0", 5)}, {"a"},
       {"Resolver returns [a] with size [5]", "Found domain [a]",
        "Failed while resolving ip [10.0.0.7]: empty entry"}},
      {"block starting with NUL", Answer{0, std::string("\0a\0", 3)}, {},
       {"Resolver returns [] with size [3]", "Failed while resolving ip [10.0.0.7]: empty entry"}},
      {"bytes after the last NUL ignored", Answer{0, std::string("a\0bc", 4)}, {"a"},
       {"Resolver returns [a] with size [4]", "Found domain [a]"}},
      {"no NUL, no names", Answer{0, "abc"}, {}, {"Resolver returns [abc] with size [3]"}},
      {"empty block", Answer{0, ""}, {}, {"Resolver returns [] with size [0]"}},
      {"null block with a size", Answer{0, "", true, 64}, {}, {"Resolver returns [] with size [64]"}},
      {"failure", Answer{8, std::string("a\0", 2)}, {},
       {"Ip [10.0.0.7] was not resolved, error=8"}},
      {"failure without block", Answer{-4, "", true, 0}, {},
       {"Ip [10.0.0.7] was not resolved, error=-4"}},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    SharedRecordingTracer tracer;
    DnsTable table;
    table.Set(ip, c.answer);
    tarnex::tcx::ZevDB::TcxResolver resolver(tracer.shared, table.Record());
    EXPECT_EQ(resolver.Resolve(ip), c.names);
    EXPECT_EQ(tracer->TextsAt(800), c.traces);
    // One Resolve asks the host once; a failed lookup is not repeated.
    EXPECT_EQ(table.Asked(), Texts({ip}));
    // Every row expects one free, the failures and the null blocks included: the resolver must
    // hand the answer back whatever the error code says.
    EXPECT_EQ(table.Frees(), 1);
    EXPECT_EQ(table.Outstanding(), 0);
    EXPECT_EQ(table.ForeignFrees(), 0);
  }
}

TEST(TcxResolver, WithoutCallbacksAnswersNothing) {
  // Both the tracer and the callback record are empty, so Resolve has to do without a lookup
  // function and without a place to report that.
  tarnex::tcx::ZevDB::TcxResolver resolver(ml::SharedTracer(), tcx_dns_resolver{});
  EXPECT_TRUE(resolver.Resolve("10.0.0.1").empty());
}

// A check factory whose load, commit and queries are scripted.
class ScriptedFactory final : public um::easy::CheckFactoryI {
 public:
  um::db::LoadResult Load(boost::shared_ptr<um::ReadableFileI> file) override {
    // Counting and noting the size come before the throw, so the exception row can still expect
    // one load of 6 bytes.
    ++loads;
    lastSize = file->Size();
    if (throwText != nullptr) throw um::Error(throwText);
    return loadResult;
  }
  um::db::LoadResult Commit() override {
    ++commits;
    return commitResult;
  }
  // The load tests match nothing, so neither checker nor matcher is needed; a call to one of them
  // would surface as an exception.
  boost::shared_ptr<um::easy::URLCheckerI> CreateURLChecker() override { throw um::Error("no"); }
  boost::shared_ptr<um::easy::KeywordMatcherI> CreateKeywordMatcher() override {
    throw um::Error("no");
  }

  um::db::LoadResult loadResult = um::db::LoadResult::Ok;
  um::db::LoadResult commitResult = um::db::LoadResult::Ok;
  // Null means Load answers loadResult; other values become the text of the exception it throws.
  const char* throwText = nullptr;
  int loads = 0;
  int commits = 0;
  // Starts at -1, which is no valid size, so a Load that was not reached cannot look like one of
  // an empty file.
  std::int64_t lastSize = -1;
};

TEST(ZevDBLoad, ResultsAndTraces) {
  using R = um::db::LoadResult;
  struct Case {
    const char* name;
    R load;
    R commit;
    const char* throwText;
    // Marks the last piece. A commit is expected only when this is set and the load itself
    // succeeded.
    bool last;
    TCX_ERROR answer;
    int commits;
    // A refused buffer is traced at 500, while a failed commit and an exception are traced at 300.
    // The failed commit still shows "loaded db buffer", since that step had succeeded before.
    Lines traces;
  } cases[] = {
      {"piece", R::Ok, R::Ok, nullptr, false, 0, 0,
       {{700, "loaded db buffer"}, {700, "all 1 db buffers was successfully loaded"}}},
      {"last piece commits", R::Ok, R::Ok, nullptr, true, 0, 1,
       {{700, "loaded db buffer"}, {700, "all 1 db buffers was successfully loaded"}}},
      {"bad format", R::BadFormat, R::Ok, nullptr, true, 12, 0,
       {{500, "failed to load db buffer"}}},
      {"bad data", R::BadData, R::Ok, nullptr, true, 12, 0, {{500, "failed to load db buffer"}}},
      {"read error", R::ReadError, R::Ok, nullptr, false, 12, 0,
       {{500, "failed to load db buffer"}}},
      {"failed commit", R::Ok, R::BadData, nullptr, true, 12, 1,
       {{700, "loaded db buffer"}, {300, "failed to commit db buffers"}}},
      {"library exception", R::Ok, R::Ok, "bad keyword", true, 12, 0,
       {{300, "Error while loading unpacked buffer: [bad keyword]"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedRecordingTracer tracer;
    // The test keeps its own reference, so the counters can be read after the database has used
    // the factory.
    boost::shared_ptr<ScriptedFactory> factory(new ScriptedFactory);
    factory->loadResult = c.load;
    factory->commitResult = c.commit;
    factory->throwText = c.throwText;
    // The case map is null here because these rows only load; the keyword tests supply one through
    // the fixture.
    tarnex::tcx::ZevDB db(tracer.shared, nullptr, tcx_dns_resolver{}, factory);
    EXPECT_EQ(db.load("abcdef", 6, c.last), c.answer);
    EXPECT_EQ(factory->loads, 1);
    EXPECT_EQ(factory->lastSize, 6);
    EXPECT_EQ(factory->commits, c.commits);
    EXPECT_EQ(tracer->Lines(), c.traces);
  }
}

class ZevDBOverImage : public ::testing::Test {
 protected:
  void SetUp() override {
    dns_.SetNames("10.1.2.3", {"none.example", "black.example"});
    db_ = std::make_unique<tarnex::tcx::ZevDB>(tracer_.shared, &caseMap_, dns_.Record());
    image_ = LegacyTestImage();
  }
  // A failed ASSERT_EQ leaves only this function, so the calling test would run on with an
  // unloaded database and an uncleared tracer.
  void Load() {
    ASSERT_EQ(db_->load(image_.data(), image_.size(), true), TCX_OK);
    tracer_->Clear();
  }

  SharedRecordingTracer tracer_;
  FakeCaseMap caseMap_;
  DnsTable dns_;
  // Declared after the tracer, case map and DNS table it was given, so it is destroyed before
  // them.
  std::unique_ptr<tarnex::tcx::ZevDB> db_;
  std::string image_;
};

TEST_F(ZevDBOverImage, UrlMatches) {
  Load();
  struct Case {
    const char* url;
    TCX_ERROR answer;
    // URL hits carry 0-0, as offsets are filled in only for keywords. One URL can give several
    // hits: wide.example answers with categories 9 and 200, in that order.
    Texts hits;
    Texts traces;
  } cases[] = {
      {"http://white.example/", 0, {"http://white.example/ 0/100 0-0"},
       {"url [http://white.example/] was found in white list",
        "db url [http://white.example/] cat [0] weight [100]"}},
      {"http://wide.example/", 0, {"wide.example 9/94 0-0", "wide.example 200/255 0-0"},
       {"db url [wide.example] cat [9] weight [94]", "db url [wide.example] cat [200] weight [255]"}},
      {"http://unknown.example/", 10, {}, {"ZevDB::Url: not found url [http://unknown.example/]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    tracer_->Clear();
    MatchResultList hits = {tarnex::tcx::MatchResult{}};  // emptied first
    // The length 12345 is far beyond these strings, so URL mode must find the end by the
    // terminating NUL and not by this argument.
    EXPECT_EQ(db_->match(c.url, 12345, TCX_MATCH_URL, &hits), c.answer);
    EXPECT_EQ(Describe(hits), c.hits);
    EXPECT_EQ(tracer_->TextsAt(800), c.traces);
  }
  EXPECT_EQ(db_->getType(), TCX_DB_LEGACY);
}

TEST_F(ZevDBOverImage, OtherModesLeaveTheListAlone) {
  Load();
  // Modes other than URL and keyword are unsupported, and they return before the list is emptied:
  // both entries put in stay there.
  for (int mode : {0, int(TCX_MATCH_SCRIPT), 4, -1}) {
    MatchResultList hits(2);
    EXPECT_EQ(db_->match("http://black.example/", 0, mode, &hits), TCX_UNSUPPORTED);
    EXPECT_EQ(hits.size(), 2u);
  }
}

TEST_F(ZevDBOverImage, NullUrlPassesALogicErrorToTheCaller) {
  Load();
  MatchResultList hits;
  // Keyword mode answers TCX_INVALID_ARG for null text, but URL mode lets the exception out, so a
  // caller that may pass null has to catch it.
  EXPECT_THROW(db_->match(nullptr, 0, TCX_MATCH_URL, &hits), std::logic_error);
}

TEST_F(ZevDBOverImage, PiecesCommitOnlyWithTheLastFlag) {
  ASSERT_EQ(db_->load(image_.data(), image_.size(), false), TCX_OK);
  MatchResultList hits;
  // The piece was accepted, yet lookups see nothing of it before a commit.
  EXPECT_EQ(db_->match("http://black.example/", 0, TCX_MATCH_URL, &hits), TCX_NO_MATCH);
  // A failed last piece leaves the database uncommitted.
  EXPECT_EQ(db_->load("DOZO", 4, true), TCX_LOAD_FAILED);
  EXPECT_EQ(db_->match("http://black.example/", 0, TCX_MATCH_URL, &hits), TCX_NO_MATCH);
  // Keywords wait for the same commit as URLs.
  EXPECT_EQ(db_->match("casino", 6, TCX_MATCH_KEYWORD, &hits), TCX_NO_MATCH);
  // A good last piece commits both images.
  ASSERT_EQ(db_->load(image_.data(), image_.size(), true), TCX_OK);
  EXPECT_EQ(db_->match("http://black.example/", 0, TCX_MATCH_URL, &hits), TCX_OK);
  EXPECT_EQ(hits.size(), 3u);
  // A second commit is refused by the library: reported, not hidden.
  EXPECT_EQ(db_->load(image_.data(), image_.size(), true), TCX_LOAD_FAILED);
}

TEST_F(ZevDBOverImage, Keywords) {
  Load();
  struct Case {
    const char* name;
    std::string text;
    // Passed apart from the text: "casino" with length 5 is seen as "casin" and finds nothing. A
    // negative length is an error, while zero is merely no match.
    int length;
    TCX_ERROR answer;
    Texts hits;
  } cases[] = {
      {"lower-cased before matching", "CASINO night", 12, 0, {"casino 9/96 0-0"}},
      {"offset kept in begin", "big casino", 10, 0, {"casino 9/96 4-0"}},
      {"open end", "pokerface", 9, 0, {"poker* 11/40 0-0"}},
      {"only the given length", "casino", 5, 10, {}},
      {"none", "nothing here", 12, 10, {}},
      {"empty", "", 0, 10, {}},
      {"negative length", "casino", -1, 5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MatchResultList hits;
    hits.emplace_back().data = "left over";  // modes 1 and 2 empty the list first
    EXPECT_EQ(db_->match(c.text.data(), c.length, TCX_MATCH_KEYWORD, &hits), c.answer);
    EXPECT_EQ(Describe(hits), c.hits);
  }
  MatchResultList hits;
  EXPECT_EQ(db_->match(nullptr, 3, TCX_MATCH_KEYWORD, &hits), TCX_INVALID_ARG);
  // Strings handed out by the case map must be deleted by match, also after the rows that found
  // nothing.
  EXPECT_EQ(FakeString::Live(), 0);
}

TEST_F(ZevDBOverImage, KeywordTraceShowsTheLoweredTextWithinItsSize) {
  Load();
  MatchResultList hits;
  // 9 characters plus 600 make 609, more than the trace shows.
  const std::string text = "A CASINO " + std::string(600, 'x');
  ASSERT_EQ(db_->match(text.data(), int(text.size()), TCX_MATCH_KEYWORD, &hits), TCX_OK);
  const Texts traces = tracer_->TextsAt(800);
  ASSERT_FALSE(traces.empty());
  // The shown text stops at 511 characters: 9 from "a casino " and 502 of the x's. Matching is not
  // cut with it.
  EXPECT_EQ(traces[0], "Examining keywords for [a casino " + std::string(511 - 9, 'x') + "]");
  EXPECT_EQ(traces[1], "keyword [casino] cat [9] weight [96] begin [2] end [0]");

  // A NUL ends the shown text; the matcher still sees the whole text.
  tracer_->Clear();
  // The explicit length of 10 keeps the NUL and the word behind it in the string.
  const std::string withNul("ab\0 casino", 10);
  ASSERT_EQ(db_->match(withNul.data(), int(withNul.size()), TCX_MATCH_KEYWORD, &hits), TCX_OK);
  EXPECT_EQ(tracer_->TextsAt(800)[0], "Examining keywords for [ab]");
}

TEST_F(ZevDBOverImage, CaseMapFailures) {
  Load();
  // One entry is put in beforehand, so an empty list afterwards proves that match cleared it.
  MatchResultList hits(1);
  caseMap_.Fail(TCX_FAILED, /*handOut=*/true);
  EXPECT_EQ(db_->match("casino", 6, TCX_MATCH_KEYWORD, &hits), TCX_FAILED);
  EXPECT_EQ(FakeString::Live(), 0);  // the handed-out string was deleted
  EXPECT_TRUE(hits.empty());         // emptied before lowering

  caseMap_.Fail(TCX_OK);
  caseMap_.AnswerNothing(true);  // 0 without a string: nothing to match
  EXPECT_EQ(db_->match("casino", 6, TCX_MATCH_KEYWORD, &hits), TCX_NO_MATCH);
  EXPECT_TRUE(tracer_->Has("Examining keywords for []"));
}

}  // namespace
}  // namespace rzk::test
