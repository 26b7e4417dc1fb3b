// The unpacker: plain items borrowed, gzip items inflated, bad input refused
// with a code, and the references of items and streams.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "runtime/result/result_codes.h"
#include "tests/service/host/gzip_fixture.h"
#include "tests/support/host/host_object.h"
#include "tests/support/host/host_ref.h"
#include "tests/support/host/item_unpacker.h"
#include "tests/support/host/storage_item.h"

namespace {

using rzk::host::ItemUnpacker;
using rzk::host::ObjectLedger;
using rzk::host::Ref;
using rzk::host::StorageItem;
using rzk::host::testing::Gzip;

std::string ReadAll(oru::IReadableStream* stream) {
  std::uint64_t size = 0;
  EXPECT_EQ(stream->GetSize(&size), 0u);
  std::string out(size, '\0');
  std::uint32_t read = 0;
  EXPECT_EQ(stream->Seek(0, oru::kSeekBegin, nullptr), 0u);
  EXPECT_EQ(stream->Read(out.data(), size, &read), 0u);
  EXPECT_EQ(read, size);
  return out;
}

class ItemUnpackerTest : public ::testing::Test {
 protected:
  // A new item with one reference, the caller's.
  StorageItem* Item(std::string bytes) {
    return new StorageItem(&ledger_, "item", std::move(bytes));
  }

  ObjectLedger ledger_;
  ItemUnpacker unpacker_{&ledger_};
};

TEST_F(ItemUnpackerTest, Contents) {
  const std::string big(300000, 'x');
  struct Case {
    const char* name;
    std::string stored;
    std::string unpacked;
  };
  const Case cases[] = {
      {"plain", "DOZO plain bytes", "DOZO plain bytes"},
      {"empty", "", ""},
      {"one byte of the magic", "\x1f", "\x1f"},
      {"gzip", Gzip("hello, storage"), "hello, storage"},
      {"gzip of nothing", Gzip(""), ""},
      {"gzip larger than a chunk", Gzip(big), big},
      {"two gzip members", Gzip("first ") + Gzip("second"), "first second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorageItem* item = Item(c.stored);
    Ref<oru::IReadableStream> stream;
    ASSERT_EQ(unpacker_.Unpack(item, stream.Out()), 0u);
    EXPECT_EQ(ReadAll(stream.get()), c.unpacked);
    item->Release();  // the stream may still hold the item
    stream.reset();
    EXPECT_EQ(ledger_.Live(), 0u);
  }
  EXPECT_EQ(unpacker_.GzipItems(), 4u);
}

TEST_F(ItemUnpackerTest, PlainStreamKeepsTheItem) {
  StorageItem* item = Item("abc");
  Ref<oru::IReadableStream> stream;
  ASSERT_EQ(unpacker_.Unpack(item, stream.Out()), 0u);
  EXPECT_EQ(item->RefCount(), 2u);
  item->Release();
  EXPECT_EQ(ReadAll(stream.get()), "abc");
  EXPECT_EQ(ledger_.Live(), 2u);
  stream.reset();
  EXPECT_EQ(ledger_.Live(), 0u);
}

TEST_F(ItemUnpackerTest, BadInput) {
  const std::string good = Gzip("some text that compresses somewhat, some text");
  std::string corrupt = good;
  corrupt[12] = static_cast<char>(corrupt[12] ^ 0x55);
  std::string badCrc = good;
  badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 1);
  struct Case {
    const char* name;
    std::string stored;
  };
  const Case cases[] = {
      {"magic only", "\x1f\x8b"},
      {"truncated header", good.substr(0, 6)},
      {"truncated body", good.substr(0, good.size() / 2)},
      {"no trailer", good.substr(0, good.size() - 8)},
      {"corrupt body", corrupt},
      {"bad checksum", badCrc},
      {"garbage after a member", good + "garbage!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorageItem* item = Item(c.stored);
    oru::IReadableStream* stream = nullptr;
    EXPECT_EQ(unpacker_.Unpack(item, &stream), oru::kErrorBadImageFormat);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(item->RefCount(), 1u);
    item->Release();
  }
  EXPECT_EQ(ledger_.Live(), 0u);
}

TEST_F(ItemUnpackerTest, GunzipStopsAtTheLimit) {
  std::string out;
  EXPECT_EQ(ItemUnpacker::Gunzip(Gzip(std::string(100000, 'a')), 99999, &out),
            oru::kErrorFileTooBig);
  EXPECT_EQ(ItemUnpacker::Gunzip(Gzip(std::string(100000, 'a')), 100000, &out), 0u);
  EXPECT_EQ(out.size(), 100000u);
}

TEST_F(ItemUnpackerTest, RefusesWhatIsNotAnItem) {
  rzk::test::PlainHostObject other;
  oru::IReadableStream* stream = nullptr;
  EXPECT_EQ(unpacker_.Unpack(&other, &stream), oru::kErrorInvalidArgument);
  EXPECT_EQ(unpacker_.Unpack(nullptr, &stream), oru::kErrorInvalidArgument);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(other.RefCount(), 1u);
}

TEST_F(ItemUnpackerTest, PlannedFailures) {
  StorageItem* item = Item("abc");
  oru::IReadableStream* stream = nullptr;
  unpacker_.FailNth(2, oru::kErrorMediaError);
  ASSERT_EQ(unpacker_.Unpack(item, &stream), 0u);
  stream->Release();
  stream = nullptr;
  EXPECT_EQ(unpacker_.Unpack(item, &stream), oru::kErrorMediaError);
  EXPECT_EQ(stream, nullptr);
  ASSERT_EQ(unpacker_.Unpack(item, &stream), 0u);
  stream->Release();
  unpacker_.FailAll(oru::kErrorAccessDenied);
  stream = nullptr;
  EXPECT_EQ(unpacker_.Unpack(item, &stream), oru::kErrorAccessDenied);
  item->Release();
  EXPECT_EQ(ledger_.Live(), 0u);
}

}  // namespace
