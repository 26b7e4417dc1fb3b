/*
 * Exercises the string template in its narrow, UTF-16 and UTF-32 forms, and the multibyte
 * conversion that returns the UTF-16 one. Short texts live inside the object and longer ones in a
 * heap block, and most cases sit on the border between the two. A counting allocator shows whether
 * blocks and allocator references balance once the strings are gone, and it can be told to refuse
 * memory. The last group depends on the process locale, which its fixture switches and restores.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

#include "runtime/string/basic_string.h"
#include "runtime/string/multibyte_to_utf16.h"
#include "tests/support/host/counting_allocator.h"

namespace {

using rzk::test::CountingAllocator;

static_assert(sizeof(oru::string_t) == 48);
static_assert(sizeof(oru::wstring_t) == 48);
static_assert(sizeof(oru::u32string_t) == 48);
// Sixteen inline bytes less one unit for the terminator: 16/1 - 1 = 15, 16/2 - 1 = 7 and 16/4 - 1
// = 3.
static_assert(oru::string_t::kInlineCapacity == 15);
static_assert(oru::wstring_t::kInlineCapacity == 7);
static_assert(oru::u32string_t::kInlineCapacity == 3);

// The fields as the host reads them.
struct RawString {
  const void* data;
  std::uint64_t size;
  std::uint64_t capacity;
  const void* allocator;
  unsigned char inlineBuffer[16];
};
static_assert(sizeof(RawString) == 48);

template <class S>
RawString Raw(const S& s) {
  RawString raw;
  // Copying the bytes shows the real field order without going through the class's own accessors.
  // The size assertion above keeps the copy within the object.
  std::memcpy(&raw, &s, sizeof(raw));
  return raw;
}

TEST(FrameworkString, LayoutAsTheHostReadsIt) {
  CountingAllocator allocator;
  oru::string_t s("abc", &allocator);
  RawString raw = Raw(s);
  // A short text makes the data pointer refer to the object's own buffer, which starts after four
  // eight-byte fields, at offset 32. Such an object cannot be relocated by copying its bytes.
  EXPECT_EQ(raw.data, static_cast<const void*>(reinterpret_cast<const char*>(&s) + 32));
  EXPECT_EQ(raw.size, 3u);
  EXPECT_EQ(raw.capacity, 15u);
  EXPECT_EQ(raw.allocator, static_cast<const void*>(static_cast<oru::IAllocator*>(&allocator)));
  // Four bytes are compared so that the terminator after "abc" is checked too.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.inlineBuffer), 4), std::string("abc", 4));
}

TEST(FrameworkString, NarrowGrowth) {
  oru::string_t s;
  EXPECT_TRUE(s.is_inline());
  EXPECT_EQ(s.c_str()[0], '\0');
  s.append("123456789012345", 15);
  EXPECT_TRUE(s.is_inline());
  EXPECT_EQ(s.capacity(), 15u);
  // The sixteenth character no longer fits beside the terminator, so the text moves to the heap
  // and the capacity doubles from 15 to 30.
  s.push_back('x');
  EXPECT_FALSE(s.is_inline());
  EXPECT_EQ(s.capacity(), 30u);
  EXPECT_EQ(s.view(), "123456789012345x");
  EXPECT_EQ(s.c_str()[16], '\0');
}

TEST(FrameworkString, CopyCapacities) {
  struct Case {
    std::size_t length;
    // A copy is sized from the length, but a heap block has room for at least twice the inline
    // capacity: 16 gives 30, while 31 gives exactly 31.
    std::uint64_t capacity;
  } cases[] = {{0, 15}, {15, 15}, {16, 30}, {20, 30}, {30, 30}, {31, 31}, {40, 40}};
  for (const Case& c : cases) {
    const std::string text(c.length, 'q');
    oru::string_t source(text.c_str());
    oru::string_t copy(source);
    EXPECT_EQ(copy.capacity(), c.capacity) << c.length;
    EXPECT_EQ(copy.view(), text);
  }
}

TEST(FrameworkString, WideAndWiderCapacities) {
  oru::wstring_t w(u"1234567");
  EXPECT_TRUE(w.is_inline());
  w.push_back(u'8');
  EXPECT_EQ(w.capacity(), 14u);
  oru::u32string_t u(U"abc");
  EXPECT_TRUE(u.is_inline());
  u.push_back(U'd');
  EXPECT_EQ(u.capacity(), 6u);
  oru::u32string_t longer(U"0123456789");
  oru::u32string_t copy(longer);
  // Ten is already more than twice the inline three, so the copy gets exactly ten.
  EXPECT_EQ(copy.capacity(), 10u);
}

TEST(FrameworkString, AppendingItsOwnText) {
  // Inline to inline, inline to heap, heap to a larger heap.
  for (std::size_t length : {3, 10, 20}) {
    const std::string text(length, 'a');
    std::string expected = text + text;
    oru::string_t s(text.c_str());
    // The source lies in the buffer that the append may replace, so the old text must stay
    // readable until it has been copied. Length 10 becomes 20 here and leaves the inline buffer.
    s.append(s.data(), s.size());
    EXPECT_EQ(s.view(), expected);
    // Starting one character in makes sure that a source inside the buffer is handled, not just
    // one equal to its start.
    s.append(s.data() + 1, s.size() - 1);
    expected += expected.substr(1);
    EXPECT_EQ(s.view(), expected);
  }
}

TEST(FrameworkString, RepeatedWideCharacter) {
  oru::wstring_t w;
  // A value above 0xFFFF needs two UTF-16 units, so the repeating append adds nothing and answers
  // 0.
  EXPECT_EQ(w.append(std::uint64_t{3}, char32_t{0x10000}), 0u);
  EXPECT_TRUE(w.empty());
  EXPECT_EQ(w.append(std::uint64_t{0}, char32_t{u'x'}), 0u);
  // 0xFFFF is the largest value that fits one unit. Nine of them pass the inline seven, so the
  // terminator below is checked after a growth.
  EXPECT_EQ(w.append(std::uint64_t{9}, char32_t{0xFFFF}), 9u);
  EXPECT_EQ(w.size(), 9u);
  EXPECT_EQ(w[8], u'\xffff');
  EXPECT_EQ(w.c_str()[9], u'\0');
}

TEST(FrameworkString, MoveOfWideString) {
  CountingAllocator allocator;
  {
    oru::wstring_t source(u"a longer text", &allocator);
    ASSERT_FALSE(source.is_inline());
    const char16_t* buffer = source.data();
    EXPECT_EQ(allocator.RefCount(), 2u);
    oru::wstring_t moved(std::move(source));
    // A heap text changes owner without a copy, which is why the allocation count at the end is
    // still one.
    EXPECT_EQ(moved.data(), buffer);
    EXPECT_TRUE(source.empty());
    EXPECT_TRUE(source.is_inline());
    EXPECT_EQ(source.capacity(), 7u);
    EXPECT_EQ(source.allocator(), &allocator);
    // The emptied source keeps its allocator reference and the new string adds its own: one for
    // the allocator itself and two for the strings.
    EXPECT_EQ(allocator.RefCount(), 3u);

    oru::wstring_t shortSource(u"short", &allocator);
    oru::wstring_t shortMoved(std::move(shortSource));
    // Inline characters have to be copied, since the source's buffer dies with the source.
    EXPECT_TRUE(shortMoved.is_inline());
    EXPECT_EQ(shortMoved.view(), u"short");
  }
  EXPECT_EQ(allocator.RefCount(), 1u);
  EXPECT_EQ(allocator.Allocations(), 1u);
  EXPECT_EQ(allocator.LiveBlocks(), 0u);
  EXPECT_EQ(allocator.ForeignDeallocations(), 0u);
}

TEST(FrameworkString, AllocatorReferencesBalanceAcrossCopyMoveAssignAndDestroy) {
  CountingAllocator a;
  CountingAllocator b;
  {
    oru::string_t x("a text that needs the heap", &a);
    oru::string_t y(x);
    oru::string_t z("another heap text, from b", &b);
    EXPECT_EQ(a.RefCount(), 3u);
    z = x;  // z now shares a; b's reference is dropped
    EXPECT_EQ(b.RefCount(), 1u);
    EXPECT_EQ(z.allocator(), &a);
    // The moved-from y stays usable: the swap below gives it the text of x.
    oru::string_t w(std::move(y));
    z = std::move(w);
    y.swap(x);
    EXPECT_EQ(z.view(), "a text that needs the heap");
    EXPECT_EQ(y.view(), "a text that needs the heap");
  }
  EXPECT_EQ(a.RefCount(), 1u);
  EXPECT_EQ(b.RefCount(), 1u);
  EXPECT_EQ(a.LiveBlocks(), 0u);
  EXPECT_EQ(b.LiveBlocks(), 0u);
  EXPECT_EQ(a.Allocations(), a.Deallocations());
  EXPECT_EQ(a.ForeignDeallocations() + b.ForeignDeallocations(), 0u);
}

TEST(FrameworkString, SwapKeepsInlineTextsInTheirOwnBuffers) {
  oru::string_t small("tiny");
  oru::string_t large("a text well beyond fifteen");
  // Exchanging the data pointers alone would leave each string pointing into the other object
  // whenever a text is inline.
  small.swap(large);
  EXPECT_EQ(small.view(), "a text well beyond fifteen");
  EXPECT_EQ(large.view(), "tiny");
  EXPECT_TRUE(large.is_inline());
  EXPECT_EQ(static_cast<const void*>(large.data()),
            static_cast<const void*>(reinterpret_cast<const char*>(&large) + 32));
}

TEST(FrameworkString, FailedAllocationKeepsTheText) {
  CountingAllocator allocator;
  oru::string_t s("fits inline", &allocator);
  // Only the next allocation is refused, so the same append succeeds when repeated below.
  allocator.FailNthAllocation(1);
  EXPECT_THROW(s.append(" and this no longer fits", 24), std::bad_alloc);
  EXPECT_EQ(s.view(), "fits inline");
  s.append(" and this no longer fits", 24);
  EXPECT_EQ(s.view(), "fits inline and this no longer fits");

  allocator.FailNthAllocation(1);
  // No destructor runs for a string whose constructor throws, so the constructor itself must give
  // back any allocator reference it took.
  EXPECT_THROW(oru::string_t("a constructor that cannot allocate", &allocator), std::bad_alloc);
  EXPECT_EQ(allocator.RefCount(), 2u);  // only `s` holds a reference
}

TEST(FrameworkString, GrowthPastTheLargestSizeIsALengthError) {
  oru::string_t s("abc");
  try {
    // The three characters held plus kMaxSize - 2 come to kMaxSize + 1, one too many.
    s.reserve_extra(oru::string_t::kMaxSize - 2);
    FAIL();
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "oru::basic_string_t::reserve_extra()");
  }
  try {
    // Added to the size 3 this count wraps round to 2, so a check on the plain sum would let it
    // pass.
    s.resize_extra_at(1, ~std::uint64_t{0});
    FAIL();
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "oru::basic_string_t::resize_extra_at");
  }
  oru::wstring_t w(u"ab");
  // The total with the terminator would be 2^63 units of two bytes, a byte count that wraps to
  // zero. The UTF-32 case below reaches the same point with 2^62 units of four bytes.
  EXPECT_THROW(w.reserve_extra(0x7ffffffffffffffd), std::length_error);
  oru::u32string_t u(U"ab");
  // The length is far beyond the one character given, so it must be refused before the source is
  // read.
  EXPECT_THROW(u.append(U"x", 0x3ffffffffffffffd), std::length_error);
}

// The largest size itself passes the length check and fails only as memory
// (asked of an allocator that refuses, so that no huge malloc is tried).
TEST(FrameworkString, LargestSizeFailsOnlyAsMemory) {
  CountingAllocator allocator;
  oru::string_t s("abc", &allocator);
  allocator.FailAll(true);
  EXPECT_THROW(s.reserve_extra(oru::string_t::kMaxSize - 3), std::bad_alloc);
  // The extra byte is for the terminator.
  EXPECT_EQ(allocator.LastSize(), oru::string_t::kMaxSize + 1);
  EXPECT_EQ(s.view(), "abc");
}

TEST(FrameworkString, ResizeExtraAtOpensAGap) {
  oru::string_t s("held");
  // The tail "ld" moves behind the gap and the size grows by 20 at once. The caller must fill the
  // gap through the returned pointer, which the next growth may invalidate.
  char* gap = s.resize_extra_at(2, 20);
  std::memset(gap, '-', 20);
  EXPECT_EQ(s.view(), "he" + std::string(20, '-') + "ld");
  s.resize(3);
  EXPECT_EQ(s.view(), "he-");
}

class MultibyteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::setlocale(LC_ALL, nullptr);
    // The name is copied because a later setlocale call may overwrite the storage it points to.
    saved_ = saved != nullptr ? saved : "C";
    // TearDown still runs after a skip, so the saved name has to be set before this point.
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8";
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
  std::string saved_;
};

TEST_F(MultibyteTest, ConvertsToUtf16) {
  EXPECT_TRUE(oru::detail::MultibyteToUtf16(nullptr).empty());
  EXPECT_TRUE(oru::detail::MultibyteToUtf16("").empty());
  EXPECT_EQ(oru::detail::MultibyteToUtf16("src/file.cc").view(), u"src/file.cc");
  // Two and three input bytes become one unit each.
  EXPECT_EQ(oru::detail::MultibyteToUtf16("\xc3\xa9\xe2\x82\xac").view(), u"\u00e9\u20ac");
  // The four-byte sequence is a code point above 0xFFFF, so it becomes a surrogate pair: five
  // bytes in, three units out.
  const oru::wstring_t pair = oru::detail::MultibyteToUtf16("a\xf0\x9f\x98\x80");
  EXPECT_EQ(pair.view(), u"a\xd83d\xde00");
  EXPECT_EQ(pair.allocator(), nullptr);
  const oru::wstring_t longer = oru::detail::MultibyteToUtf16("a path long enough for the heap.cc");
  EXPECT_EQ(longer.size(), 34u);
}

TEST_F(MultibyteTest, InvalidSequencesAreBadCast) {
  // In order: a byte that cannot start a sequence, a sequence cut off by the end, a missing
  // continuation byte, an encoded surrogate, and a value just past U+10FFFF.
  for (const char* bad : {"\xff", "ok\xc3", "\xc3(", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
    EXPECT_THROW(oru::detail::MultibyteToUtf16(bad), std::bad_cast) << bad;
  }
}

}  // namespace
