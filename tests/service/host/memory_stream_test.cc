// The unpacked stream: reads, skips and seeks inside its bounds.

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "runtime/result/result_codes.h"
#include "tests/support/host/host_ref.h"
#include "tests/support/host/memory_stream.h"

namespace {

using rzk::host::MemoryStream;
using rzk::host::ObjectLedger;

TEST(MemoryStreamTest, ReadsAdvance) {
  ObjectLedger ledger;
  auto* stream = new MemoryStream(&ledger, std::string("0123456789"));
  char buffer[16] = {};
  std::uint32_t read = 99;
  ASSERT_EQ(stream->Read(buffer, 4, &read), 0u);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  ASSERT_EQ(stream->Read(buffer, 100, &read), 0u);
  EXPECT_EQ(read, 6u);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  ASSERT_EQ(stream->Read(buffer, 100, &read), 0u);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(stream->Read(nullptr, 1, &read), oru::kErrorInvalidArgument);
  EXPECT_EQ(stream->Read(buffer, 1, nullptr), oru::kErrorInvalidArgument);
  std::uint64_t skipped = 0;
  ASSERT_EQ(stream->Seek(2, oru::kSeekBegin, nullptr), 0u);
  ASSERT_EQ(stream->Skip(100, &skipped), 0u);
  EXPECT_EQ(skipped, 8u);
  EXPECT_EQ(stream->Release(), 0u);
  EXPECT_EQ(ledger.Live(), 0u);
}

TEST(MemoryStreamTest, Seeks) {
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t offset;
    std::uint32_t origin;
    oru::result_t result;
    std::uint64_t position;  // after the call
  };
  // The stream holds 10 bytes and starts each case at position 4.
  const Case cases[] = {
      {0, oru::kSeekBegin, 0, 0},
      {10, oru::kSeekBegin, 0, 10},
      {11, oru::kSeekBegin, oru::kErrorOutOfRange, 4},
      {-1, oru::kSeekBegin, oru::kErrorInvalidArgument, 4},
      {3, oru::kSeekCurrent, 0, 7},
      {-4, oru::kSeekCurrent, 0, 0},
      {-5, oru::kSeekCurrent, oru::kErrorInvalidArgument, 4},
      {7, oru::kSeekCurrent, oru::kErrorOutOfRange, 4},
      {0, oru::kSeekEnd, 0, 10},
      {-10, oru::kSeekEnd, 0, 0},
      {-11, oru::kSeekEnd, oru::kErrorInvalidArgument, 4},
      {kMin, oru::kSeekEnd, oru::kErrorInvalidArgument, 4},
      {kMax, oru::kSeekCurrent, oru::kErrorOutOfRange, 4},
      {0, 3, oru::kErrorInvalidArgument, 4},
  };
  ObjectLedger ledger;
  rzk::host::Ref<oru::IReadableStream> stream(new MemoryStream(&ledger, std::string(10, 'x')));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " from " + std::to_string(c.origin));
    ASSERT_EQ(stream->Seek(4, oru::kSeekBegin, nullptr), 0u);
    std::uint64_t position = 77;
    EXPECT_EQ(stream->Seek(c.offset, c.origin, &position), c.result);
    if (c.result == 0) {
      EXPECT_EQ(position, c.position);
    }
    ASSERT_EQ(stream->GetPosition(&position), 0u);
    EXPECT_EQ(position, c.position);
  }
}

TEST(MemoryStreamTest, BorrowedBytesKeepTheirOwner) {
  ObjectLedger ledger;
  auto* owner = new MemoryStream(&ledger, std::string("owner"));
  const char* text = "borrowed";
  auto* stream = new MemoryStream(&ledger, owner, text, 8);
  EXPECT_EQ(owner->RefCount(), 2u);
  owner->Release();
  EXPECT_EQ(ledger.Live(), 2u);
  std::uint64_t size = 0;
  ASSERT_EQ(stream->GetSize(&size), 0u);
  EXPECT_EQ(size, 8u);
  stream->Release();
  EXPECT_EQ(ledger.Live(), 0u);
}

}  // namespace
