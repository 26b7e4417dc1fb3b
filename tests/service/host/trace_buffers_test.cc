// The host tracers' buffer ledger: levels follow a buffer through grows,
// unknown buffers are refused, and what is never submitted is freed.

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/result/result_codes.h"
#include "tests/support/host/trace_buffers.h"

namespace rzk::host {
namespace {

TEST(TraceBuffersTest, GrowKeepsTextAndLevelUntilTaken) {
  TraceBuffers buffers;
  // The level comes first, then the size: four bytes, just enough for "abc" and its terminator.
  char* buffer = buffers.Open(700, 4);
  ASSERT_NE(buffer, nullptr);
  std::memcpy(buffer, "abc", 4);
  // Growing may move the block, so Grow takes the address of the pointer, and the ledger has to
  // know the buffer by its new address for Take to find it.
  ASSERT_EQ(buffers.Grow(&buffer, 1 << 16), oru::kResultOk);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(buffers.Outstanding(), 1u);

  std::uint32_t level = 0;
  // Take ends the ledger's ownership. From here the caller frees the buffer, with std::free.
  ASSERT_TRUE(buffers.Take(buffer, &level));
  EXPECT_EQ(level, 700u);
  EXPECT_EQ(buffers.Outstanding(), 0u);
  EXPECT_FALSE(buffers.Take(buffer, &level)) << "taken once only";
  std::free(buffer);
}

TEST(TraceBuffersTest, GrowOfNullIsANewLevelZeroBuffer) {
  TraceBuffers buffers;
  char* buffer = nullptr;
  // Even a size of 0 gives a real buffer. The level starts at 99 below so that the 0 is seen to be
  // written by Take.
  ASSERT_EQ(buffers.Grow(&buffer, 0), oru::kResultOk);
  ASSERT_NE(buffer, nullptr);
  std::uint32_t level = 99;
  ASSERT_TRUE(buffers.Take(buffer, &level));
  EXPECT_EQ(level, 0u);
  std::free(buffer);
}

TEST(TraceBuffersTest, BuffersNotHandedOutAreRefused) {
  TraceBuffers buffers;
  // An array on the stack: passing it to realloc or free would be undefined, so the ledger must
  // look the pointer up before it touches it.
  char foreign[8] = "x";
  char* buffer = foreign;
  std::uint32_t level = 0;
  EXPECT_EQ(buffers.Grow(&buffer, 64), oru::kErrorInvalidArgument);
  EXPECT_EQ(buffer, foreign) << "left as it was";
  EXPECT_FALSE(buffers.Take(foreign, &level));
  EXPECT_FALSE(buffers.Drop(foreign));
  EXPECT_EQ(buffers.Outstanding(), 0u);
}

TEST(TraceBuffersTest, DropAndDestructionFreeWhatIsOut) {
  TraceBuffers buffers;
  char* dropped = buffers.Open(300, 16);
  ASSERT_NE(buffers.Open(800, 16), nullptr);  // never submitted: freed at the end
  ASSERT_EQ(buffers.Outstanding(), 2u);
  // Drop frees the buffer at once, so it must not be used or freed afterwards; the other one is
  // left to the destructor.
  EXPECT_TRUE(buffers.Drop(dropped));
  EXPECT_EQ(buffers.Outstanding(), 1u);
}

}  // namespace
}  // namespace rzk::host
