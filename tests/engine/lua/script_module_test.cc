// The tcx_engine module: matching through the storages, category weights,
// logging, require, and its argument checks.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/script/lua_state.h"
#include "engine/storage/script_db.h"
#include "engine/storage/storage.h"
#include "engine/strategy/cat_data.h"
#include "tests/engine/lua/lua_test_state.h"
#include "tests/support/scripts/script_image.h"

namespace {

using rzk::test::TestLuaState;
using tarnex::tcx::CatData;
using tarnex::tcx::CatTable;
using tarnex::tcx::LuaHandleKind;
using tarnex::tcx::MatchResult;
using tarnex::tcx::MatchResultList;
using tarnex::tcx::StorageList;
using tarnex::tcx::TStorage;

// A storage with a fixed answer that notes how it was asked. It can be copied, so a table row can
// describe one and each test run gets its own with an empty call list.
class FakeStorage : public TStorage {
 public:
  // Keeps the text as a string of its own, so it can be compared after the script call has
  // returned and the Lua string may be gone.
  struct Call {
    std::string text;
    int length;
    int mode;
  };

  FakeStorage(int type, TCX_ERROR answer, std::vector<MatchResult> records = {})
      : type_(type), answer_(answer), records_(std::move(records)) {}

  TCX_ERROR load(const void*, std::size_t, bool) override { return TCX_OK; }
  int getType() override { return type_; }
  TCX_ERROR match(const char* text, int length, int mode, MatchResultList* out) override {
    // Noted before the throw, so a call that fails is counted too.
    calls.push_back({text, length, mode});
    if (throws) throw std::runtime_error("url parse error");
    // Appends and leaves earlier entries in place, whatever the answer is. Several storages can
    // thus add to one list, which the row "records of all asked" depends on.
    out->insert(out->end(), records_.begin(), records_.end());
    return answer_;
  }

  std::vector<Call> calls;
  bool throws = false;

 private:
  int type_;
  TCX_ERROR answer_;
  std::vector<MatchResult> records_;
};

MatchResult Record(std::uint8_t category, std::int32_t weight, std::string data,
                   std::uint32_t begin = 0, std::uint32_t end = 0) {
  MatchResult result;
  result.category = category;
  result.weight = weight;
  result.data = std::move(data);
  result.begin = begin;
  result.end = end;
  return result;
}

// The results of a match call as text: "cat/weight/begin/end/data;..." or
// "none" when the call answered nothing.
constexpr char kShow[] = R"(
  function show(...)
    if select('#', ...) == 0 then return 'none' end
    local t = ...
    local parts = {}
    for i, r in ipairs(t) do
      parts[i] = r.cat .. '/' .. r.weight .. '/' .. r.pos_begin .. '/' .. r.pos_end .. '/' .. r.data
    end
    return table.concat(parts, ';')
  end
)";

// Gives each test a fresh Lua state whose globals lead to the storage list and the category table
// of the fixture, so scripts and C++ work on the same objects.
class ScriptModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(state_.Run(kShow).status, LUA_OK);
    // The handle carries the address of the member. Tests may change the contents of the list or
    // assign to it, and the global stays valid without being pushed again.
    tarnex::tcx::pushLuaHandle(state_.get(), LuaHandleKind::kStorages, &storages_);
    lua_setglobal(state_.get(), "storages");
    tarnex::tcx::pushLuaHandle(state_.get(), LuaHandleKind::kResults, &results_);
    lua_setglobal(state_.get(), "results");
    // Same address as the results handle, but pushed raw. The module accepts it where results are
    // wanted and refuses it where storages are wanted, so the kind registered for the address
    // decides, not the form of the value.
    lua_pushlightuserdata(state_.get(), &results_);  // handed as results only
    lua_setglobal(state_.get(), "results_as_storages");
  }

  TestLuaState state_;
  StorageList storages_;
  CatTable results_;
};

