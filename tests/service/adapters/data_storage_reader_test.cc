/*
 * Checks how files in a data storage are picked by a name mask, opened and unpacked into a list of
 * streams. The reader gets its tracer and unpacker through a service locator and the storage
 * directly, so a test can withhold or fail one at a time. A name added to the fake storage passes
 * through listing, mask, open and unpack, and the resulting stream carries the path it was opened
 * with. Failures are told apart by the source line the exception reports, and reference counts are
 * compared when the fixture is destroyed.
 */
#include "service/data_storage_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/exception/check_failed_exception.h"
#include "runtime/exception/result_code_exception.h"
#include "runtime/host/tracer.h"
#include "runtime/host/unpacker.h"
#include "tests/service/adapters/fake_host_services.h"
#include "tests/support/host/recording_tracer.h"
#include "tests/support/host/service_locator_stub.h"

namespace tn::web_content_categorizer_engine {
namespace {

using rzk::test::RecordingTracer;
using rzk::test::ServiceLocatorStub;
using rzk::test::adapters::FakeStorage;
using rzk::test::adapters::FakeStream;
using rzk::test::adapters::FakeUnpacker;
using rzk::test::adapters::LiveHandedOut;
using rzk::test::adapters::Wide;

class DataStorageReaderTest : public ::testing::Test {
 protected:
  DataStorageReaderTest() {
    locator_.Provide(oru::ITracer::kIid, &tracer_);
    locator_.Provide(oru::IUnpacker::kIid, &unpacker_);
    // The counter is shared by the whole process, so the tests compare against this starting value
    // and not against zero.
    liveBefore_ = LiveHandedOut().load();
  }
  // Runs after the locals of the test body are gone, so a returned list no longer holds its
  // streams. Anything still alive here is a leak, and a count other than 1 on a fake means an
  // AddRef without its Release or the reverse.
  ~DataStorageReaderTest() override {
    EXPECT_EQ(LiveHandedOut().load(), liveBefore_);
    EXPECT_EQ(tracer_.RefCount(), 1u);
    EXPECT_EQ(unpacker_.RefCount(), 1u);
    EXPECT_EQ(storage_.RefCount(), 1u);
    EXPECT_EQ(locator_.RefCount(), 1u);
  }

  ReadableStreamList Read(const std::string& folder, const std::string& mask) {
    return ReadUnpackedFilesFromStorage(&locator_, &storage_, Wide(folder), Wide(mask));
  }

  // The downcast holds because FakeUnpacker hands out FakeStream objects. The name of such a
  // stream is the full path of the item, folder included.
  static std::vector<std::string> Names(const ReadableStreamList& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(static_cast<FakeStream*>(item.get())->name());
    return names;
  }

