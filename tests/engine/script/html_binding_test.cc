// The scripts' HTML parser: filters, callbacks, normalization, stop and
// resume offsets, byte transparency and the failure rules.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/script/lua_fixture.h"

namespace rzk::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// recorder(kinds, stop) makes a callbacks table for the kinds named in the
// string kinds ("text", "script", "start", "end"); each callback appends to
// the global events and answers true when its kind is stop.
constexpr char kPrelude[] = R"lua(
events = {}
function recorder(kinds, stop)
  local cb = {}
  local function add(s) events[#events + 1] = s end
  if kinds:find("text") then
    cb.on_text = function(t) add("text:" .. t) return stop == "text" end
  end
  if kinds:find("script") then
    cb.on_script_text = function(t) add("script:" .. t) return stop == "script" end
  end
  if kinds:find("start") then
    cb.on_tag_start = function(tag, attrs)
      local keys = {}
      for k, v in pairs(attrs) do keys[#keys + 1] = k .. "=" .. v end
      table.sort(keys)
      add("start:" .. tag .. (#keys > 0 and ("{" .. table.concat(keys, ",") .. "}") or ""))
      return stop == "start"
    end
  end
  if kinds:find("end") then
    cb.on_tag_end = function(tag) add("end:" .. tag) return stop == "end" end
  end
  return cb
end
)lua";

// Fixture with a Lua state that already knows the prelude. Googletest builds a new fixture for
// each test, so globals such as events do not leak from one test to the next, though they do
// persist between Run calls within a test.
class HtmlBindingTest : public ::testing::Test {
 protected:
  // Run answers the error text, so an empty string means that the chunk ran without error.
  void SetUp() override { ASSERT_EQ(lua.Run(kPrelude), ""); }

  // Parses html once with a fresh parser; answers the error text ("" when
  // none) and leaves the result in the global result.
  std::string ParseOnce(const std::string& html, const std::string& kinds,
                        const std::string& filter, bool flush) {
    // The page goes in as a global rather than being pasted into the source, so quotes, NULs and
    // high bytes need no escaping. The kinds and the filter are pasted in, and therefore have to
    // be valid Lua.
    lua.SetString("html", html);
    // Clears events on each call, which lets one test parse many pages without earlier events
    // showing up in later checks.
    return lua.Run(
        "events = {}\nlocal p = tcx_engine.create_html_parser()\nresult = p:parse(html, "
        "recorder('" +
        kinds + "'), " + filter + ", " + (flush ? "true" : "false") + ")");
  }

  LuaFixture lua;
};

// One page with the events it should give, in order. The filter is Lua source: nil accepts all
// tags, a list names the accepted ones, and a keyed entry also restricts that tag's attributes.
struct ParseCase {
  const char* name;
  std::string html;
  const char* kinds;
  const char* filter;
  bool flush;
  std::vector<std::string> events;
};

// Elements close implicitly by looking at the innermost open one only. In "<p>a<div>" the div ends
// the p, but in "<p><span><div>" the span is innermost, so the p stays open. An explicit end tag
// closes what lies inside it first: "</div>" reports the end of span, then of div. Elements still
// open at the end of the page get no end event, even with flush.
TEST_F(HtmlBindingTest, EventsFollowFilterAndNormalization) {
  // Text is gathered until an accepted tag or a flush. Skipped block tags put a space between
  // words, "x<div>y</div>z" giving "x y z", but only where no blank is present already: the two
  // spaces in "x  y" both come from the page. Skipped inline tags add nothing, so "a<b>b</b>c" is
  // "abc". Script strings arrive one by one without the opening quote but with the closing one.
  const std::vector<ParseCase> cases = {
      {"p closed by div",
       "<p>a<div>b</div>",
       "start end",
       "{'p', 'div'}",
       false,
       {"start:p", "end:p", "start:div", "end:div"}},
      {"skipped block tags become spaces",
       "x<div>y</div>z",
       "text",
       "{'span'}",
       true,
       {"text:x y z"}},
      {"skipped inline tags join words", "a<b>b</b>c", "text", "{'span'}", true, {"text:abc"}},
      {"no space next to blanks", "x <div> y</div>", "text", "{'span'}", true, {"text:x  y"}},
      {"void element closed at once, end tag ignored",
       "<br></br>",
       "start end",
       "{'br'}",
       false,
       {"start:br", "end:br"}},
      {"a closed by a",
       "<a href=x><a href=y>",
       "start end",
       "{'a'}",
       false,
       {"start:a{href=x}", "end:a", "start:a{href=y}"}},
      {"end tag without open element", "</div>", "start end", "nil", false, {}},
      {"attribute filter and quotes",
       "<img SRC='x.png' Alt='y'>",
       "start end",
       "{img = {'src'}}",
       false,
       {"start:img{src=x.png}", "end:img"}},
      {"attribute filter by keys",
       "<img src=a alt=b id=c>",
       "start",
       "{img = {alt = true, id = 1}}",
       false,
       {"start:img{alt=b,id=c}"}},
      {"non-table value lets every attribute pass",
       "<img src=a alt=b>",
       "start",
       "{img = true}",
       false,
       {"start:img{alt=b,src=a}"}},
      {"later attribute of the same name wins",
       "<p id=1 ID=2>",
       "start",
       "nil",
       false,
       {"start:p{id=2}"}},
      {"upper-case filter matches nothing", "<div>x</div>", "start end", "{'DIV'}", false, {}},
      {"names lower-cased",
       "<DIV Class=K>t</DiV>",
       "start end",
       "nil",
       false,
       {"start:div{class=K}", "end:div"}},
      {"doctype and comments give no tags",
       "<!DOCTYPE html><!-- <p> -->t",
       "start end text",
       "nil",
       true,
       {"text:t"}},
      {"head closed by body",
       "<head><title>t</title><meta x=1><body>b",
       "start end text",
       "nil",
       true,
       {"start:head", "start:title", "text:t", "end:title", "start:meta{x=1}", "end:meta",
        "end:head", "start:body", "text:b"}},
      {"p closed by a block, not by an inline",
       "<p>1<span>2</span><ul>3",
       "start end text",
       "{'p', 'ul', 'span'}",
       true,
       {"start:p", "text:1", "start:span", "text:2", "end:span", "end:p", "start:ul", "text:3"}},
      {"only the innermost element's rule applies",
       "<p><span><div>",
       "start end",
       "nil",
       false,
       {"start:p", "start:span", "start:div"}},
      {"end tag closes inner elements",
       "<div><span><i>x</div>",
       "start end",
       "{'span', 'div'}",
       false,
       {"start:div", "start:span", "end:span", "end:div"}},
      {"text held back until an accepted tag",
       "a<i>b</i><p>c",
       "text start",
       "{'p'}",
       false,
       {"text:ab", "start:p"}},
      {"open elements never reported closed", "<div><p>x", "end", "nil", true, {}},
      {"script strings",
       "<script>var s = \"ab\" + 'c';</script>",
       "script start end",
       "nil",
       false,
       {"start:script", "script:ab\"", "script:c'", "end:script"}},
      {"numbers as filter names", "<h1>x</h1><p>", "start", "{1, h1 = {}}", false, {"start:h1"}},
      {"flush hands over tokenizer text", "tail", "text", "nil", true, {"text:tail"}},
      {"without flush text waits", "tail", "text", "nil", false, {}},
  };
  for (const ParseCase& c : cases) {
    // Names the row in a failure message, since the assertions are the same for all rows.
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ParseOnce(c.html, c.kinds, c.filter, c.flush), "");
    EXPECT_THAT(lua.GetStrings("events"), ElementsAreArray(c.events));
    // These recorders are made without a stop kind, so their callbacks never ask to stop and parse
    // has to consume the page to its end.
    EXPECT_EQ(lua.GetInteger("result"), static_cast<long long>(c.html.size()));
  }
}

TEST_F(HtmlBindingTest, BytesAboveAsciiComeBackUnchanged) {
  std::string high;
  // Counts with an int: an 8-bit unsigned counter could never exceed 0xFF, and the loop would not
  // end.
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(static_cast<char>(b));
  // Text, attribute values and script strings keep every byte; tag names
  // keep them too (only 'A'..'Z' are lower-cased).
  const std::string html =
      "<p title='" + high + "'>" + high + "</p><X" + high + ">t<script>s=\"" + high + "\"</script>";
  ASSERT_EQ(ParseOnce(html, "text start script", "nil", true), "");
  // The tag "X" plus the high bytes comes back with only its first letter changed. Lower-casing
  // that depended on the locale could alter some of the bytes above 0x7F.
  EXPECT_THAT(lua.GetStrings("events"),
              ElementsAre("start:p{title=" + high + "}", "text:" + high, "start:x" + high, "text:t",
                          "start:script", "script:" + high + "\""));
  // UTF-8 stays UTF-8.
  ASSERT_EQ(ParseOnce("<b>caf\xC3\xA9</b>", "text", "{'b'}", true), "");
  EXPECT_THAT(lua.GetStrings("events"), ElementsAre("text:caf\xC3\xA9"));
}

TEST_F(HtmlBindingTest, StopAndResumeOffsets) {
  // Each start tag asks to stop: parse returns the offset after its '>'.
  lua.SetString("html", "<p>a</p><p>b</p>");
  // The same parser is used for each round and the returned offset is fed back as the next start,
  // which is how a script continues after a stop.
  ASSERT_EQ(lua.Run(R"lua(
    events = {}
    local p = tcx_engine.create_html_parser()
    local cb = recorder("start text", "start")
    offsets = {}
    local at = 0
    repeat
      at = p:parse(html, cb, {"p"}, true, at)
      offsets[#offsets + 1] = tostring(at)
    until at >= #html
  )lua"),
            "");
  // The first "<p>" ends at 3. From there "a</p><p>" is 8 bytes, which gives 11, and the remaining
  // "b</p>" holds no start tag, so the last round runs to the length, 16.
  EXPECT_THAT(lua.GetStrings("offsets"), ElementsAre("3", "11", "16"));
  EXPECT_THAT(lua.GetStrings("events"), ElementsAre("start:p", "text:a", "start:p", "text:b"));
}

TEST_F(HtmlBindingTest, StopOnLastByteStillSkipsFlush) {
  // The stop request comes with the last byte: the result is the length and
  // the flush does not run.
  ASSERT_EQ(ParseOnce("x<p>", "text start", "nil", true), "");
  // No stop kind is given in this run. The "x" was held back and comes out just before the
  // accepted tag, so the order of events follows the page.
  EXPECT_THAT(lua.GetStrings("events"), ElementsAre("text:x", "start:p"));
  lua.SetString("html", "x<p>y");
  ASSERT_EQ(lua.Run(R"lua(
    events = {}
    local p = tcx_engine.create_html_parser()
    result = p:parse(html, recorder("text start", "start"), nil, true)
  )lua"),
            "");
  // Offset 4 of 5 bytes, just after the '>'. The "y" is left unread, and although flush is true no
  // further text event comes.
  EXPECT_EQ(lua.GetInteger("result"), 4);
  EXPECT_THAT(lua.GetStrings("events"), ElementsAre("text:x", "start:p"));
}

TEST_F(HtmlBindingTest, StartOffsets) {
  lua.SetString("html", "ab<p>cd");
  // A new parser for each start value, so that no pending text or open tag from one run affects
  // the next.
  ASSERT_EQ(lua.Run(R"lua(
    results = {}
    local function run(start, flush)
      events = {}
      local p = tcx_engine.create_html_parser()
      local r = p:parse(html, recorder("text start"), nil, flush, start)
      results[#results + 1] = tostring(r) .. ":" .. table.concat(events, "|")
    end
    run(nil, true)
    run(false, true)
    run(2, true)
    run(7, true)
    run(100, false)
    run(-1, true)
    run(3.0, true)
  )lua"),
            "");
  // nil and false both mean the beginning. Starting at 2 skips "ab". The starts 7, 100 and -1 read
  // nothing and return the length, 7. The float 3.0 is accepted as the integer 3, which lies just
  // behind the '<', so "p>cd" is read as plain text.
  EXPECT_THAT(lua.GetStrings("results"),
              ElementsAre("7:text:ab|start:p|text:cd", "7:text:ab|start:p|text:cd",
                          "7:start:p|text:cd", "7:", "7:", "7:", "7:text:p>cd"));
  // A start beyond the end with flush still hands over the pending text.
  ASSERT_EQ(lua.Run(R"lua(
    events = {}
    local p = tcx_engine.create_html_parser()
    p:parse("pending", recorder("text"), nil, false)
    result = p:parse("xy", recorder("text"), nil, true, 50)
  )lua"),
            "");
  // The result is the length of the text given, 2, and not the start of 50 that was passed in.
  EXPECT_EQ(lua.GetInteger("result"), 2);
  EXPECT_THAT(lua.GetStrings("events"), ElementsAre("text:pending"));
}

TEST_F(HtmlBindingTest, StateCarriesAcrossCalls) {
  // The page is cut inside both the start tag and the end tag of the div. Only the last call
  // flushes, so "three" would otherwise stay pending, while "one" and "two" come out because an
  // accepted tag follows them.
  ASSERT_EQ(lua.Run(R"lua(
    events = {}
    local p = tcx_engine.create_html_parser()
    local cb = recorder("text start end")
    p:parse("one<di", cb, {"div"}, false)
    p:parse("v id=7>two</d", cb, {"div"}, false)
    p:parse("iv>three", cb, {"div"}, true)
  )lua"),
            "");
  EXPECT_THAT(lua.GetStrings("events"),
              ElementsAre("text:one", "start:div{id=7}", "text:two", "end:div", "text:three"));
}

TEST_F(HtmlBindingTest, FailuresRaiseParseFailedAfterTrace) {
  struct FailureCase {
    const char* code;
    const char* trace;  // the cause after "[LUA LOG]: html_parser:parse failed: "
  };
  // The first row names div twice, once in the list part and once as a key, which counts as a
  // repeat. The last row calls parse on the parser that is running the callback.
  const FailureCase cases[] = {
      {"p:parse('<div>', {}, {'div', div = {'id'}})", "tag filter repeat: div"},
      {"p:parse('x', {on_text = 5})", "invalid type [number] of callback [on_text]"},
      {"p:parse('x', {on_tag_end = 'f'})", "invalid type [string] of callback [on_tag_end]"},
      {"p:parse('x', {}, {[true] = 1})", "tag filter: tag/attr is not a string"},
      {"p:parse('x', {}, {{}})", "tag filter: tag/attr is not a string"},
      {"p:parse('<p>', {on_tag_start = function() error('boom', 0) end})", "boom"},
      {"p:parse('<p>', {on_tag_start = function() p:parse('x', {}) end})",
       "nested parse of the same parser"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.code);
    // Emptied for each row, so that a trace left by an earlier row cannot satisfy the check.
    lua.tracer->Clear();
    // pcall keeps the error value and the assert makes sure that the call did fail. Raising it
    // again at level 0 adds no position, so Run returns the message as parse raised it.
    const std::string error = lua.Run(std::string("local p = tcx_engine.create_html_parser()\n") +
                                      "local ok, e = pcall(function() " + c.code + " end)\n" +
                                      "assert(not ok)\nerror(e, 0)");
    // The script sees only this general message; the cause goes to the trace.
    EXPECT_THAT(error, HasSubstr("html_parser:parse failed"));
    EXPECT_TRUE(lua.tracer->Has(std::string("[LUA LOG]: html_parser:parse failed: ") + c.trace))
        << ::testing::PrintToString(lua.tracer->Texts());
  }
}

// Wrong argument types are reported differently from failures during a parse: the message is Lua's
// own "bad argument" and nothing is traced.
TEST_F(HtmlBindingTest, ArgumentErrorsAreStandardLuaErrors) {
  const char* cases[] = {
      "p.parse({}, 'x', {})",              // self not a parser
      "p:parse({}, {})",                   // text not a string
      "p:parse('x', nil)",                 // callbacks not a table
      "p:parse('x', {}, 'f')",             // filter not a table
      "p:parse('x', {}, nil, true, 'a')",  // start not an integer
      "p:parse('x', {}, {img = {{}}})",    // attribute name not a string
  };
  for (const char* code : cases) {
    SCOPED_TRACE(code);
    lua.tracer->Clear();
    const std::string error =
        lua.Run(std::string("local p = tcx_engine.create_html_parser()\n") + code);
    EXPECT_THAT(error, HasSubstr("bad argument"));
    // Meaningful only because the tracer was cleared at the start of the row.
    EXPECT_THAT(lua.tracer->Texts(), IsEmpty());
  }
  // The parser still works after such errors.
  EXPECT_EQ(lua.Run("events = {}\nlocal p = tcx_engine.create_html_parser()\n"
                    "pcall(p.parse, p, 'x', nil)\np:parse('<b>', recorder('start'))"),
            "");
  EXPECT_THAT(lua.GetStrings("events"), ElementsAre("start:b"));
}

// The tokenizer keeps the step that failed undone: the tag whose callback
// raised is still being read, so the next bytes extend its name.
TEST_F(HtmlBindingTest, EventsBeforeAnErrorStayDeliveredAndParserGoesOn) {
  // The first callback table raises on "b", and the second call uses a different one that only
  // records. Both calls go to the same parser, so whatever state the error left behind shows in
  // the second result.
  ASSERT_EQ(lua.Run(R"lua(
    events = {}
    local p = tcx_engine.create_html_parser()
    local cb = recorder("start")
    local fail = {on_tag_start = function(tag)
      events[#events + 1] = "seen:" .. tag
      if tag == "b" then error("stop here") end
    end}
    local ok = pcall(p.parse, p, "<a><b><c>", fail)
    assert(not ok)
    p:parse("<d>", cb)
  )lua"),
            "");
  // "a" and "b" were seen before the error, while "c" never was: the rest of that text is gone.
  // The unfinished name "b" then takes in "<d", and the '>' of the second call completes it.
  EXPECT_THAT(lua.GetStrings("events"), ElementsAre("seen:a", "seen:b", "start:b<d"));
}

TEST_F(HtmlBindingTest, CollectedParserRefusesParseAndGcIsIdempotent) {
  lua.tracer->Clear();
  // Scripts can reach the metatable and call __gc by hand, as often as they like. The parser
  // object itself stays alive as long as p refers to it, so a later parse must detect that its
  // contents are gone.
  ASSERT_EQ(lua.Run(R"lua(
    local p = tcx_engine.create_html_parser()
    local mt = getmetatable(p)
    assert(mt == p.__index and mt.parse == p.parse)
    mt.__gc(p)
    mt.__gc(p)
    local ok, e = pcall(p.parse, p, "<p>", {})
    assert(not ok)
    failure = e
  )lua"),
            "");
  // The call fails with an ordinary Lua error that a script can catch, and the reason is found in
  // the trace only.
  EXPECT_THAT(lua.GetString("failure"), HasSubstr("html_parser:parse failed"));
  EXPECT_TRUE(lua.tracer->Has("[LUA LOG]: html_parser:parse failed: the parser was collected"));
  // The real collection after the explicit ones frees nothing twice.
  lua_gc(lua.state, LUA_GCCOLLECT);
}

// A script may remove __gc from the table it sees as the metatable; the
// parsers it makes afterwards (and before) are still freed (the sanitizer
// build checks for leaks).
TEST_F(HtmlBindingTest, PartsAreFreedWhenScriptsRemoveGc) {
  // 3000 open elements and 2500 bytes of unflushed text give each parser plenty to free, so a leak
  // is easy to notice. One parser is made before __gc is removed and 20 after, covering both
  // orders. Collection runs twice because Lua frees an object with a finaliser only in a cycle
  // after the one that finalised it.
  ASSERT_EQ(lua.Run(R"lua(
    local deep = ("<div>"):rep(3000) .. ("text "):rep(500)
    local before = tcx_engine.create_html_parser()
    before:parse(deep, {})
    local mt = getmetatable(before)
    mt.__gc = nil
    before = nil
    for i = 1, 20 do
      local p = tcx_engine.create_html_parser()
      p:parse(deep, {}, {"span"})
    end
    collectgarbage()
    collectgarbage()
  )lua"),
            "");
}

// Finalisers run with the instruction hook off: a function that a script
// stores as __gc of the parser type is never called by the collector, so it
// can neither loop nor resurrect a parser.
TEST_F(HtmlBindingTest, ScriptsCannotInstallAFinaliser) {
  // The instruction limit is in force, yet it would not end a loop inside a finaliser. If the
  // collector did call the looping one, this test would hang instead of failing.
  tarnex::tcx::setLuaLimits(lua.state, 200000, tarnex::tcx::kLuaMemoryCap);
  const struct {
    const char* name;
    const char* gc;
  } kCases[] = {
      {"looping", "function() while true do end end"},
      {"resurrecting", "function(p) saved = p end"},
      {"raising", "function() error('from __gc') end"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // For the resurrecting row, saved would hold the parser if the stored function had run. The
    // new parser at the end shows that the type remains usable with the foreign __gc in place;
    // "<p>b</p>" is 8 bytes long, hence the 8.
    EXPECT_EQ(lua.Run(std::string(R"lua(
      saved = nil
      local p = tcx_engine.create_html_parser()
      local mt = getmetatable(p)
      assert(mt == p.__index and mt.parse == p.parse)
      mt.__gc = )lua") + row.gc + R"lua(
      p:parse("<p>a</p>", {})
      p = nil
      collectgarbage()
      collectgarbage()
      assert(saved == nil)
      local q = tcx_engine.create_html_parser()
      assert(q:parse("<p>b</p>", {}, nil, true) == 8)
    )lua"),
              "");
  }
}

TEST_F(HtmlBindingTest, GcDuringParseTakesEffectWhenParseReturns) {
  // The callback collects the parser while its own parse is still on the stack. Freeing it on the
  // spot would pull the state away from the running tokenizer, so the collection has to wait.
  ASSERT_EQ(lua.Run(R"lua(
    events = {}
    local p = tcx_engine.create_html_parser()
    local cb = recorder("start")
    local inner = cb.on_tag_start
    cb.on_tag_start = function(tag, a)
      getmetatable(p).__gc(p)
      return inner(tag, a)
    end
    result = p:parse("<a><b>", cb)
    second = select(2, pcall(p.parse, p, "<c>", cb))
  )lua"),
            "");
  // Both tags, 6 bytes, are read to the end although __gc was called during the first one.
  EXPECT_EQ(lua.GetInteger("result"), 6);
  EXPECT_THAT(lua.GetStrings("events"), ElementsAre("start:a", "start:b"));
  // Once the first parse has returned, the parser counts as collected and refuses the next text.
  EXPECT_THAT(lua.GetString("second"), HasSubstr("html_parser:parse failed"));
}

// Reading the callbacks table may run script code: a nested parse or a
// collection from there is handled as from a callback.
TEST_F(HtmlBindingTest, CallbacksTableMetamethodsSeeARunningParse) {
  // The first table starts a nested parse when on_text is looked up, so the call fails before a
  // callback has run. The parser must survive that, because the second table uses it again:
  // looking up on_tag_start collects it, and the function returned from that lookup is still
  // called for "<u>".
  ASSERT_EQ(lua.Run(R"lua(
    events = {}
    local p = tcx_engine.create_html_parser()
    local nested = setmetatable({}, {__index = function(t, k)
      if k == "on_text" then p:parse("<i>", {}) end
    end})
    nestedOk, nestedError = pcall(p.parse, p, "<b>", nested)
    local collecting = setmetatable({}, {__index = function(t, k)
      if k == "on_tag_start" then
        getmetatable(p).__gc(p)
        return function(tag) events[#events + 1] = tag end
      end
    end})
    result = p:parse("<u>", collecting)
    afterOk = pcall(p.parse, p, "<s>", {})
  )lua"),
            "");
  EXPECT_THAT(lua.GetString("nestedError"), HasSubstr("html_parser:parse failed"));
  EXPECT_TRUE(
      lua.tracer->Has("[LUA LOG]: html_parser:parse failed: nested parse of the same parser"));
  // The 3 bytes of "<u>" are read in full, since the collection takes effect only when this parse
  // returns.
  EXPECT_EQ(lua.GetInteger("result"), 3);
  EXPECT_THAT(lua.GetStrings("events"), ElementsAre("u"));
  // Checked inside Lua, where a false result can be told apart from a nil.
  EXPECT_EQ(lua.Run("assert(afterOk == false)"), "");
}

TEST_F(HtmlBindingTest, ParsersOfOneStateAreIndependent) {
  // Only a nested parse of the same parser is refused, so a callback may drive a second one. The
  // 50 parsers dropped straight after use give the collector something to free without disturbing
  // the events.
  ASSERT_EQ(lua.Run(R"lua(
    events = {}
    local outer = tcx_engine.create_html_parser()
    local inner = tcx_engine.create_html_parser()
    outer:parse("<a>", {on_tag_start = function(tag)
      events[#events + 1] = "outer:" .. tag
      inner:parse("<b>", recorder("start"))
    end})
    for i = 1, 50 do tcx_engine.create_html_parser():parse("<p>x", {}) end
    collectgarbage()
  )lua"),
            "");
  EXPECT_THAT(lua.GetStrings("events"), ElementsAre("outer:a", "start:b"));
}

TEST_F(HtmlBindingTest, CallbacksShareTheInstructionBudget) {
  // Limits the state to 200000 instructions, so the endless loop in the callback is cut off.
  tarnex::tcx::setLuaLimits(lua.state, 200000, tarnex::tcx::kLuaMemoryCap);
  const std::string error = lua.Run(R"lua(
    local p = tcx_engine.create_html_parser()
    p:parse("<p>", {on_tag_start = function() while true do end end})
  )lua");
  // Running out of budget inside a callback surfaces like other callback errors: the general
  // message for the script and the budget text in the trace.
  EXPECT_THAT(error, HasSubstr("html_parser:parse failed"));
  EXPECT_TRUE(lua.tracer->Has(std::string("[LUA LOG]: html_parser:parse failed: ") +
                              tarnex::tcx::kLuaBudgetError))
      << ::testing::PrintToString(lua.tracer->Texts());
}


}  // namespace
}  // namespace rzk::test