TEST_F(ScriptModuleTest, MatchUrlWalksTypeOneStoragesUntilOneAnswersZero) {
  struct Row {
    const char* name;
    std::vector<FakeStorage> storages;
    const char* call;
    const char* expected;
    std::vector<std::size_t> callsPerStorage;
  };
  // Storages of type 1 are asked in turn until one answers 0; other types are passed over. Records
  // gathered on the way stay in the list even if their storage answered otherwise: answers 1 and
  // then 0 give "1/1/0/0/x;2/2/0/0/y". An empty list comes back as no value, which show turns into
  // "none". The count is cut to 32 bits, so 2^32 acts like 0 and asks nobody. 2.5 has no integer
  // form and is refused, whereas the string '1' is converted.
  const std::vector<Row> rows = {
      {"count 0", {{1, 0, {Record(5, 90, "a.example")}}}, "tcx_engine.match_url(storages, 'http://a.example/', 0)", "none", {0}},
      {"first answers", {{1, 0, {Record(5, 90, "a.example")}}, {1, 0, {Record(6, 10, "b")}}},
       "tcx_engine.match_url(storages, 'http://a.example/', 1)", "5/90/0/0/a.example", {1, 0}},
      {"second knows it", {{1, 10}, {1, 0, {Record(7, 80, "b.example", 3, 4)}}},
       "tcx_engine.match_urlmask(storages, 'http://b.example/', 1)", "7/80/3/4/b.example", {1, 1}},
      {"black without hits goes on", {{1, 1}, {1, 10}}, "tcx_engine.match_url(storages, 'u', 9)", "none", {1, 1}},
      {"type 2 never asked", {{2, 0, {Record(1, 1, "x")}}, {1, 0, {Record(2, 2, "y")}}},
       "tcx_engine.match_url(storages, 'u', 1)", "2/2/0/0/y", {0, 1}},
      {"records of all asked", {{1, 1, {Record(1, 1, "x")}}, {1, 0, {Record(2, 2, "y")}}},
       "tcx_engine.match_url(storages, 'u', 1)", "1/1/0/0/x;2/2/0/0/y", {1, 1}},
      {"data is a C string", {{1, 0, {Record(1, 1, std::string("ab\0cd", 5))}}},
       "tcx_engine.match_url(storages, 'u', 1)", "1/1/0/0/ab", {1}},
      {"float count", {{1, 0, {Record(1, 1, "x")}}}, "tcx_engine.match_url(storages, 'u', 2.5)", "none", {0}},
      {"count 2^32 cuts to 0", {{1, 0, {Record(1, 1, "x")}}}, "tcx_engine.match_url(storages, 'u', 2^32)", "none", {0}},
      {"unregistered storages", {{1, 0, {Record(1, 1, "x")}}}, "tcx_engine.match_url(results_as_storages, 'u', 1)", "none", {0}},
      {"table for storages", {{1, 0, {Record(1, 1, "x")}}}, "tcx_engine.match_url({}, 'u', 1)", "none", {0}},
      {"nil text", {{1, 0, {Record(1, 1, "x")}}}, "tcx_engine.match_url(storages, nil, 1)", "none", {0}},
      {"string count", {{1, 0, {Record(1, 1, "x")}}}, "tcx_engine.match_url(storages, 'u', '1')", "1/1/0/0/x", {1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows are const and match notes its calls in the object, so the test works on copies.
    std::vector<FakeStorage> fakes = row.storages;
    storages_.clear();
    // These pointers lead into the vector, which must not grow while the list is in use.
    for (auto& fake : fakes) storages_.push_back(&fake);
    EXPECT_EQ(state_.Eval(std::string("show(") + row.call + ")"), row.expected);
    // Both vectors are indexed together below, so a row with a missing count has to stop here.
    ASSERT_EQ(fakes.size(), row.callsPerStorage.size());
    for (std::size_t i = 0; i < fakes.size(); ++i) {
      EXPECT_EQ(fakes[i].calls.size(), row.callsPerStorage[i]) << "storage " << i;
      // match_url and match_urlmask both reach the storage with mode 1.
      for (const auto& call : fakes[i].calls) EXPECT_EQ(call.mode, 1);
    }
  }
}

TEST_F(ScriptModuleTest, KeywordCountIsClampedToTheText) {
  struct Row {
    const char* call;
    int mode;
    int length;
  };
  // match_keyword limits the count to the 6 characters of the text: 100 and -1 both become 6, and
  // 2^32 + 2 is first cut to 2. match_url passes its count on unchanged, so a storage must be
  // ready for a length of 77 or -5 with a text of 6.
  const Row rows[] = {
      {"tcx_engine.match_keyword(storages, 'abcdef', 3)", 2, 3},
      {"tcx_engine.match_keyword(storages, 'abcdef', 100)", 2, 6},
      {"tcx_engine.match_keyword(storages, 'abcdef', -1)", 2, 6},
      {"tcx_engine.match_keyword(storages, 'abcdef', 2^32 + 2)", 2, 2},
      {"tcx_engine.match_url(storages, 'abcdef', 77)", 1, 77},
      {"tcx_engine.match_url(storages, 'abcdef', -5)", 1, -5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    FakeStorage fake(1, 0, {Record(9, 96, "casino", 4, 10)});
    // A storage of type 1 serves keyword matching as well; the mode alone tells the two apart.
    storages_ = {&fake};
    EXPECT_EQ(state_.Eval(std::string("show(") + row.call + ")"), "9/96/4/10/casino");
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].mode, row.mode);
    EXPECT_EQ(fake.calls[0].length, row.length);
    // The text arrives whole even for a count of 3. The length is a separate limit that the
    // storage has to apply.
    EXPECT_EQ(fake.calls[0].text, "abcdef");
  }
}

// A C++ exception from a storage passes through Lua as an ordinary error carrying its message, and
// the original is kept on the side for the host. A caller can therefore rethrow the exact type and
// not just a text.
TEST_F(ScriptModuleTest, StorageExceptionReachesTheHost) {
  FakeStorage fake(1, 0);
  fake.throws = true;
  storages_ = {&fake};
  lua_State* L = state_.get();
  lua_settop(L, 0);
  // Loaded by hand and not through Eval, because the status of the protected call is needed to
  // take the exception afterwards.
  ASSERT_EQ(luaL_loadstring(L, "return tcx_engine.match_url(storages, 'http://[', 1)"), LUA_OK);
  const int status = tarnex::tcx::callLuaProtected(L, 0, 1);
  ASSERT_EQ(status, LUA_ERRRUN);
  EXPECT_EQ(tarnex::tcx::luaErrorText(L), "url parse error");
  auto kept = tarnex::tcx::takeLuaException(L, status);
  ASSERT_TRUE(kept);
  // Rethrowing shows that the kept exception still has its own type.
  EXPECT_THROW(std::rethrow_exception(kept), std::runtime_error);
  lua_settop(L, 0);
}

TEST_F(ScriptModuleTest, CatsData) {
  struct Row {
    const char* name;
    CatTable before;
    const char* call;
    CatTable after;
  };
  auto zeros = [](std::size_t n) { return CatTable(n); };
  CatTable grown = zeros(11);
  // Adding at index 10 to an empty table makes 11 entries, the first ten of them zero.
  grown[10] = {7, -3, 2};
  // Used both as the state before and as the expected one, since set must leave an entry with this
  // reason untouched.
  CatTable reason2 = {{5, 5, 2}};
  CatTable reason4 = {{5, 5, 4}};
  // add sums both weights and overwrites the reason: {1, 2, 4} with 5, 6, 1 becomes {6, 8, 1}. The
  // sums wrap at 32 bits, so 0xFFFFFFFF plus 2 is 1, and 0x7FFFFFFF plus 1 is the smallest signed
  // value. set writes over reasons 0 and 4 and leaves 1, 2 and 3 alone. Indexes up to 65535 grow
  // the table and larger or negative ones are ignored, which keeps a script from forcing a huge
  // allocation. Numeric strings are converted; a missing or non-numeric argument makes the call do
  // nothing.
  const std::vector<Row> rows = {
      {"add grows the table", {}, "tcx_engine.add_cats_data(results, 10, 7, -3, 2)", grown},
      {"add adds and sets the reason", {{1, 2, 4}}, "tcx_engine.add_cats_data(results, 0, 5, 6, 1)", {{6, 8, 1}}},
      {"add wraps", {{0xFFFFFFFFu, 0x7FFFFFFF, 0}}, "tcx_engine.add_cats_data(results, 0, 2, 1, 0)",
       {{1, -2147483647 - 1, 0}}},
      {"set keeps reason 2", reason2, "tcx_engine.set_cats_data(results, 0, 9, 9, 4)", reason2},
      {"set keeps reason 1", {{5, 5, 1}}, "tcx_engine.set_cats_data(results, 0, 9, 9, 4)", {{5, 5, 1}}},
      {"set keeps reason 3", {{5, 5, 3}}, "tcx_engine.set_cats_data(results, 0, 9, 9, 4)", {{5, 5, 3}}},
      {"set replaces reason 4", reason4, "tcx_engine.set_cats_data(results, 0, 9, 8, 2)", {{9, 8, 2}}},
      {"set replaces reason 0", zeros(1), "tcx_engine.set_cats_data(results, 0, 9, 8, 2)", {{9, 8, 2}}},
      {"set grows", {}, "tcx_engine.set_cats_data(results, 1, 9, 8, 2)", {{}, {9, 8, 2}}},
      {"index 65535 grows", {}, "tcx_engine.add_cats_data(results, 65535, 1, 0, 2)", [] {
         // The highest index accepted, which needs a table of 65536 entries with the last one set.
         CatTable t(65536);
         t[65535] = {1, 0, 2};
         return t;
       }()},
      {"index 65536 ignored", {}, "tcx_engine.add_cats_data(results, 65536, 1, 1, 1)", {}},
      {"index 2^32-1 ignored", {}, "tcx_engine.set_cats_data(results, 4294967295, 1, 1, 1)", {}},
      {"index -1 ignored", {}, "tcx_engine.add_cats_data(results, -1, 1, 1, 1)", {}},
      {"numeric strings", {}, "tcx_engine.add_cats_data(results, '0', '3', '4', '2')", {{3, 4, 2}}},
      {"missing argument", {}, "tcx_engine.add_cats_data(results, 0, 1, 1)", {}},
      {"non-number", {}, "tcx_engine.add_cats_data(results, 0, 1, {}, 1)", {}},
      {"storages as results", {}, "tcx_engine.add_cats_data(storages, 0, 1, 1, 1)", {}},
      {"raw pointer", {}, "tcx_engine.add_cats_data(results_as_storages, 0, 1, 1, 1)", {{1, 1, 1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    results_ = row.before;
    // select counts the returned values. These calls return none, whether they changed the table
    // or ignored their arguments.
    EXPECT_EQ(state_.Eval(std::string("select('#', ") + row.call + ")"), "0");
    // Asserted before the loop, which indexes both tables by the size of one.
    ASSERT_EQ(results_.size(), row.after.size());
    for (std::size_t i = 0; i < results_.size(); ++i) {
      EXPECT_EQ(results_[i].weight, row.after[i].weight) << i;
      EXPECT_EQ(results_[i].secondWeight, row.after[i].secondWeight) << i;
      EXPECT_EQ(results_[i].reason, row.after[i].reason) << i;
    }
  }
}

TEST_F(ScriptModuleTest, Log) {
  struct Row {
    const char* call;
    const char* line;
  };
  // Strings and numbers are joined without a separator, while nil, tables and booleans are
  // skipped. A zero byte inside a string shows up as a space and does not end the line: 'x', zero,
  // 'y' followed by 'z' gives "x yz". A call without arguments still writes the bare prefix.
  const Row rows[] = {
      {"tcx_engine.log('a', nil, 'b')", "[LUA LOG]: ab"},
      {"tcx_engine.log('n=', 42, ' f=', 1.5)", "[LUA LOG]: n=42 f=1.5"},
      {"tcx_engine.log('x\\0y', {}, true, 'z')", "[LUA LOG]: x yz"},
      {"tcx_engine.log()", "[LUA LOG]: "},
  };
  for (const Row& row : rows) {
    // Keeps the exact comparison below to the line of this call.
    state_.tracer->Clear();
    EXPECT_EQ(state_.Eval(std::string("select('#', ") + row.call + ")"), "0");
    EXPECT_EQ(state_.tracer->TextsAt(800), std::vector<std::string>{row.line}) << row.call;
  }
}

// Scripts can call these names without an error, but they return no value and leave the results
// table empty.
TEST_F(ScriptModuleTest, FunctionsThatDoNothing) {
  for (const char* name : {"set_data", "set_url_data", "set_json_data", "set_djson_data",
                           "get_cats_index_weight", "check_cats_weight_threshold",
                           "set_subst_info", "remove_stop_words"}) {
    EXPECT_EQ(state_.Eval(std::string("select('#', tcx_engine.") + name + "(results, 1, 2, 3))"), "0")
        << name;
  }
  EXPECT_TRUE(results_.empty());
}

TEST(ScriptRequireTest, LoadsScriptsOfTheDatabase) {
  rzk::test::SharedRecordingTracer dbTracer;
  tarnex::tcx::ScriptDB scriptDb(dbTracer.shared);
  rzk::test::ScriptImageWriter image;
  image.Script(rzk::test::RegisteringScript("lib/helper", "library", "helper",
                                              "function helper(x) return x * 2 end"));
  // Passes on its first run in a state and fails on the second. Loading the database runs it once,
  // yet the first require below succeeds, so scripts do not see the globals set while compiling.
  // The second require fails, which shows that the chunk runs again on each call and is not
  // remembered as it would be by Lua's own require.
  image.Script(rzk::test::RegisteringScript("lib/broken", "library", "f", "if loaded_once then error('again') end loaded_once = true"));
  ASSERT_EQ(scriptDb.load(image.Image().data(), image.Image().size(), true), 0u);

  TestLuaState state(false, &scriptDb);
  EXPECT_EQ(state.Eval("select('#', tcx_engine.require(_G['tcx_engine::SCRIPT_DB'], 'lib/helper'))"), "0");
  // require returns nothing; what the script offers arrives as globals, here helper with 21 * 2 =
  // 42.
  EXPECT_EQ(state.Eval("helper(21)"), "42");

  struct Row {
    const char* call;
    const char* trace;  // at level 300, or null for none
  };
  // The id ends at its first zero byte, so 'lib/helper\0tail' finds lib/helper and leaves no
  // trace. An empty id is looked up like others and reported as not found. A handle of another
  // kind or a missing id makes the call return silently, without a trace at this level.
  const Row rows[] = {
      {"tcx_engine.require(_G['tcx_engine::SCRIPT_DB'], 'lib/none')", "[LUA LOG]: script not found [lib/none]"},
      {"tcx_engine.require(_G['tcx_engine::SCRIPT_DB'], 'lib/helper\\0tail')", nullptr},
      {"tcx_engine.require(_G['tcx_engine::SCRIPT_DB'], '')", "[LUA LOG]: script not found []"},
      {"tcx_engine.require(_G['tcx_engine::SCRIPT_DB'], 'lib/broken')", nullptr},
      {"tcx_engine.require(_G['tcx_engine::SCRIPT_DB'], 'lib/broken')", "[LUA LOG]: failed to interpret buffer [lib/broken]"},
      {"tcx_engine.require(_G['tcx_engine::LOG'], 'lib/helper')", nullptr},
      {"tcx_engine.require(_G['tcx_engine::SCRIPT_DB'])", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    state.tracer->Clear();
    EXPECT_EQ(state.Eval(std::string("select('#', ") + row.call + ")"), "0");
    const auto traces = state.tracer->TextsAt(300);
    if (row.trace == nullptr) {
      EXPECT_TRUE(traces.empty());
    } else {
      EXPECT_EQ(traces, std::vector<std::string>{row.trace});
    }
  }
}

// To a script, an empty database looks the same as one that lacks the id, although findScript
// answers the two cases with different codes.
TEST(ScriptRequireTest, EmptyDatabase) {
  tarnex::tcx::ScriptDB scriptDb{ml::SharedTracer()};
  TestLuaState state(false, &scriptDb);
  EXPECT_EQ(state.Eval("select('#', tcx_engine.require(_G['tcx_engine::SCRIPT_DB'], 'x'))"), "0");
  EXPECT_EQ(state.tracer->TextsAt(300), std::vector<std::string>{"[LUA LOG]: script not found [x]"});
}

}  // namespace
