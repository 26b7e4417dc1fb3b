/*
 * Checks what the framework's exceptions carry and how they describe themselves. An exception with
 * data holds a message, an ordered list of typed properties and the call stack taken when it was
 * constructed; its copies share that data. The result code is looked up among the properties, and
 * the description is put together from message, properties and stack on the first request, then
 * kept. For this reason tests set properties before they ask for the text. The later tests cover
 * stack capture and the formatting of a single property.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/exception/call_stack.h"
#include "runtime/exception/check_failed_exception.h"
#include "runtime/exception/exception.h"
#include "runtime/exception/get_interface_exception.h"
#include "runtime/exception/result_code_exception.h"
#include "runtime/format/format_property.h"
#include "runtime/result/result_codes.h"
#include "runtime/string/basic_string.h"
#include "runtime/value/custom_type_handler.h"
#include "runtime/value/integer_types.h"

namespace oru {
namespace {

using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Keeps only the low byte of each 16-bit unit, so it is correct only for text within one byte per
// unit, such as the ASCII messages compared here.
std::string Narrow(const wstring_t& text) {
  std::string out;
  for (char16_t unit : text) out.push_back(static_cast<char>(unit));
  return out;
}

// A final newline does not produce an extra empty line: "a\nb\n" gives two entries, while an empty
// line in the middle is kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives tests the 16-bit message, which the module itself leaves empty.
class MessageResultCodeException : public ResultCodeException {
 public:
  MessageResultCodeException(const char16_t* message, result_t result)
      : ResultCodeException("m.cc", 1, "Expression failed", result) {
    // Set once the base class is constructed. GetMessage puts a non-empty message in front of the
    // code, separated by a colon and a space.
    message16_ = wstring_t(message);
  }
};

TEST(ResultCodeExceptionTest, CarriesItsResultAsProperty) {
  const ResultCodeException e("lock_traits", 59, "Expression failed", kErrorLocked);
  // The lookup takes the name with its length; "oru.result" has 10 characters.
  const detail::ExceptionProperty* result = e.FindProperty("oru.result", 10);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->value.tag, detail::kPrimitiveInt32);
  EXPECT_EQ(result->value.view.flags, 0x1e);
  EXPECT_EQ(e.GetResult(), kErrorLocked);
  EXPECT_STREQ(e.message(), "Expression failed");
  EXPECT_EQ(Narrow(e.GetMessage()), "0x8000004f (Locked)");
  EXPECT_EQ(Narrow(MessageResultCodeException(u"abc", kErrorInvalidArgument).GetMessage()),
            "abc: 0x80000046 (Invalid argument)");
  // A code without a known name keeps its hexadecimal form, and a fixed phrase takes the place of
  // the name.
  EXPECT_EQ(Narrow(ResultCodeException("f", 1, "", 0x80060003).GetMessage()),
            "0x80060003 (Unknown result code)");
}

TEST(ResultCodeExceptionTest, DescriptionListsPropertiesAndStack) {
  const CheckResultFailedException e("src/check.cc", 12, "Expression failed",
                                     kErrorInvalidArgument);
  const std::string text = e.what();
  EXPECT_THAT(text, StartsWith("src/check.cc(12): Expression failed. Properties:\n"
                               "oru.result=0x80000046\n"
                               "Call stack:\n"));
  const std::vector<std::string> lines = Lines(text);
  // Three heading lines and at least two frames are needed for the loop below to prove anything
  // about the stack.
  ASSERT_GT(lines.size(), 4u);
  for (size_t i = 3; i < lines.size(); ++i) {
    const std::string number = std::to_string(i - 3);
    // One-digit frame numbers get a leading space, which lines up " 9#" with "10#".
    EXPECT_THAT(lines[i], MatchesRegex((number.size() == 1 ? " " : "") + number + "# [0-9a-f]+"));
  }
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(e.what(), e.what());  // built once, then kept
  EXPECT_EQ(Narrow(e.GetMessage()), "0x80000046 (Invalid argument)");
}

// Without data there is nothing to describe, so what() answers a fixed text and the result is the
// one for exceptions that have none. File and line are still available, so they do not depend on
// the data.
TEST(CheckFailedExceptionTest, HasNoData) {
  const CheckFailedException e("service.cc", 77);
  EXPECT_EQ(e.data(), nullptr);
  EXPECT_STREQ(e.what(), "Unknown exception");
  EXPECT_EQ(e.GetResult(), kErrorExceptionHasNoResult);
  EXPECT_TRUE(e.GetMessage().empty());
  EXPECT_EQ(e.file(), std::string("service.cc"));
  EXPECT_EQ(e.line(), 77);
}

// The description lists properties in the order they were set, and a zero service key is printed
// like any other value. The result is found although it comes last.
TEST(GetInterfaceExceptionTest, PropertiesInOrder) {
  const GetInterfaceException e("objclient", 103, 0x6ef3329b, 0, kErrorClassNotFound);
  EXPECT_EQ(e.GetResult(), kErrorClassNotFound);
  EXPECT_THAT(std::string(e.what()), StartsWith("objclient(103): Can't get interface. Properties:\n"
                                                "oru.iid=0x6ef3329b\n"
                                                "oru.serviceKey=0x00000000\n"
                                                "oru.result=0x80000100\n"
                                                "Call stack:\n"));
}

TEST(ExceptionPropertiesTest, SettingTwiceKeepsTheFirstPlace) {
  ResultCodeException e("f", 1, "m", kErrorInvalidArgument);
  e.Properties().SetUInt32("oru.iid", 5u);
  // Replaces the value in place instead of adding an entry: the result stays first and the size
  // stays 2. The cast keeps the bits, as results are stored as signed 32-bit values.
  e.Properties().SetInt32("oru.result", static_cast<int32_t>(kErrorLocked));
  const ExceptionProperties& properties = e.Properties();
  ASSERT_EQ(properties.size(), 2u);
  EXPECT_TRUE(detail::PropertyNameEquals(properties.begin()->name, "oru.result", 10));
  EXPECT_EQ(e.GetResult(), kErrorLocked);
}

TEST(ExceptionPropertiesTest, Names) {
  ExceptionProperties properties;
  properties.SetUInt32("oru.iid", 1u);
  const detail::ExceptionProperty& entry = *properties.begin();
  // Both length and characters must match, so the shorter "oru.ii" is not accepted as a match for
  // "oru.iid".
  EXPECT_FALSE(detail::PropertyNameEquals(entry.name, "oru.ii", 6));
  EXPECT_TRUE(detail::PropertyNameEquals(entry.name, "oru.iid", 7));
  EXPECT_FALSE(detail::PropertyNameEquals(entry.name, "oru.iie", 7));

  // 31 characters is the longest name an entry can hold.
  const std::string longest(31, 'n');
  properties.SetUInt32(longest.data(), longest.size(), 2u);
  EXPECT_NE(properties.Find(longest.data(), longest.size()), nullptr);
  const std::string too_long(32, 'n');
  // A name one character too long is refused with bad_alloc, and the list keeps the two entries it
  // had.
  EXPECT_THROW(properties.SetUInt32(too_long.data(), too_long.size(), 3u), std::bad_alloc);
  EXPECT_EQ(properties.size(), 2u);
}

// Results taken from the other properties.
TEST(ExceptionResultTest, FallsBackThroughTheProperties) {
  exception plain("f", 1, "m", 0);
  EXPECT_EQ(plain.GetResult(), kErrorExceptionHasNoResult);

  // When there is no "oru.result", this property is read as an errno value: 2 is ENOENT and gives
  // kErrorFileNotFound.
  plain.Properties().SetUInt32("os.result", 2u);
  EXPECT_EQ(plain.GetResult(), kErrorFileNotFound);

  // Type bodies are constant data that outlive every value.
  static const uint8_t body[] = {1, detail::kPrimitiveString};
  exception module("f", 1, "m", 0);
  // Builds a string_t in raw storage and stores it under "os.module_result", a name of 16
  // characters. A second call replaces the value of the first, since the name is the same.
  const auto set_text = [&](const char* text) {
    void* data = std::malloc(sizeof(string_t));
    ::new (data) string_t(text);
    module.Properties().SetValue(
        "os.module_result", 16,
        detail::AnyValue{detail::TypeView{nullptr, sizeof(string_t), 0, body, 2}, data,
                         detail::kPrimitiveString});
  };
  // An empty loader message means that nothing failed, so the result is kResultOk. With text in
  // it, the result becomes kErrorUnspecifiedPlatform.
  set_text("");
  EXPECT_EQ(module.GetResult(), kResultOk);
  set_text("libfoo.so: cannot open shared object file");
  EXPECT_EQ(module.GetResult(), kErrorUnspecifiedPlatform);
  // The description is first requested here, after both values were set, so the text it keeps
  // shows the second.
  EXPECT_THAT(std::string(module.what()),
              ::testing::HasSubstr("os.module_result=libfoo.so: cannot open shared object file\n"));

  // A result property without a data buffer is not taken.
  exception no_data("f", 1, "m", 0);
  // The name and tag are right but there is no data to read, so the lookup passes over the entry
  // and ends as if no result were set.
  no_data.Properties().SetValue(
      "oru.result", 10, detail::AnyValue{detail::Int32View(), nullptr, detail::kPrimitiveInt32});
  EXPECT_EQ(no_data.GetResult(), kErrorExceptionHasNoResult);
}

// A custom value whose copy fails and which counts the values alive.
class RefusingHandler final : public detail::CustomTypeHandler {
 public:
  // Frees what it allocated before it throws, so a failed copy leaves nothing behind for the
  // caller. A caller that destroyed the failed copy as well would free the same int twice and take
  // one too many off the live count.
  void Copy(void* destination, const void*) const override {
    *static_cast<int**>(destination) = new int(1);  // built, then refused
    delete *static_cast<int**>(destination);
    throw std::bad_alloc();
  }
  void Move(void*, void*) const override {}
  void Destroy(void* value) const noexcept override {
    delete *static_cast<int**>(value);
    --live;
  }
  // Mutable because Destroy is const but has to count down.
  mutable int live = 0;
};

// The description copies every property value to format it: when that copy
// fails, what() answers the message and nothing stays allocated.
TEST(ExceptionTest, DescriptionFallsBackToTheMessage) {
  // Static, so that the handler and the table that refers to it outlive the exception and are
  // still there when its property value is destroyed.
  static RefusingHandler handler;
  static const detail::TypeRecord* table[5] = {nullptr, nullptr, nullptr, nullptr,
                                               detail::CustomHandlerEntry(&handler)};
  static const uint8_t body[] = {11};
  exception e("f.cc", 4, "the message", 0);
  // The value itself is a pointer to an int, so the buffer has room for an int* and the int is
  // allocated separately.
  void* data = std::malloc(sizeof(int*));
  *static_cast<int**>(data) = new int(5);
  // Counted by hand, because this value is built directly and not through the handler.
  ++handler.live;
  e.Properties().SetValue(
      "custom", 6,
      detail::AnyValue{detail::TypeView{table, sizeof(int*), 0, body, sizeof(body)}, data, 99});
  // The plain message comes back without the "f.cc(4): " that a complete description starts with.
  EXPECT_STREQ(e.what(), "the message");
  EXPECT_EQ(handler.live, 1);  // the property's own value only
}

TEST(ExceptionTest, CopiesShareTheirData) {
  // Allocated on the heap so that it can be deleted while its copy lives on.
  auto* original = new ResultCodeException("f", 1, "Expression failed", kErrorInvalidArgument);
  ResultCodeException copy(*original);
  EXPECT_EQ(copy.data(), original->data());
  // Builds the text through the original. The same pointer must come from the copy after the
  // original is gone, which shows that the text belongs to the shared data and not to one object.
  const char* text = original->what();
  delete original;
  EXPECT_EQ(copy.what(), text);

  ResultCodeException other("g", 2, "Expression failed", kErrorLocked);
  // Assignment replaces the previous data along with file and line: the result changes from
  // kErrorLocked to that of the copy.
  other = copy;
  EXPECT_EQ(other.GetResult(), kErrorInvalidArgument);
  ResultCodeException& same = other;
  // Assigning an object to itself must not release the data it is about to take.
  other = same;
  EXPECT_EQ(other.line(), 1);

  try {
    // The throw copies the exception once more, and the caught object still points to the same
    // data.
    throw copy;
  } catch (const Exception& caught) {
    EXPECT_EQ(caught.data(), copy.data());
  }
}

// Called through a volatile pointer and keeping a volatile local past the
// call, so that no optimisation turns the recursion into a loop.
int ThrowDeep(int depth);
int (*volatile g_throw_deep)(int) = &ThrowDeep;

__attribute__((noinline)) int ThrowDeep(int depth) {
  volatile int keep = depth;
  // The deepest call throws. Starting from depth 150, calls for 150 down to 0 are then active, 151
  // in all.
  if (depth == 0) throw ResultCodeException("deep", 1, "Expression failed", kErrorLocked);
  const int below = g_throw_deep(depth - 1);
  return below + keep;
}

// Takes the stack as it is here, then throws one of the exception classes.
__attribute__((noinline)) void ThrowAfterProbe(int kind, vector_t<void*>* here) {
  *here = CaptureCallStack(0);
  // The stack was stored just before this switch, so it and the exception's stack differ only in
  // their innermost frames. Each class has its own constructor, and none of their frames may show
  // up in the exception's stack.
  switch (kind) {
    case 0:
      throw ResultCodeException("p", 1, "Expression failed", kErrorLocked);
    case 1:
      throw CheckResultFailedException("p", 2, "Expression failed", kErrorLocked);
    default:
      throw GetInterfaceException("p", 3, 0x6ef3329b, 0, kErrorLocked);
  }
}

// The innermost frame of an exception's stack is the code that threw it:
// every outer frame matches the stack taken just before the throw.
TEST(CallStackTest, StartsAtTheThrowingCode) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    // Declared outside the try block so that the handler can still read it.
    vector_t<void*> here;
    try {
      ThrowAfterProbe(kind, &here);
    } catch (const exception& e) {
      const vector_t<void*>& stack = e.data()->callStack;
      // The probe has one more frame at its inner end, so stack[i] corresponds to here[i + 1].
      ASSERT_EQ(stack.size() + 1, here.size());
      // Starts at 1 because frame 0 is ThrowAfterProbe itself: the throw and the probe are
      // different places in it and have different addresses.
      for (size_t i = 1; i < stack.size(); ++i) EXPECT_EQ(stack[i], here[i + 1]);
    }
  }
}

TEST(CallStackTest, DeepStacksAreTakenWhole) {
  try {
    ThrowDeep(150);
    FAIL();
  } catch (const ResultCodeException& e) {
    // The 151 active recursive calls alone exceed 150, so a capture with a smaller fixed limit
    // would fail here.
    EXPECT_GT(e.data()->callStack.size(), 150u);
    const std::vector<std::string> lines = Lines(e.what());
    // Frame 100 comes after the three heading lines. Its number has three digits and gets no
    // leading space.
    EXPECT_THAT(lines[3 + 100], MatchesRegex("100# [0-9a-f]+"));
  }
  EXPECT_GT(CaptureCallStack(0).size(), 1u);
}

TEST(CallStackTest, ShallowerThanTheSkipIsEmpty) {
  // Skipping more frames than there are gives an empty stack and not an error.
  EXPECT_TRUE(CaptureCallStack(100000).empty());
  // The last constructor argument is the number of frames to skip. With none left the stack
  // heading is still printed, while the properties heading is absent because no property was set.
  const exception e("shallow.cc", 3, "m", 100000);
  EXPECT_TRUE(e.data()->callStack.empty());
  EXPECT_STREQ(e.what(), "shallow.cc(3): m. Call stack:\n");
}

// 32-bit values are printed with 8 hexadecimal digits and 64-bit values with 16, zeros included:
// 0x1234 becomes 0x0000000000001234. A tag without a format of its own prints its number in place
// of the value.
TEST(FormatPropertyTest, ValueFormsByTag) {
  struct Case {
    uint32_t tag;
    uint64_t value;
    const char* expected;
  } cases[] = {
      {detail::kPrimitiveInt32, 0x80000046u, "p=0x80000046"},
      {detail::kPrimitiveUInt32, 0x6ef3329bu, "p=0x6ef3329b"},
      {detail::kPrimitiveInt64, 0x1234u, "p=0x0000000000001234"},
      {detail::kPrimitiveUInt64, ~uint64_t{0}, "p=0xffffffffffffffff"},
      {9, 0, "p=<typeid=9>"},
  };
  for (const Case& c : cases) {
    detail::ExceptionProperty property;
    std::memset(property.name, 0, sizeof(property.name));
    property.name[0] = 'p';
    // The last byte of a name holds the room that is left: 31 characters at most, less the one
    // used here, is 30.
    property.name[31] = 30;
    const uint8_t body[] = {1, static_cast<uint8_t>(c.tag)};
    // The value refers to the table row's own storage, so the row must outlive the property.
    property.value = detail::AnyValue{detail::TypeView{nullptr, 8, 0x1e, body, 2},
                                      &const_cast<uint64_t&>(c.value), c.tag};
    detail::DescriptionString text;
    detail::FormatContext context{&text, FormatSpec()};
    FormatProperty(context, property);
    EXPECT_EQ(std::string(text.data(), text.size()), c.expected);
  }
}

}  // namespace
}  // namespace oru
