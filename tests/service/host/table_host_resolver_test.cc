// The table resolver: rows from a table text, reverse and forward lookups.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/result/result_codes.h"
#include "tests/support/host/counting_allocator.h"
#include "tests/support/host/table_host_resolver.h"

namespace {

using rzk::host::TableHostResolver;

// Copies the views into std::string so that gtest can compare and print the lists.
std::vector<std::string> Texts(const oru::vector_t<oru::string_t>& list) {
  std::vector<std::string> out;
  for (const oru::string_t& text : list) out.emplace_back(text.view());
  return out;
}

constexpr char kTable[] =
    "# address  names\n"
    "10.0.0.1   black.example masked.example\n"
    "\n"
    "10.0.0.2\tother.example   # trailing comment\r\n"
    "10.0.0.1   late.example\n"
    "::1 localhost\n";

TEST(TableHostResolverTest, ReverseLookups) {
  rzk::test::CountingAllocator allocator;
  TableHostResolver resolver(&allocator);
  std::string error;
  ASSERT_TRUE(resolver.AddTable(kTable, &error)) << error;
  struct Case {
    const char* address;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"10.0.0.1", {"black.example", "masked.example", "late.example"}},
      {"10.0.0.2", {"other.example"}},
      {"::1", {"localhost"}},
      {"10.0.0.3", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    oru::vector_t<oru::string_t> names;
    const oru::string_t address(c.address);
    ASSERT_EQ(resolver.ReverseLookup(&address, &names), 0u);
    EXPECT_EQ(Texts(names), c.names);
  }
  // Lookups that found nothing count too: five cases, five lookups.
  EXPECT_EQ(resolver.ReverseLookups(), 5u);
  // Each `names` died with its pass of the loop, so no block may be live here although the
  // resolver still is.
  EXPECT_EQ(allocator.RefCount(), 1u);
  EXPECT_EQ(allocator.LiveBlocks(), 0u);
}

TEST(TableHostResolverTest, ForwardLookups) {
  TableHostResolver resolver;
  ASSERT_TRUE(resolver.AddTable(kTable, nullptr));
  oru::vector_t<oru::string_t> addresses;
  const oru::string_t name("late.example");
  ASSERT_EQ(resolver.Lookup(&name, &addresses), 0u);
  EXPECT_EQ(Texts(addresses), std::vector<std::string>{"10.0.0.1"});
}

TEST(TableHostResolverTest, FailuresAndBadRows) {
  TableHostResolver resolver;
  std::string error;
  // An address without a name is refused, and the error is the text of that row without its
  // newline.
  EXPECT_FALSE(resolver.AddTable("10.0.0.9\n", &error));
  EXPECT_EQ(error, "10.0.0.9");
  // An unlisted address alone would answer 0, so the kErrorNotFound below comes from this plan.
  // Null arguments are still refused with their own code while the plan is set.
  resolver.FailWith(oru::kErrorNotFound);
  oru::vector_t<oru::string_t> names;
  const oru::string_t address("10.0.0.1");
  EXPECT_EQ(resolver.ReverseLookup(&address, &names), oru::kErrorNotFound);
  EXPECT_EQ(resolver.ReverseLookup(nullptr, &names), oru::kErrorInvalidArgument);
  EXPECT_EQ(resolver.ReverseLookup(&address, nullptr), oru::kErrorInvalidArgument);
}

}  // namespace