  RecordingTracer tracer_;
  FakeUnpacker unpacker_;
  FakeStorage storage_;
  ServiceLocatorStub locator_;
  int liveBefore_ = 0;
};

TEST(ItemMaskTest, QuestionMarksStandForOneDigit) {
  const struct {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"pc0001.dat", "pc????.dat", true},   {"pc9999.dat", "pc????.dat", true},
      {"PC0001.dat", "pc????.dat", false},  {"pc001.dat", "pc????.dat", false},
      {"pc00001.dat", "pc????.dat", false}, {"pc00a1.dat", "pc????.dat", false},
      {"pc????.dat", "pc????.dat", false},  {"pc0001.dat.bak", "pc????.dat", false},
      {"pc0001.DAT", "pc????.dat", false},  {"cat0001.dat", "cat????.dat", true},
      {"fixed.dat", "fixed.dat", true},     {"fixed.da", "fixed.dat", false},
      {"", "?", false},                     {"/", "?", false},
      {":", "?", false},                    {"5", "?", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesItemMask(Wide(c.name), Wide(c.mask)), c.matches) << c.name << " " << c.mask;
  }
  const char16_t wideDigit[] = {u'p', 0x0661};  // ARABIC-INDIC DIGIT ONE is no digit here
  // The length is passed explicitly because the array has no terminating zero.
  EXPECT_FALSE(MatchesItemMask(oru::wstring_t(wideDigit, 2), Wide("p?")));
}

TEST_F(DataStorageReaderTest, KeepsMatchingItemsInListingOrder) {
  storage_.Add("pc0002.dat", "second");
  storage_.Add("readme.txt", "no");
  storage_.Add("pc0001.dat", "first");
  storage_.Add("cat0001.dat", "script");
  storage_.Add("pc9999.dat", "third");
  const ReadableStreamList items = Read("db", "pc????.dat");
  EXPECT_EQ(Names(items),
            (std::vector<std::string>{"db/pc0002.dat", "db/pc0001.dat", "db/pc9999.dat"}));
  EXPECT_EQ(storage_.listedFolders, std::vector<std::string>{"db"});
  // The fake starts with mode 99, so a 0 here shows that the reader really passed it.
  EXPECT_EQ(storage_.lastMode, 0u);
  for (const auto& item : items) {
    // A count of 1 means the list is the sole owner of the stream.
    EXPECT_EQ(static_cast<FakeStream*>(item.get())->RefCount(), 1u);
  }
  // Only the streams stay alive; the opened items are released.
  EXPECT_EQ(LiveHandedOut().load(), liveBefore_ + 3);

  // The expected trace has one line for the listing, three for each matched item and one summary:
  // 1 + 3 * 3 + 1 = 11. The two names that fail the mask leave no line of their own but still
  // count in "found 5 items".
  const auto texts = tracer_.Texts();
  const std::vector<std::string> expected = {
      "ReadUnpackedFilesFromStorage GetItems: found 5 items",
      "ReadUnpackedFilesFromStorage Start reading for item: pc0002.dat",
      "ReadUnpackedFilesFromStorage Read is ended for item: pc0002.dat",
      "ReadUnpackedFilesFromStorage Unpack is ended for item: pc0002.dat",
      "ReadUnpackedFilesFromStorage Start reading for item: pc0001.dat",
      "ReadUnpackedFilesFromStorage Read is ended for item: pc0001.dat",
      "ReadUnpackedFilesFromStorage Unpack is ended for item: pc0001.dat",
      "ReadUnpackedFilesFromStorage Start reading for item: pc9999.dat",
      "ReadUnpackedFilesFromStorage Read is ended for item: pc9999.dat",
      "ReadUnpackedFilesFromStorage Unpack is ended for item: pc9999.dat",
      "ReadUnpackedFilesFromStorage succeeded, found 3 matched files with pc????.dat mask",
  };
  EXPECT_EQ(texts, expected);
  for (const auto& line : tracer_.Lines()) EXPECT_EQ(line.level, 700u);
}

// A slash is added unless the folder already ends in one, so "db" and "db/" open the same path.
// The empty folder also gets a slash and gives "/pc0001.dat".
TEST_F(DataStorageReaderTest, PathsJoinFolderAndNameWithOneSlash) {
  const struct {
    const char* folder;
    const char* path;
  } cases[] = {{"", "/pc0001.dat"}, {"db", "db/pc0001.dat"}, {"db/", "db/pc0001.dat"},
               {"a/b", "a/b/pc0001.dat"}, {"/", "/pc0001.dat"}};
  storage_.Add("pc0001.dat", "x");
  for (const auto& c : cases) {
    // The fake appends to this log on each open, so it is emptied to leave just the path of the
    // current case.
    storage_.opened.clear();
    const ReadableStreamList items = Read(c.folder, "pc????.dat");
    EXPECT_EQ(storage_.opened, std::vector<std::string>{c.path}) << c.folder;
    // The listing gets the folder as the caller wrote it; the slash is added only to the paths
    // that are opened.
    EXPECT_EQ(storage_.listedFolders.back(), c.folder);
  }
}

TEST_F(DataStorageReaderTest, NothingMatchingGivesAnEmptyList) {
  // Two digits where the mask asks for four, so this near miss must be skipped without being
  // opened.
  storage_.Add("pc01.dat", "x");
  storage_.Add("other", "y");
  const ReadableStreamList items = Read("", "pc????.dat");
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(storage_.opened.empty());
  EXPECT_EQ(tracer_.Texts(),
            (std::vector<std::string>{
                "ReadUnpackedFilesFromStorage GetItems: found 2 items",
                "ReadUnpackedFilesFromStorage succeeded, found 0 matched files with pc????.dat mask"}));
}

// Runs `f` and expects an exception of type E from the reader. `line` is the line the exception
// carries, which tells one failed check from another, so these numbers must follow when the
// reported lines change. An exception of another type is not caught here and fails the test in the
// framework.
template <class E>
void ExpectThrowAt(const std::function<void()>& f, std::int32_t line, oru::result_t result) {
  try {
    f();
    ADD_FAILURE() << "no exception, line " << line;
  } catch (const E& e) {
    EXPECT_STREQ(e.file(), "data_storage_reader");
    EXPECT_EQ(e.line(), line);
    // A result of 0 means there is no code to compare, as with the failed argument checks.
    if (result != 0) {
      EXPECT_EQ(e.GetResult(), result);
    }
  }
}

TEST_F(DataStorageReaderTest, BadArgumentsAreFailedChecks) {
  ExpectThrowAt<oru::CheckFailedException>(
      [&] { ReadUnpackedFilesFromStorage(nullptr, &storage_, Wide("db"), Wide("pc????.dat")); },
      197, 0);
  ExpectThrowAt<oru::CheckFailedException>(
      [&] { ReadUnpackedFilesFromStorage(&locator_, nullptr, Wide("db"), Wide("pc????.dat")); },
      198, 0);
  ExpectThrowAt<oru::CheckFailedException>([&] { Read("db", ""); }, 199, 0);
  EXPECT_EQ(locator_.Lookups(), 0u);  // the mask is checked before the tracer is asked for
}

// The failures are planned one after another on the same fakes, so each is cleared before the
// next, or the earlier one would stop the run first.
TEST_F(DataStorageReaderTest, HostFailuresAreResultChecksAndReleaseEverything) {
  for (int i = 0; i < 5; ++i) storage_.Add("pc000" + std::to_string(i) + ".dat", "content");

  storage_.listAnswer = 0x80000045;
  ExpectThrowAt<oru::CheckResultFailedException>([&] { Read("db", "pc????.dat"); }, 207,
                                                 0x80000045);
  storage_.listAnswer = 0;

  // The third item in listing order, so two streams are already in the list when the open fails
  // and must be released with it.
  storage_.failOpen["db/pc0002.dat"] = 0x80010102;
  ExpectThrowAt<oru::CheckResultFailedException>([&] { Read("db", "pc????.dat"); }, 223,
                                                 0x80010102);
  storage_.failOpen.clear();

  // The call counter keeps running across reads. The failed open above came after two unpacked
  // items, so this plans call 2 + 3 = 5, the third of the next read.
  unpacker_.failAtCall = unpacker_.calls + 3;  // the third of five
  ExpectThrowAt<oru::CheckResultFailedException>([&] { Read("db", "pc????.dat"); }, 228,
                                                 0x80000059);
  EXPECT_EQ(LiveHandedOut().load(), liveBefore_);  // two streams and the item released

  for (const auto& line : tracer_.Lines()) EXPECT_EQ(line.level, 700u);  // no failure trace
}

TEST_F(DataStorageReaderTest, MissingHostServicesAreResultChecks) {
  storage_.Add("pc0001.dat", "x");
  {
    // A locator of its own leaves out one service, since the fixture's locator provides both.
    ServiceLocatorStub noTracer;
    noTracer.Provide(oru::IUnpacker::kIid, &unpacker_);
    ExpectThrowAt<oru::CheckResultFailedException>(
        [&] {
          ReadUnpackedFilesFromStorage(&noTracer, &storage_, Wide("db"), Wide("pc????.dat"));
        },
        202, 0x8000004c);
  }
  {
    ServiceLocatorStub noUnpacker;
    noUnpacker.Provide(oru::ITracer::kIid, &tracer_);
    ExpectThrowAt<oru::CheckResultFailedException>(
        [&] {
          ReadUnpackedFilesFromStorage(&noUnpacker, &storage_, Wide("db"), Wide("pc????.dat"));
        },
        211, 0x8000004c);
    // The missing unpacker is noticed before an item is opened, although the storage holds a name
    // that matches.
    EXPECT_TRUE(storage_.opened.empty());
  }
}

TEST_F(DataStorageReaderTest, NamesAreTracedAsUtf8) {
  storage_.Add("pc0001.dat", "x");
  // U+00E9 is one UTF-16 unit but two bytes, C3 A9, in the UTF-8 trace text. The stored name does
  // not match this mask, so just the summary line matters.
  const char16_t maskUnits[] = {u'\u00e9', u'?', u'.', u'd'};
  const ReadableStreamList none =
      ReadUnpackedFilesFromStorage(&locator_, &storage_, Wide(""), oru::wstring_t(maskUnits, 4));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(tracer_.Texts().back(),
            "ReadUnpackedFilesFromStorage succeeded, found 0 matched files with \xc3\xa9?.d mask");
}

}  // namespace
}  // namespace tn::web_content_categorizer_engine
