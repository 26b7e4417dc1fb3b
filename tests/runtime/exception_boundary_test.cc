/*
 * Throws exceptions of many kinds and checks what a host would see of each: one result code and
 * one traced line. Every throw but the check made with no exception in flight goes through a
 * helper that catches everything and converts inside the handler, where the current exception can
 * still be read. The result comes from the outermost exception, while the line also gathers the
 * text of those nested in it. The recording tracer stands for the host and can refuse a level or a
 * buffer's growth, which must not change the result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "runtime/boundary/manage_current_exception.h"
#include "runtime/exception/check_failed_exception.h"
#include "runtime/exception/exception.h"
#include "runtime/exception/get_interface_exception.h"
#include "runtime/exception/result_code_exception.h"
#include "runtime/result/result_codes.h"
#include "tests/support/host/recording_tracer.h"

namespace oru {
namespace {

using rzk::test::RecordingTracer;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Throws inside a catch-all handler and converts there, as a host-facing
// operation does.
result_t Convert(const std::function<void()>& thrower, ITracer* tracer,
                 const char* prefix = nullptr) {
  // The conversion takes no exception argument, so it has to run inside the handler: once the
  // handler is left there is no current exception to examine.
  try {
    thrower();
  } catch (...) {
    return ManageCurrentException(tracer, prefix);
  }
  // Reached only when the thrower returned normally. The failure is recorded here because the 0
  // returned next could otherwise be taken for a real result.
  ADD_FAILURE() << "nothing thrown";
  return 0;
}

// One row of the table: what to throw, the code the host must get and the line the tracer must
// receive.
struct BoundaryCase {
  const char* name;
  std::function<void()> thrower;
  result_t result;
  std::string line;  // exact text, or the start of it when `prefix_only`
  bool prefix_only = false;
};

// Framework exceptions that carry a result keep it, standard ones map by type, and anything else
// is unknown. A result that is not an error, such as kResultFalse, cannot be returned for a
// failure: the host gets kErrorExceptionWithSuccess, while the line still shows 0x00000001. Rows
// whose text goes on into a call stack compare only its start, since the addresses differ from run
// to run.
std::vector<BoundaryCase> Cases() {
  return {
      {"result code",
       [] { throw ResultCodeException("lock_traits", 59, "Expression failed", kErrorLocked); },
       kErrorLocked, "0x8000004f (Locked). At lock_traits(59) "},
      {"checked result",
       [] {
         throw CheckResultFailedException("svc.cc", 10, "Expression failed", kErrorInvalidArgument);
       },
       kErrorInvalidArgument, "0x80000046 (Invalid argument). At svc.cc(10) "},
      {"successful result",
       [] { throw CheckResultFailedException("svc.cc", 11, "Expression failed", kResultFalse); },
       kErrorExceptionWithSuccess, "0x00000001 (False). At svc.cc(11) "},
      {"failed condition", [] { throw CheckFailedException("svc.cc", 20); },
       kErrorExceptionHasNoResult, ". At svc.cc(20) "},
      {"plain framework exception", [] { throw Exception("svc.cc", 21); },
       kErrorExceptionHasNoResult, ". At svc.cc(21) "},
      {"missing service",
       [] { throw GetInterfaceException("objclient", 103, 0x6ef3329b, 0, kErrorClassNotFound); },
       kErrorClassNotFound,
       "objclient(103): Can't get interface. Properties:\noru.iid=0x6ef3329b\n"
       "oru.serviceKey=0x00000000\noru.result=0x80000100\nCall stack:\n",
       true},
      {"framework exception without data", [] { throw exception("x.cc", 1); },
       kErrorExceptionHasNoResult, "Unknown exception"},
      {"framework exception with errno",
       [] {
         exception e("x.cc", 2, "m", 0);
         // With no "oru.result" property, the result is derived from this errno value: 22 is
         // EINVAL and becomes kErrorInvalidArgument. The line shows the same number in
         // hexadecimal, 0x00000016.
         e.Properties().SetUInt32("os.result", 22u);
         throw e;
       },
       kErrorInvalidArgument, "x.cc(2): m. Properties:\nos.result=0x00000016\n", true},
      {"bad_alloc", [] { throw std::bad_alloc(); }, kErrorOutOfMemory, std::bad_alloc().what()},
      {"bad_cast", [] { throw std::bad_cast(); }, kErrorBadCast, std::bad_cast().what()},
      {"length_error", [] { throw std::length_error("too long"); }, kErrorInvalidSize, "too long"},
      {"out_of_range", [] { throw std::out_of_range("far"); }, kErrorOutOfRange, "far"},
      {"invalid_argument", [] { throw std::invalid_argument("bad"); }, kErrorInvalidArgument,
       "bad"},
      {"runtime_error", [] { throw std::runtime_error("boom"); }, kErrorExceptionHasNoResult,
       "boom"},
      {"integer", [] { throw 7; }, kErrorUnknownException, "unknown exception"},
      {"string literal", [] { throw "text"; }, kErrorUnknownException, "unknown exception"},
  };
}

TEST(ExceptionBoundaryTest, EachKindGetsItsCodeAndLine) {
  for (const BoundaryCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    RecordingTracer tracer;
    EXPECT_EQ(Convert(c.thrower, &tracer), c.result);
    const auto lines = tracer.Lines();
    // Stops the test here, because the checks below read lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 300u);
    if (c.prefix_only) {
      EXPECT_THAT(lines[0].text, StartsWith(c.line));
    } else {
      EXPECT_EQ(lines[0].text, c.line);
    }
    // Each buffer obtained from the tracer must have been given back by the time the conversion
    // returns.
    EXPECT_EQ(tracer.OutstandingBuffers(), 0u);

    // The same result without a tracer, and with one that refuses the level.
    EXPECT_EQ(Convert(c.thrower, nullptr), c.result);
    RecordingTracer refusing;
    // Refusing the level suppresses the line but must leave the result as it was.
    refusing.RefuseLevel(300);
    EXPECT_EQ(Convert(c.thrower, &refusing), c.result);
    EXPECT_TRUE(refusing.Lines().empty());
  }
}

TEST(ExceptionBoundaryTest, PrefixComesFirst) {
  RecordingTracer tracer;
  // The prefix is joined to the text without a separator, so it brings its own colon and space.
  EXPECT_EQ(Convert([] { throw std::runtime_error("boom"); }, &tracer, "call: "),
            kErrorExceptionHasNoResult);
  EXPECT_EQ(tracer.Texts(), std::vector<std::string>{"call: boom"});
}

TEST(ExceptionBoundaryTest, NoCurrentException) {
  RecordingTracer tracer;
  EXPECT_EQ(ManageCurrentException(&tracer, nullptr), kErrorNoCurrentException);
  EXPECT_EQ(tracer.Texts(), std::vector<std::string>{""});  // flushed empty
  EXPECT_EQ(ManageCurrentException(nullptr, nullptr), kErrorNoCurrentException);
  EXPECT_EQ(ResultFromException(nullptr, nullptr), kErrorNoCurrentException);
}

TEST(ExceptionBoundaryTest, NestedExceptionsFollowTheOutermost) {
  // Builds the chain from the inside out: the middle exception captures the innermost, and the
  // outer one captures the middle. An out_of_range alone would give kErrorOutOfRange, but here
  // only the outermost result, kErrorLocked, counts.
  const auto nested = [] {
    try {
      try {
        throw std::out_of_range("innermost");
      } catch (...) {
        std::throw_with_nested(std::runtime_error("middle"));
      }
    } catch (...) {
      std::throw_with_nested(ResultCodeException("outer.cc", 5, "Expression failed", kErrorLocked));
    }
  };
  RecordingTracer tracer;
  EXPECT_EQ(Convert(nested, &tracer), kErrorLocked);
  // The texts follow one another with nothing added between them. The one space comes from the end
  // of the outer exception's own line.
  EXPECT_EQ(tracer.Texts(),
            std::vector<std::string>{"0x8000004f (Locked). At outer.cc(5) middleinnermost"});
  EXPECT_EQ(Convert(nested, nullptr), kErrorLocked);
}

// A nested_exception made outside any handler nests nothing: the walk stops.
TEST(ExceptionBoundaryTest, NullNestedExceptionEndsTheWalk) {
  // The nested_exception base captures the current exception when it is constructed. Here that
  // happens before the throw, with no handler active, so it captures null. Rethrowing a null
  // nested exception calls std::terminate, so the walk has to test for it first.
  struct Orphan : std::runtime_error, std::nested_exception {
    Orphan() : std::runtime_error("orphan") {}
  };
  RecordingTracer tracer;
  EXPECT_EQ(Convert([] { throw Orphan(); }, &tracer), kErrorExceptionHasNoResult);
  EXPECT_EQ(tracer.Texts(), std::vector<std::string>{"orphan"});
}

// A file name that the C locale cannot convert still gives its line, with
// the name's bytes as they are, and the same result.
TEST(ExceptionBoundaryTest, UnconvertibleFileNameFallsBackToPlainLine) {
  RecordingTracer tracer;
  EXPECT_EQ(Convert(
                [] {
                  throw ResultCodeException("caf\xc3\xa9.cc", 8, "Expression failed",
                                            kErrorInvalidArgument);
                },
                &tracer),
            kErrorInvalidArgument);
  EXPECT_EQ(tracer.Texts(),
            std::vector<std::string>{"0x80000046 (Invalid argument). At caf\xc3\xa9.cc(8) "});
}

TEST(ExceptionBoundaryTest, LongLinesGrowTheRecord) {
  RecordingTracer tracer;
  // The text is long enough that the tracer's buffer must grow, and all 2000 characters must still
  // arrive in a single line.
  const std::string text(2000, 'x');
  EXPECT_EQ(Convert([&] { throw std::runtime_error(text); }, &tracer), kErrorExceptionHasNoResult);
  EXPECT_EQ(tracer.Texts(), std::vector<std::string>{text});

  RecordingTracer refusing;
  // With every growth refused the text cannot be completed, yet the result must come back
  // unchanged. Only the result is checked here.
  refusing.RefuseAllGrows(true);
  EXPECT_EQ(Convert([&] { throw std::runtime_error(text); }, &refusing),
            kErrorExceptionHasNoResult);
}

}  // namespace
}  // namespace oru
