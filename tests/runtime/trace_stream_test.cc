/*
 * Checks how a trace stream formats values and manages its buffer, with a recording tracer in
 * place of a real one. A statement opens a record, writes through a stream over it and flushes;
 * the tracer then holds the finished line and the sizes of the grows it was asked for. Most tests
 * go through the fixture's Format, which returns the text of one such statement. After each test
 * the fixture checks that buffers and references have come back to the tracer, including after
 * refused grows.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "runtime/result/result_text.h"
#include "runtime/trace/trace_stream.h"
#include "tests/support/host/recording_tracer.h"

namespace {

using rzk::test::RecordingTracer;

// One statement at `level`; `write` fills the stream. Answers whether the
// record was opened.
template <class Write>
bool Trace(RecordingTracer& tracer, std::uint32_t level, Write write) {
  // The record is declared before the stream that points at it, so it also outlives the stream.
  oru::TraceRecord record;
  // A null answer ends the statement before `write` runs, so a refused level costs no formatting.
  if (oru::OpenTraceRecord(&record, &tracer, level) == nullptr) return false;
  oru::TraceStream stream(&record);
  write(stream);
  // Flushing after `write` returns lets the callbacks look at the length and capacity of the line
  // while it is still being built.
  stream.Flush();
  return true;
}

// Owns the tracer that the statements write to; its counters are the evidence for leaks.
class TraceStreamTest : public ::testing::Test {
 protected:
  // The text of one statement at level 700.
  template <class Write>
  std::string Format(Write write) {
    // Format may run many times in one test, and the check for exactly one line below holds only
    // if earlier lines are gone.
    tracer_.Clear();
    EXPECT_TRUE(Trace(tracer_, 700, write));
    const auto lines = tracer_.Lines();
    EXPECT_EQ(lines.size(), 1u);
    // EXPECT_EQ does not stop the function, and back() on an empty vector is undefined, so a
    // missing line is answered with an empty string.
    return lines.empty() ? std::string() : lines.back().text;
  }

  void TearDown() override {
    // No buffer may stay out after a statement, whether it was flushed, refused at opening or lost
    // its text to a refused grow.
    EXPECT_EQ(tracer_.OutstandingBuffers(), 0u);
    // The one reference left is the fixture's own; a higher count means a record kept the tracer.
    EXPECT_EQ(tracer_.RefCount(), 1u);
  }

  RecordingTracer tracer_;
};

TEST_F(TraceStreamTest, RefusedLevelOpensNothing) {
  tracer_.RefuseLevel(800);
  bool formatted = false;
  EXPECT_FALSE(Trace(tracer_, 800, [&](oru::TraceStream&) { formatted = true; }));
  // The flag proves that the callback was skipped, which an empty list of lines alone would not
  // show.
  EXPECT_FALSE(formatted);
  EXPECT_TRUE(tracer_.Lines().empty());

  oru::TraceRecord record;
  // A null tracer counts as a refusal, so callers need no check of their own.
  EXPECT_EQ(oru::OpenTraceRecord(&record, nullptr, 300), nullptr);
}

TEST_F(TraceStreamTest, LineKeepsItsLevel) {
  EXPECT_TRUE(
      Trace(tracer_, 300, [](oru::TraceStream& s) { s.WriteString("failed: ").WriteString("x"); }));
  const auto lines = tracer_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 300u);
  EXPECT_EQ(lines[0].text, "failed: x");
}

TEST_F(TraceStreamTest, LongLineGrowsOnceAtLevel1000AndKeepsItsText) {
  std::string expected;
  const std::string text = Format([&](oru::TraceStream& s) {
    for (int i = 0; i < 6; ++i) {
      // Each piece has its own letter, so a piece lost or misplaced when the buffer moves would
      // change the text.
      const std::string piece(100, static_cast<char>('a' + i));
      s.WriteString(piece.c_str());
      expected += piece;
    }
    // Five pieces make 500 characters and fit into 512. The sixth needs 600, so the capacity
    // doubles to 1024.
    EXPECT_EQ(s.capacity(), 1024u);
  });
  EXPECT_EQ(text.size(), 600u);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(tracer_.GrowSizes(), std::vector<std::uint64_t>{1024});
}

TEST_F(TraceStreamTest, GrowAsksForTheNeededSizeWhenDoublingIsShort) {
  const std::string big(2000, 'z');
  EXPECT_EQ(Format([&](oru::TraceStream& s) { s.WriteString(big.c_str()); }), big);
  // Doubling 512 gives only 1024, less than the 2000 needed, so the grow asks for exactly 2000.
  EXPECT_EQ(tracer_.GrowSizes(), std::vector<std::uint64_t>{2000});
}

TEST_F(TraceStreamTest, RefusedGrowDropsTheTextAndLaterPiecesAskAgain) {
  for (auto mode :
       {RecordingTracer::RefusedGrow::kKeepBuffer, RecordingTracer::RefusedGrow::kDropBuffer}) {
    // The refusal is planned for the first grow of the statement. The two modes differ in what the
    // tracer does with the old buffer, and the stream must behave the same in both.
    tracer_.RefuseNthGrow(1, mode);
    const std::string head(500, 'h');
    const std::string lost(100, 'l');
    const std::string text = Format([&](oru::TraceStream& s) {
      s.WriteString(head.c_str());
      s.WriteString(lost.c_str());  // needs a grow, which is refused
      // The refused grow costs the head as well: 500 characters were already written, yet length
      // and capacity both drop to 0.
      EXPECT_EQ(s.length(), 0u);
      EXPECT_EQ(s.capacity(), 0u);
      s.WriteString("tail");  // a new grow of this piece's size alone
    });
    EXPECT_EQ(text, "tail");
    // 500 + 100 exceeds 512, so 1024 is asked first. With the capacity at 0, doubling gives 0 and
    // "tail" asks for its own 4.
    EXPECT_EQ(tracer_.GrowSizes(), (std::vector<std::uint64_t>{1024, 4}));
  }
}

TEST_F(TraceStreamTest, EveryGrowRefusedStillFlushesTheRecord) {
  tracer_.RefuseAllGrows(true);
  const std::string big(600, 'b');
  // Format still expects one line from this statement, so the flush must deliver an empty record
  // when no text survived.
  EXPECT_EQ(Format([&](oru::TraceStream& s) {
              s.WriteString(big.c_str());
              s.WriteString("more");
            }),
            "");
  // The second request shows that a refusal is not remembered: "more" asks again, with its own
  // size.
  EXPECT_EQ(tracer_.GrowSizes(), (std::vector<std::uint64_t>{1024, 4}));
}

TEST_F(TraceStreamTest, PieceWhoseSizeWouldWrapIsSkipped) {
  EXPECT_EQ(Format([](oru::TraceStream& s) {
              s.WriteString("ab");
              // With 2 characters written, 2 + (2^64 - 1) wraps to 1, which would look as if it
              // fitted. Reserve has to answer null before asking the tracer, and leave "ab" in
              // place so that "c" follows it.
              EXPECT_EQ(s.Reserve(std::numeric_limits<std::uint64_t>::max()), nullptr);
              s.WriteString("c");
            }),
            "abc");
  EXPECT_TRUE(tracer_.GrowSizes().empty());
}

TEST_F(TraceStreamTest, NullStringIsWrittenAsNull) {
  EXPECT_EQ(Format([](oru::TraceStream& s) { s.WriteString(nullptr).WriteString("!"); }),
            "(null)!");
}

// Stands for a lookup that has no text to give; WriteResult then leaves out the parentheses.
oru::ResultTextView EmptyText(oru::result_t) { return {"", 0}; }

TEST_F(TraceStreamTest, WriteResult) {
  // The second member of the format is the lookup function. It may be null, and then the number
  // stands alone. The number itself takes eight hex digits, with leading zeros.
  struct Case {
    oru::ResultFormat format;
    const char* text;
  } cases[] = {
      {{0, oru::GetResultText}, "0x00000000 (No error)"},
      {{0, EmptyText}, "0x00000000"},
      {{0x2a, nullptr}, "0x0000002a"},
      {{0x80000046, oru::GetResultText}, "0x80000046 (Invalid argument)"},
      {{0x8006000b, oru::GetResultText}, "0x8006000b (Unknown result code)"},
      {{0xffffffff, nullptr}, "0xffffffff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format([&](oru::TraceStream& s) { s.WriteResult(c.format); }), c.text);
  }
}

TEST_F(TraceStreamTest, CheckHeaderLines) {
  // The members appear in the header in this order: name, line, expression in parentheses, then
  // the condition in parentheses of its own.
  const oru::CheckLocation condition = {"logic_redirector_impl", 25, "instance", "bool"};
  EXPECT_EQ(Format([&](oru::TraceStream& s) {
              s.WriteCheckHeader(condition).WriteString("result = false");
            }),
            "logic_redirector_impl:25(instance),(bool) failed: result = false");

  const oru::CheckLocation call = {"updatable_web_content_categorizer", 199, "f()",
                                   "ORU_SUCCEEDED(_result)"};
  EXPECT_EQ(Format([&](oru::TraceStream& s) {
              s.WriteCheckHeader(call)
                  .WriteString("result = ")
                  .WriteResult({0x80000001, oru::GetResultText});
            }),
            "updatable_web_content_categorizer:199(f()),(ORU_SUCCEEDED(_result)) "
            "failed: result = 0x80000001 (Interface not supported)");
}

TEST_F(TraceStreamTest, Integers) {
  constexpr auto kHexBase = oru::TraceStream::kHex | oru::TraceStream::kShowBase;
  // The writers are plain function pointers, so their lambdas must not capture anything.
  struct Case {
    std::uint32_t flags;
    std::string expected;
    void (*write)(oru::TraceStream&);
  } cases[] = {
      {0, "-5", [](oru::TraceStream& s) { s.WriteInteger(-5); }},
      {0, "4294967295", [](oru::TraceStream& s) { s.WriteInteger(4294967295u); }},
      {0, "0", [](oru::TraceStream& s) { s.WriteInteger(0); }},
      {0, "-2147483648",
       [](oru::TraceStream& s) { s.WriteInteger(std::numeric_limits<int>::min()); }},
      {0, "-9223372036854775808",
       [](oru::TraceStream& s) { s.WriteInteger(std::numeric_limits<long long>::min()); }},
      {0, "18446744073709551615", [](oru::TraceStream& s) { s.WriteInteger(~0ull); }},
      {kHexBase, "0xff", [](oru::TraceStream& s) { s.WriteInteger(255); }},
      {oru::TraceStream::kHex, "ff", [](oru::TraceStream& s) { s.WriteInteger(255); }},
      // Bases 8 and 16 show the value as unsigned of its width.
      {oru::TraceStream::kHex, "ffffffff", [](oru::TraceStream& s) { s.WriteInteger(-1); }},
      {oru::TraceStream::kHex, "ffffffffffffffff",
       [](oru::TraceStream& s) { s.WriteInteger(-1ll); }},
      {oru::TraceStream::kOct | oru::TraceStream::kShowBase, "010",
       [](oru::TraceStream& s) { s.WriteInteger(8); }},
      {oru::TraceStream::kOct, "17", [](oru::TraceStream& s) { s.WriteInteger(15u); }},
      // Two bases at once is no base of its own: decimal.
      {oru::TraceStream::kHex | oru::TraceStream::kOct, "-16",
       [](oru::TraceStream& s) { s.WriteInteger(-16); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format([&](oru::TraceStream& s) {
                // Zero in the table means "leave the stream's own flags", not "clear them", so
                // these rows test the default format.
                if (c.flags != 0) s.set_flags(c.flags);
                c.write(s);
              }),
              c.expected);
  }
}

TEST_F(TraceStreamTest, Pointers) {
  // Null is written as a number with its base prefix, not as "(null)" like a null string.
  EXPECT_EQ(Format([](oru::TraceStream& s) { s.WritePointer(nullptr); }), "0x0");
  EXPECT_EQ(Format([](oru::TraceStream& s) {
              s.WritePointer(reinterpret_cast<const void*>(std::uintptr_t{0x1234ab}));
            }),
            "0x1234ab");
}

TEST_F(TraceStreamTest, Padding) {
  // Padding goes to the left by default: 10 - 3 gives seven fill characters before "abc".
  EXPECT_EQ(Format([](oru::TraceStream& s) {
              s.set_width(10);
              s.set_fill('*');
              s.WriteString("abc");
              s.WriteString("|");  // the width applied to one field only
            }),
            "*******abc|");
  EXPECT_EQ(Format([](oru::TraceStream& s) {
              s.set_width(10);
              s.set_fill('*');
              s.set_flags(s.flags() | oru::TraceStream::kLeft);
              s.WriteString("abc");
            }),
            "abc*******");
  // The internal flag puts the fill between prefix and body, and both count towards the width: 8 -
  // 2 - 2 leaves four dots.
  EXPECT_EQ(Format([](oru::TraceStream& s) {
              s.set_width(8);
              s.set_fill('.');
              s.set_flags(s.flags() | oru::TraceStream::kInternal);
              s.WritePadded("0x", 2, "ff", 2);
            }),
            "0x....ff");
  // The width is a minimum, so a longer text is neither cut nor padded.
  EXPECT_EQ(Format([](oru::TraceStream& s) {
              s.set_width(2);
              s.WriteString("longer");
            }),
            "longer");
  // The sign belongs to the field: "-7" takes two of the four places, and the default fill is a
  // space.
  EXPECT_EQ(Format([](oru::TraceStream& s) {
              s.set_width(4);
              s.WriteInteger(-7);
            }),
            "  -7");
}

TEST_F(TraceStreamTest, WideTextAsUtf8) {
  struct Case {
    std::u16string text;
    std::string expected;
  } cases[] = {
      {u"plain", "plain"},
      {u"\u00e9", "\xc3\xa9"},
      {u"\u20ac", "\xe2\x82\xac"},
      {u"\xd83d\xde00", "\xf0\x9f\x98\x80"},           // pair: 4 bytes
      {std::u16string(1, u'\xd800'), "\xed\xa0\x80"},  // lone high: 3 bytes
      {std::u16string(1, u'\xdc00'), "\xed\xb0\x80"},  // lone low: 3 bytes
      {u"\xd800"
       u"a",
       "\xed\xa0\x80"
       "a"},                                                 // high then no low
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},  // counted, not cut
  };
  // The narrow prefix is null with length 0 here, so only the wide text reaches the line.
  for (const Case& c : cases) {
    EXPECT_EQ(
        Format([&](oru::TraceStream& s) { s.WriteWide(nullptr, 0, c.text.data(), c.text.size()); }),
        c.expected);
  }
  // The field's size for padding counts 16-bit units, not bytes.
  const std::u16string pair = u"a\xd83d\xde00";
  // One prefix character and three units make 4, so two spaces are added. Counting bytes would
  // give 1 + 1 + 4 = 6 and no padding.
  EXPECT_EQ(Format([&](oru::TraceStream& s) {
              s.set_width(6);
              s.WriteWide("<", 1, pair.data(), pair.size());
            }),
            "  <a\xf0\x9f\x98\x80");
}

TEST_F(TraceStreamTest, FillAndRepeatedCharacters) {
  const char* saved = std::setlocale(LC_ALL, nullptr);
  // The name has to be copied before the next setlocale call, which may overwrite the string it
  // points to.
  const std::string restore = saved != nullptr ? saved : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  std::uint64_t answered[3] = {};
  EXPECT_EQ(Format([&](oru::TraceStream& s) {
              s.set_fill('-');
              s.WriteFill(3);
              // The answer is the number of characters written. A null character counts like the
              // others, while one the locale cannot express in a byte writes nothing and answers
              // 0.
              answered[0] = s.WriteRepeated(2, L'x');
              answered[1] = s.WriteRepeated(2, L'\0');
              answered[2] = s.WriteRepeated(2, L'\x4e2d');  // no one-byte form
            }),
            std::string("---xx\0\0", 7));
  EXPECT_EQ(answered[0], 2u);
  EXPECT_EQ(answered[1], 2u);
  EXPECT_EQ(answered[2], 0u);
  std::setlocale(LC_ALL, restore.c_str());
}

// A stream over a record that was never opened drops what is written.
TEST_F(TraceStreamTest, UnopenedRecordWritesNothing) {
  oru::TraceRecord record = {nullptr, nullptr};
  oru::TraceStream stream(&record);
  stream.WriteString("ignored").WriteInteger(5);
  EXPECT_EQ(stream.length(), 0u);
  stream.Flush();
  EXPECT_TRUE(tracer_.Lines().empty());
}

TEST_F(TraceStreamTest, ConcurrentStatementsKeepTheirLines) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The threads share the tracer only; each statement has its own record and stream.
    threads.emplace_back([this, t] {
      const std::string pad(300, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) {
        Trace(tracer_, 800, [&](oru::TraceStream& s) {
          s.WriteInteger(t).WriteString(":").WriteString(pad.c_str());
          s.WriteString(pad.c_str());  // grows past 512
        });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto lines = tracer_.Lines();
  // Trace's answer is ignored in the threads, so a statement that failed to open shows up as a
  // missing line here.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  for (const auto& line : lines) {
    ASSERT_GE(line.text.size(), 2u);
    // Lines of different threads arrive in no fixed order, so the leading digit tells which letter
    // to expect. One digit is enough for eight threads.
    const int t = line.text[0] - '0';
    EXPECT_EQ(line.text, std::to_string(t) + ":" + std::string(600, static_cast<char>('a' + t)));
  }
}

}  // namespace
