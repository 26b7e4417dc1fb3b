// The verdict builder over real engine events.

#include "service/verdict_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/session/property_entry.h"

namespace tn::web_content_categorizer_engine {
namespace {

using tarnex::tcx::AppendCategoryEvent;
using tarnex::tcx::PROPERTY_ENTRY;
using tarnex::tcx::PROPERTY_TYPE;

// The reason picks the list and the kind: 1 and 2 give conclusive items of that kind, 4 gives a
// possible item of kind 1, and 0 or 3 give conclusive items of kind 0.
struct Ev {
  std::uint32_t category;
  std::uint32_t reason;
};

tcx_event MakeEvent(std::uint32_t category, std::uint32_t reason) {
  tcx_event event;
  AppendCategoryEvent(event.properties, category, 100, static_cast<unsigned int>(reason));
  return event;
}

// Sends the events in order and builds the verdict once at the end. The builder keeps what it
// collects, so each table row needs a new one.
std::string Feed(VerdictBuilder& builder, const std::vector<Ev>& events) {
  for (const Ev& e : events) {
    tcx_event event = MakeEvent(e.category, e.reason);
    builder.OnEvent(TCX_EVENT_CATEGORY, &event);
  }
  const Verdict verdict = builder.BuildVerdict();
  const oru::string_t text = FormatVerdict(verdict);
  return std::string(text.data(), text.size());
}

struct Case {
  const char* name;
  std::vector<Ev> events;
  // Items are printed as category(kind), ordered by category and then by kind, so {8, 2} and {8,
  // 3} become 8(0), 8(2).
  const char* expected;
};

TEST(VerdictBuilderTest, EventsBecomeSortedVerdicts) {
  // In the clearing case, 5 enters the conclusive list and 11 the possible one. Category 0 then
  // empties both and sets the whitelist flag, and 6 is added afterwards, which leaves 6(2) alone.
  // In the large id case a signed comparison would put 0x80000000 and 0xFFFFFFFF before 1.
  const Case cases[] = {
      {"empty", {}, "whitelisted: false, conclusive categories: { }, possible categories: { }"},
      {"sorted, duplicates kept",
       {{7, 1}, {3, 2}, {7, 1}},
       "whitelisted: false, conclusive categories: { 3(2), 7(1), 7(1) }, possible categories: { }"},
      {"uncertain is possible only",
       {{9, 4}},
       "whitelisted: false, conclusive categories: { }, possible categories: { 9(1) }"},
      {"other reasons give kind 0",
       {{5, 3}, {6, 0}},
       "whitelisted: false, conclusive categories: { 5(0), 6(0) }, possible categories: { }"},
      {"category 0 clears what came before",
       {{5, 1}, {11, 4}, {0, 1}, {6, 2}},
       "whitelisted: true, conclusive categories: { 6(2) }, possible categories: { }"},
      {"same category, kind 0 first",
       {{8, 2}, {8, 3}},
       "whitelisted: false, conclusive categories: { 8(0), 8(2) }, possible categories: { }"},
      {"two items",
       {{15, 1}, {12, 2}},
       "whitelisted: false, conclusive categories: { 12(2), 15(1) }, possible categories: { }"},
      {"large ids sort unsigned",
       {{0xFFFFFFFFu, 1}, {0x80000000u, 1}, {1, 1}},
       "whitelisted: false, conclusive categories: { 1(1), 2147483648(1), 4294967295(1) }, "
       "possible categories: { }"},
  };
  for (const Case& c : cases) {
    VerdictBuilder builder;
    EXPECT_EQ(Feed(builder, c.events), c.expected) << c.name;
  }
}

TEST(VerdictBuilderTest, OnEventAnswersOneOnlyWhenAnItemIsAdded) {
  VerdictBuilder builder;
  tcx_event bases = MakeEvent(4, 1);
  tcx_event uncertain = MakeEvent(4, 4);
  tcx_event white = MakeEvent(0, 1);
  EXPECT_EQ(builder.OnEvent(TCX_EVENT_CATEGORY, &bases), 1);
  EXPECT_EQ(builder.OnEvent(TCX_EVENT_CATEGORY, &uncertain), 1);
  // The answer is 0 although the event changes the builder: it sets the flag and drops both
  // earlier items. A 0 therefore does not mean that the event was ignored.
  EXPECT_EQ(builder.OnEvent(TCX_EVENT_CATEGORY, &white), 0);
  EXPECT_TRUE(builder.IsWhitelisted());
  EXPECT_TRUE(builder.conclusive().empty());
  EXPECT_TRUE(builder.possible().empty());
}

TEST(VerdictBuilderTest, EventsWithoutWhatIsNeededChangeNothing) {
  VerdictBuilder builder;
  tcx_event good = MakeEvent(4, 1);
  // One valid item goes in first, so the checks at the end can show that the incomplete events
  // neither add nor remove anything.
  ASSERT_EQ(builder.OnEvent(TCX_EVENT_CATEGORY, &good), 1);

  // The properties are complete here, so the event type alone causes the rejection.
  tcx_event wrongType = MakeEvent(5, 1);
  EXPECT_EQ(builder.OnEvent(2, &wrongType), 0);

  tcx_event noReason;
  noReason.properties.emplace_back(PT_CATEGORY, new PROPERTY_TYPE<std::uint32_t>(6));
  EXPECT_EQ(builder.OnEvent(TCX_EVENT_CATEGORY, &noReason), 0);

  tcx_event noCategory;
  noCategory.properties.emplace_back(PT_REASON, new PROPERTY_TYPE<std::uint32_t>(1));
  EXPECT_EQ(builder.OnEvent(TCX_EVENT_CATEGORY, &noCategory), 0);

  tcx_event noValue;
  // The category entry is present but has no value object, which must count as missing and not be
  // dereferenced.
  noValue.properties.emplace_back(PT_CATEGORY, nullptr);
  EXPECT_EQ(builder.OnEvent(TCX_EVENT_CATEGORY, &noValue), 0);

  EXPECT_EQ(builder.OnEvent(TCX_EVENT_CATEGORY, nullptr), 0);

  ASSERT_EQ(builder.conclusive().size(), 1u);
  EXPECT_EQ(builder.conclusive()[0].category, 4u);
  EXPECT_TRUE(builder.possible().empty());
  EXPECT_FALSE(builder.IsWhitelisted());
}

TEST(VerdictBuilderTest, ClearPossibleKeepsStorageClearReleasesIt) {
  VerdictBuilder builder;
  for (std::uint32_t c = 1; c <= 5; ++c) {
    // Even numbers get reason 4, so 2 and 4 become possible items while 1, 3 and 5 become
    // conclusive.
    tcx_event event = MakeEvent(c, c % 2 == 0 ? 4 : 1);
    builder.OnEvent(TCX_EVENT_CATEGORY, &event);
  }
  ASSERT_EQ(builder.possible().size(), 2u);
  const auto capacity = builder.possible().capacity();
  builder.ClearPossibleCategories();
  EXPECT_TRUE(builder.possible().empty());
  // The unchanged capacity means the list can be filled again up to that size without a new
  // allocation.
  EXPECT_EQ(builder.possible().capacity(), capacity);
  EXPECT_EQ(builder.conclusive().size(), 3u);

  tcx_event white = MakeEvent(0, 2);
  builder.OnEvent(TCX_EVENT_CATEGORY, &white);
  ASSERT_TRUE(builder.IsWhitelisted());
  // Clear resets the whitelist flag as well as the lists, and it gives their memory back.
  builder.Clear();
  EXPECT_FALSE(builder.IsWhitelisted());
  EXPECT_EQ(builder.conclusive().capacity(), 0u);
  EXPECT_EQ(builder.possible().capacity(), 0u);
  EXPECT_EQ(builder.conclusive().data(), nullptr);
}

TEST(VerdictBuilderTest, VerdictListsAreExactCopies) {
  VerdictBuilder builder;
  // The categories arrive out of order, so the sorting is visible below.
  for (std::uint32_t c : {9u, 2u, 5u}) {
    tcx_event event = MakeEvent(c, 1);
    builder.OnEvent(TCX_EVENT_CATEGORY, &event);
  }
  Verdict verdict = builder.BuildVerdict();
  ASSERT_EQ(verdict.conclusiveCategories.size(), 3u);
  // The capacity equals the size, so the copy was sized in one step. A vector that doubles as it
  // grows would have room for 4.
  EXPECT_EQ(verdict.conclusiveCategories.capacity(), 3u);
  // The verdict has its own storage, so later changes to the builder do not reach it.
  EXPECT_NE(verdict.conclusiveCategories.data(), builder.conclusive().data());
  // The builder's own lists are sorted in place.
  EXPECT_EQ(builder.conclusive()[0].category, 2u);
  // Building a verdict thus reorders the builder: 9 was added first and is now last, so an index
  // noted before the call may name another item.
  EXPECT_EQ(builder.conclusive()[2].category, 9u);
  EXPECT_EQ(verdict.possibleCategories.capacity(), 0u);
}

}  // namespace
}  // namespace tn::web_content_categorizer_engine
