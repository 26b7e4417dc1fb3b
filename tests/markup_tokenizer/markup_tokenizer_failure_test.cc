// A handler that throws: every event of a varied page in turn, with the rest
// of the page fed afterwards and the parser then destroyed; the bulk feed
// failing at the same byte. Under ASan a
// state or string leaked or freed twice shows here.

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "markup_tokenizer/html_parser.h"
#include "markup_tokenizer/trace_stream.h"
#include "tests/markup_tokenizer/markup_event_log.h"

namespace {

using rzk::test::EventLog;
using rzk::test::FeedBytes;

struct HandlerFailure : std::runtime_error {
  HandlerFailure() : std::runtime_error("handler failure") {}
};

// Throws instead of recording the event with index `throw_at`.
class ThrowingLog : public EventLog {
 public:
  explicit ThrowingLog(size_t throw_at) : throw_at_(throw_at) {}

 protected:
  void Record(std::string event) override {
    if (seen_++ == throw_at_) throw HandlerFailure();
    EventLog::Record(std::move(event));
  }

 private:
  size_t throw_at_;
  size_t seen_ = 0;
};

const std::string& Page() {
  static const std::string page =
      "ab<A HREF='x' c=d e>text<!-- c --><p/>"
      "<script>var s = '\\u0041\\n' + \"x\\u12\"; r = /re\"/; '" +
      std::string(1500, 's') + "'</script>" + "<style>p{}</style><br />" + std::string(3000, 't') +
      "</p><script>'open";
  return page;
}

size_t EventCount() {
  EventLog log;
  ap::HtmlParser parser(&log, true);
  FeedBytes(&parser, Page());
  parser.flush();
  return log.events.size();
}

TEST(HandlerFailure, EveryEventMayThrowAndTheParserStaysUsable) {
  const size_t events = EventCount();
  ASSERT_GT(events, 15u);
  for (size_t throw_at = 0; throw_at < events; ++throw_at) {
    ThrowingLog log(throw_at);
    ap::HtmlParser parser(&log, true);
    int thrown = 0;
    for (char byte : Page()) {
      try {
        parser.feed(static_cast<wchar_t>(static_cast<signed char>(byte)));
      } catch (const HandlerFailure&) {
        ++thrown;
      }
    }
    try {
      parser.flush();
    } catch (const HandlerFailure&) {
      ++thrown;
    }
    EXPECT_EQ(thrown, 1) << "event " << throw_at;
    // Feeding goes on after the failure. A failed close tag leaves its
    // element open, so the tail closes whatever may still be open.
    FeedBytes(&parser, "'</style></script>'</script><i>x</i>");
    EXPECT_EQ(log.events.back(), "E:i") << "event " << throw_at;
  }
}

// The bulk feed fails at the byte where the byte feed fails and leaves the
// parser as that one does: fed the same tail afterwards, both logs agree.
TEST(HandlerFailure, BulkFeedFailsWhereTheByteFeedFails) {
  const std::string& page = Page();
  const std::string tail = "'</style></script>'</script><i>x</i>";
  const size_t events = EventCount();
  for (size_t throw_at = 0; throw_at < events; ++throw_at) {
    ThrowingLog byte_log(throw_at);
    ap::HtmlParser byte_parser(&byte_log, true);
    for (char byte : page) {
      try {
        byte_parser.feed(rzk::test::Widen(byte));
      } catch (const HandlerFailure&) {
        break;
      }
    }
    ThrowingLog bulk_log(throw_at);
    ap::HtmlParser bulk_parser(&bulk_log, true);
    try {
      bulk_parser.feed(page.data(), page.size());
    } catch (const HandlerFailure&) {
    }
    for (ap::HtmlParser* parser : {&byte_parser, &bulk_parser}) {
      try {
        parser->feed(tail.data(), tail.size());
        parser->flush();
      } catch (const HandlerFailure&) {
      }
    }
    EXPECT_EQ(bulk_log.events, byte_log.events) << "event " << throw_at;
  }
}

TEST(HandlerFailure, ThrowLeavesTheStepUndone) {
  ThrowingLog log(0);
  ap::HtmlParser parser(&log, true);
  FeedBytes(&parser, "<b");
  EXPECT_THROW(parser.feed(L'>'), HandlerFailure);
  // The tag state is still on top: the name goes on.
  FeedBytes(&parser, "r>");
  EXPECT_EQ(log.events, std::vector<std::string>{"S:br"});
}

class ThrowingLogger : public ap::TraceLoggerI {
 public:
  void write(const std::string&, int) override { throw HandlerFailure(); }
  bool is_enabled(int) override { return true; }
};

// The unflushed-string warning is written from a destructor: a logger that
// throws there loses the line instead of ending the process.
TEST(HandlerFailure, ThrowingLoggerInDestructionIsContained) {
  ap::set_trace_logger(boost::make_shared<ThrowingLogger>());
  EXPECT_NO_THROW({
    EventLog log;
    ap::HtmlParser parser(&log, true);
    FeedBytes(&parser, "<script>'abc");
  });
  ap::set_null_trace_logger();
}

}  // namespace
