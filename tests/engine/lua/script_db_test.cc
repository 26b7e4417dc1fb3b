// The script database: images split into script texts, compiled and
// registered; lookups by id; the storage factory.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/core/db_record.h"
#include "engine/script/lua_state.h"
#include "engine/storage/script_db.h"
#include "engine/storage/storage.h"
#include "engine/tcx.h"
#include "tests/engine/lua/lua_test_state.h"
#include "tests/support/engine/recording_tracer2.h"
#include "tests/support/scripts/script_image.h"

namespace {

using rzk::test::RawScriptRecord;
using rzk::test::RegisteringScript;
using rzk::test::ScriptImageWriter;
using rzk::test::ScriptRecord;
using rzk::test::SharedRecordingTracer;
using tarnex::tcx::ScriptDB;

// Start of the traces about a single script. The lines about the whole buffer, such as "try to
// load" and "Loaded:", come without it.
constexpr char kPrefix[] = "ScriptDB::fetchScriptInfo(): ";

std::string Script(const std::string& id, const std::string& type = "analyser",
                   const std::string& body = "") {
  return RegisteringScript(id, type, "entry", body);
}

// Packs each text as a complete script of its own, in the given order.
std::string Image(const std::vector<std::string>& scripts) {
  ScriptImageWriter writer;
  for (const auto& script : scripts) writer.Script(script);
  return writer.Image();
}

TCX_ERROR Load(ScriptDB& db, const std::string& image) {
  return db.load(image.data(), image.size(), true);
}

// Joins the ids found in the order of the candidates, not in load order. An id that is not among
// the candidates goes unnoticed, so callers list the ones that must be absent too.
std::string Ids(const ScriptDB& db, const std::vector<std::string>& candidates) {
  std::string ids;
  for (const auto& id : candidates) {
    if (db.lookup(id) != nullptr) ids += (ids.empty() ? "" : ",") + id;
  }
  return ids;
}

bool HasTraceStartingWith(const SharedRecordingTracer& tracer, const std::string& prefix) {
  for (const auto& text : tracer->Texts()) {
    // With position 0 rfind tests the start of the text alone, which lets a row leave out the tail
    // of a Lua error message.
    if (text.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// One image each: its result, what registered, a trace it leaves.
TEST(ScriptDBImageTest, Table) {
  const std::string a = Script("a"), b = Script("b");
  // Without its last byte the record holds one byte less than its header declares.
  const std::string tooLong = ScriptRecord(a).substr(0, ScriptRecord(a).size() - 1);
  struct Row {
    const char* name;
    std::string image;
    TCX_ERROR result;
    const char* registered;
    std::string trace;  // a trace line that starts so; empty: no trace at all
  };
  // The result is 0 when the complete scripts registered, 13 when some did and 12 when none did. A
  // format error anywhere gives 12 and registers nothing, even if a valid record stands before it.
  // A failing script does not stop the ones after it: with an endless first script and a good
  // second one, "a" still registers and the result is 13. Compiling shares one set of globals, yet
  // register is cleared between scripts; otherwise "x = 1" would register again under the id of
  // the script before it.
  const std::vector<Row> rows = {
      {"empty image", "", 12, "", ""},
      {"7 bytes", std::string(7, '\0'), 12, "", ""},
      {"header only, empty text", ScriptRecord(""), 12, "",
       std::string(kPrefix) + "failed to register script by script engine"},
      {"one script", Image({a}), 0, "a", "DB buffer was successfully loaded: 0"},
      {"two scripts", Image({a, b}), 0, "a,b", std::string(kPrefix) + "script loaded, id = [b], type = [analyser], entry_point = [entry]"},
      {"first record too long", tooLong, 12, "", ""},
      {"later record too long", ScriptRecord(a) + tooLong, 12, "", ""},
      {"length 0xFFFFFFFF", ScriptRecord(a) + RawScriptRecord(0xFFFFFFFFu, 1, "x"), 12, "", ""},
      {"short header left", ScriptRecord(a) + std::string(7, '\0'), 12, "", ""},
      {"no end flag", ScriptRecord(a, false), 12, "", "DB buffer was successfully loaded: 12"},
      {"flag 0x80 and filler", RawScriptRecord(static_cast<std::uint32_t>(a.size()), 0x80, a, "xyz"), 0, "a", ""},
      {"syntax error", Image({"function register( return"}), 12, "",
       std::string(kPrefix) + "failed to load buffer into script engine with err=3: syntax error: [string \"loading\"]:1:"},
      {"top-level error", Image({a + "\nerror('no')"}), 12, "",
       std::string(kPrefix) + "failed to interpret buffer by script engine"},
      {"register raises", Image({"function register() error('x') end"}), 12, "",
       std::string(kPrefix) + "failed to register script by script engine"},
      {"register not a function", Image({"register = 5"}), 12, "",
       std::string(kPrefix) + "failed to register script by script engine"},
      {"register answers a table", Image({a, "function register() return 'c', {}, 'e' end"}), 13, "a",
       std::string(kPrefix) + "wrong return parameters in register function for script engine"},
      {"register answers two values", Image({"function register() return 'c', 't' end", b}), 13, "b",
       "Loaded: [1]; expected: [2]"},
      {"register answers numbers", Image({"function register() return 7, 8.5, 9 end"}), 0, "7", ""},
      {"register is cleared between scripts", Image({a, "x = 1"}), 13, "a",
       std::string(kPrefix) + "failed to register script by script engine"},
      {"globals are shared while compiling", Image({a + "\nshared = 'b'", "function register() return shared, 't', 'e' end"}), 0, "a,b", ""},
      {"endless top level", Image({"while true do end", a}), 13, "a",
       std::string(kPrefix) + "failed to interpret buffer by script engine"},
      {"endless register", Image({"function register() while true do end end", b}), 13, "b",
       std::string(kPrefix) + "failed to register script by script engine"},
      {"hoarding top level", Image({"local t = {} while true do t[#t + 1] = string.rep('x', 4096) .. #t end", a}), 13, "a",
       std::string(kPrefix) + "failed to interpret buffer by script engine"},
      {"sandboxed while compiling", Image({"os.execute('true')", a}), 13, "a",
       std::string(kPrefix) + "failed to interpret buffer by script engine"},
      {"register behind __index, __newindex raising",
       Image({"setmetatable(_G, {__index = function(_, k) if k == 'register' then return function() "
              "return 'a', 't', 'e' end end end, __newindex = function() error('no') end})"}),
       12, "",
       std::string(kPrefix) + "failed to make script details: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SharedRecordingTracer tracer;
    ScriptDB db(tracer.shared);
    // Must come before the load, since the endless and hoarding rows end only by reaching these
    // bounds. The second one is 8388608.
    db.setCompileLimits(5'000'000, 8u << 20);  // the bounds, quickly reached
    EXPECT_EQ(Load(db, row.image), row.result);
    // "c" belongs to scripts whose register answers are refused and must stay absent; "7" is the
    // number 7 taken as an id in text form.
    EXPECT_EQ(Ids(db, {"a", "b", "c", "7"}), row.registered);
    // A row with an empty trace checks nothing here. The silence of malformed images is covered by
    // FormatErrorsAreNotTraced.
    if (!row.trace.empty()) {
      EXPECT_TRUE(HasTraceStartingWith(tracer, row.trace)) << ::testing::PrintToString(tracer->Texts());
    }
  }
}

// Result 12 alone does not tell a malformed image from a well-formed one whose scripts failed. The
// traces do: a malformed image leaves none, while a lone record without an end flag is traced with
// "loaded: 12". The last image here is a valid record followed by one stray byte, too short to be
// another header.
TEST(ScriptDBImageTest, FormatErrorsAreNotTraced) {
  for (const std::string& image : {std::string(), std::string(7, 'x'),
                                   RawScriptRecord(100, 1, "short"),
                                   ScriptRecord(Script("a")) + "\x01"}) {
    SharedRecordingTracer tracer;
    ScriptDB db(tracer.shared);
    EXPECT_EQ(Load(db, image), 12u);
    EXPECT_EQ(tracer->Calls(), 0u);
  }
}

TEST(ScriptDBImageTest, ImagesOf4GiBAreRefusedUnread) {
  ScriptDB db{ml::SharedTracer()};
  const std::string image = ScriptRecord(Script("a"));
  // The size is claimed, the buffer is far smaller, so reading by that size would run past its
  // end. Cut to 32 bits, 2^32 would become 0, which is why the full size has to be compared.
  EXPECT_EQ(db.load(image.data(), std::size_t{1} << 32, true), 12u);
  EXPECT_EQ(db.load(nullptr, 100, true), 12u);
  EXPECT_EQ(db.size(), 0u);
}

// Compares the full list of lines, so order and levels count as well. The number of scripts is
// traced before any of them is compiled, and the summary comes last at level 700. Its wording is
// the same for a partial load; the 13 at its end carries the outcome.
TEST(ScriptDBImageTest, TracesOfAPartialLoad) {
  SharedRecordingTracer tracer;
  ScriptDB db(tracer.shared);
  EXPECT_EQ(Load(db, Image({Script("a", "detector"), "function register() return 'c', {}, 'e' end"})), 13u);
  const std::vector<rzk::test::EngineTraceLine> expected = {
      {800, "try to load [2] scripts"},
      {800, std::string(kPrefix) + "script loaded, id = [a], type = [detector], entry_point = [entry]"},
      {800, std::string(kPrefix) + "wrong return parameters in register function for script engine"},
      {800, "Loaded: [1]; expected: [2]"},
      {700, "DB buffer was successfully loaded: 13"},
  };
  EXPECT_EQ(tracer->Lines(), expected);
}

// A text split over records of several loads joins through the pending text.
TEST(ScriptDBSplitTest, TextsSpanLoads) {
  const std::string text = Script("joined", "t", "function entry() return 'ok' end");
  const std::size_t half = text.size() / 2;
  SharedRecordingTracer tracer;
  ScriptDB db(tracer.shared);

  // Nothing is complete yet, so the load answers 12, but the first half stays pending in the
  // database. The caller has to go on with the next piece and not start over.
  EXPECT_EQ(Load(db, ScriptRecord(text.substr(0, half), false)), 12u);
  EXPECT_TRUE(tracer->Has("DB buffer was successfully loaded: 12"));
  EXPECT_EQ(Load(db, ScriptRecord(text.substr(half), true)), 0u);
  EXPECT_NE(db.lookup("joined"), nullptr);

  // A complete script and the start of the next one in one image; the next
  // image ends that one in two records.
  const std::string next = Script("next");
  ScriptImageWriter first;
  // The image ends with the first 10 bytes of the next script. An unfinished tail does not count
  // as a failure, so the load answers 0 for the complete script alone.
  first.Script(Script("whole")).Piece(next.substr(0, 10), false);
  EXPECT_EQ(Load(db, first.Image()), 0u);
  EXPECT_NE(db.lookup("whole"), nullptr);
  EXPECT_EQ(db.lookup("next"), nullptr);
  const std::string rest = next.substr(10);
  // The pending 10 bytes, 5 more and the remainder form the text; the end flag on the second
  // record triggers compiling.
  EXPECT_EQ(Load(db, ScriptRecord(rest.substr(0, 5), false) + ScriptRecord(rest.substr(5), true)), 0u);
  EXPECT_NE(db.lookup("next"), nullptr);
}

// A bad image keeps what it appended to the pending text.
TEST(ScriptDBSplitTest, FormatErrorKeepsPendingPieces) {
  const std::string text = Script("kept");
  ScriptDB db{ml::SharedTracer()};
  EXPECT_EQ(Load(db, ScriptRecord(text.substr(0, 4), false)), 12u);
  // The first record adds bytes 4 to 7, then the second declares 50 bytes and has 1, which fails
  // the image. The next load continues at byte 8, so its success shows that the 4 bytes were kept.
  // It follows that sending the failed image's good piece again would put those bytes into the
  // text twice.
  EXPECT_EQ(Load(db, ScriptRecord(text.substr(4, 4), false) + RawScriptRecord(50, 1, "x")), 12u);
  EXPECT_EQ(Load(db, ScriptRecord(text.substr(8), true)), 0u);
  EXPECT_NE(db.lookup("kept"), nullptr);
}

// Pending text has to be emptied once a script is complete, or the second script would be compiled
// with the first one's source in front of it.
TEST(ScriptDBSplitTest, SplitRecordsInOneImage) {
  ScriptImageWriter writer;
  writer.SplitScript(Script("a"), 5).SplitScript(Script("b"), 2);
  ScriptDB db{ml::SharedTracer()};
  EXPECT_EQ(Load(db, writer.Image()), 0u);
  EXPECT_EQ(Ids(db, {"a", "b"}), "a,b");
}

// Two scripts of one id, in one image or in two: the first stays.
TEST(ScriptDBDuplicateTest, FirstRegistrationWins) {
  for (bool oneImage : {true, false}) {
    SCOPED_TRACE(oneImage ? "one image" : "two images");
    ScriptDB db{ml::SharedTracer()};
    const std::string first = RegisteringScript("dup", "first", "entry_one");
    const std::string second = RegisteringScript("dup", "second", "entry_two");
    if (oneImage) {
      // The refused duplicate still counts as loaded: the result is 0 and not 13, although the
      // database holds one script afterwards.
      EXPECT_EQ(Load(db, Image({first, second})), 0u);
    } else {
      EXPECT_EQ(Load(db, Image({first})), 0u);
      EXPECT_EQ(Load(db, Image({second})), 0u);
    }
    // Asserted, because the next lines dereference the result.
    ASSERT_NE(db.lookup("dup"), nullptr);
    EXPECT_EQ(db.lookup("dup")->type, "first");
    EXPECT_EQ(db.lookup("dup")->entryPoint, "entry_one");
    EXPECT_EQ(db.size(), 1u);
  }
}

// Compiles the source in a state of its own and returns the bytecode, with or without debug
// information. The tests use it both to make precompiled payloads and to get the bytes the
// database should hold.
std::string Dump(const std::string& source, bool strip) {
  lua_State* L = luaL_newstate();
  EXPECT_EQ(luaL_loadstring(L, source.c_str()), LUA_OK);
  std::string dump;
  // lua_dump hands over the chunk in several pieces, so the writer appends, and it returns 0 to
  // ask for the next one. The lambda must capture nothing to convert to a C function pointer; the
  // string travels through the void pointer instead.
  lua_dump(
      L,
      [](lua_State*, const void* p, std::size_t size, void* out) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
        return 0;
      },
      &dump, strip ? 1 : 0);
  lua_close(L);
  return dump;
}

// Source and precompiled payloads alike are kept as stripped bytecode: no
// line information, no source name.
TEST(ScriptDBBytecodeTest, StoredChunksAreStripped) {
  // The line breaks put the error call on a later line, so a chunk with line information would
  // report a position in front of "boom".
  const std::string source = RegisteringScript("s", "t", "entry",
                                               "\n\n\nfunction entry() error('boom') end");
  for (bool precompiled : {false, true}) {
    SCOPED_TRACE(precompiled ? "precompiled payload" : "source payload");
    ScriptDB db{ml::SharedTracer()};
    // The precompiled payload goes in unstripped, which shows that the database strips it itself
    // and does not store the bytes as given.
    EXPECT_EQ(Load(db, Image({precompiled ? Dump(source, false) : source})), 0u);
    const ScriptDB::ScriptInfo* info = db.lookup("s");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->length, info->bytecode.size());
    // The bytes can be equal because stripping removes the source name: the database compiles
    // under the name "loading", while Dump uses the source text as the name.
    EXPECT_EQ(info->bytecode, Dump(source, true));
    EXPECT_LT(info->bytecode.size(), Dump(source, false).size());

    rzk::test::TestLuaState state(false, &db);
    lua_State* L = state.get();
    // Mode "b" accepts precompiled chunks and refuses source text, so this fails if the database
    // kept the source.
    ASSERT_EQ(luaL_loadbufferx(L, info->bytecode.data(), info->bytecode.size(), "s", "b"), LUA_OK);
    // Running the chunk defines its globals, among them entry, which is called next.
    ASSERT_EQ(tarnex::tcx::callLuaProtected(L, 0, 0), LUA_OK);
    lua_getglobal(L, "entry");
    ASSERT_NE(tarnex::tcx::callLuaProtected(L, 0, 0), LUA_OK);
    EXPECT_EQ(tarnex::tcx::luaErrorText(L), "boom");  // no line information
    lua_settop(L, 0);
  }
}

TEST(ScriptDBLookupTest, FindScript) {
  SharedRecordingTracer tracer;
  ScriptDB db(tracer.shared);
  ScriptDB::ScriptInfo info;
  // An empty database answers 1 for a valid request and leaves no trace, unlike the 10 for an
  // unknown id in a filled one.
  EXPECT_EQ(db.findScript("a", 1, &info), 1u);
  EXPECT_EQ(tracer->Calls(), 0u);
  EXPECT_EQ(db.getType(), TCX_DB_SCRIPTS);

  ASSERT_EQ(Load(db, Image({RegisteringScript("text/x-vq-main", "detector", "detect")})), 0u);
  // Loading leaves traces of its own, which would spoil the exact comparison at the end.
  tracer->Clear();
  // A null id, a length of 0 or below and a null output each give 5 without a trace.
  EXPECT_EQ(db.findScript(nullptr, 3, &info), 5u);
  EXPECT_EQ(db.findScript("text/x-vq-main", 0, &info), 5u);
  EXPECT_EQ(db.findScript("text/x-vq-main", -1, &info), 5u);
  EXPECT_EQ(db.findScript("text/x-vq-main", 14, nullptr), 5u);
  EXPECT_EQ(tracer->Calls(), 0u);
  EXPECT_EQ(db.findScript("text/x-vq-mainXYZ", 14, &info), 0u);  // the given bytes only
  EXPECT_EQ(info.type, "detector");
  EXPECT_EQ(info.entryPoint, "detect");
  EXPECT_EQ(info.length, info.bytecode.size());
  // These 9 bytes are a prefix of the stored id. Ids have to match in full, so the answer is 10
  // with a trace.
  EXPECT_EQ(db.findScript("text/x-vq", 9, &info), 10u);
  EXPECT_EQ(tracer->Lines(), (std::vector<rzk::test::EngineTraceLine>{
                                 {800, "ScriptDB: script text/x-vq not found"}}));
}

TEST(ScriptDBLookupTest, Match) {
  SharedRecordingTracer tracer;
  ScriptDB db(tracer.shared);
  ASSERT_EQ(Load(db, Image({Script("a")})), 0u);
  // Starts with two entries, so the test can tell a list left alone from one that was emptied or
  // added to.
  tarnex::tcx::MatchResultList list(2);
  // A wrong mode, a length of 0 and a null text give 5 and leave the list as it was; so does the
  // unknown id below, with 10.
  EXPECT_EQ(db.match("a", 1, tarnex::tcx::TCX_MATCH_URL, &list), 5u);
  EXPECT_EQ(db.match("a", 0, tarnex::tcx::TCX_MATCH_SCRIPT, &list), 5u);
  EXPECT_EQ(db.match(nullptr, 1, tarnex::tcx::TCX_MATCH_SCRIPT, &list), 5u);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(db.match("b", 1, tarnex::tcx::TCX_MATCH_SCRIPT, &list), 10u);
  EXPECT_TRUE(tracer->Has("ScriptDB: script b not found"));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(db.match("a", 1, tarnex::tcx::TCX_MATCH_SCRIPT, &list), 0u);
  // A hit replaces the list: the two earlier entries are gone and one remains. Its data is the
  // bytecode, with category and weight 0.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front().data, db.lookup("a")->bytecode);
  EXPECT_EQ(list.front().category, 0);
  EXPECT_EQ(list.front().weight, 0);
}

// Opened as binary, since the images hold raw header bytes that newline translation could change.
// A file that cannot be opened gives an empty string, which the caller asserts against.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The Lua files of this folder, packed at build time.
TEST(ScriptDBPackedTest, PackedImagesLoad) {
  // Both paths come from the build. The two packings must give the same three ids, whatever way
  // the texts are spread over records.
  for (const char* path : {RZK_PACKED_SCRIPTS, RZK_PACKED_SCRIPTS_SPLIT}) {
    SCOPED_TRACE(path);
    const std::string image = ReadFile(path);
    ASSERT_FALSE(image.empty());
    ScriptDB db{ml::SharedTracer()};
    EXPECT_EQ(Load(db, image), 0u);
    EXPECT_EQ(Ids(db, {"text/x-cat-chunk-analyser", "text/x-cat-env-analyser", "text/x-vq-main"}),
              "text/x-cat-chunk-analyser,text/x-cat-env-analyser,text/x-vq-main");
  }
}

// Through the C interface: kind 2 makes a script database.
TEST(ScriptDBFactoryTest, DatabaseOfKindTwo) {
  SharedRecordingTracer tracer;
  tcx_engine* engine = nullptr;
  ASSERT_EQ(tcx_engine_create(tracer.shared, &engine), 0u);
  tcx_db* db = nullptr;
  ASSERT_EQ(tcx_db_create(engine, TCX_DB_SCRIPTS, &db), 0u);
  EXPECT_TRUE(tracer->Has("Factory creates scripts cat storage"));
  // The storage is used directly from here on, so a null one has to end the test.
  ASSERT_NE(db->storage, nullptr);
  EXPECT_EQ(db->storage->getType(), TCX_DB_SCRIPTS);
  const std::string image = Image({Script("a")});
  EXPECT_EQ(tcx_db_load(db, image.data(), image.size(), true), 0u);
  // The static cast does no check at run time; it relies on the type compared above.
  EXPECT_NE(static_cast<ScriptDB*>(db->storage)->lookup("a"), nullptr);
  // Goes in reverse order of creation, the database before the engine it was created with.
  EXPECT_EQ(tcx_db_destroy(db), 0u);
  EXPECT_EQ(tcx_engine_destroy(engine), 0u);
}

}  // namespace
