/*
 * Checks two lookups against tables of expected rows: result code to text, and errno number to
 * result code. Each table is walked by one test that names the failing key in its message and goes
 * on after a mismatch, so one run shows all wrong rows. Texts are compared through a shared helper
 * that also holds the view's length against its terminator. The tests keep no state between them
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/result/result_from_errno.h"
#include "runtime/result/result_text.h"

namespace {

// Turns a view into a string for comparison and checks on the way that the terminator sits exactly
// at `length`. The strlen call needs a non-null, terminated text, so a view into the middle of a
// longer string would fail here.
std::string Text(oru::ResultTextView view) {
  EXPECT_EQ(std::strlen(view.text), view.length) << view.text;
  return std::string(view.text, view.length);
}

// The expected text is a plain pointer, but comparing it with the std::string from Text() compares
// characters, not addresses.
struct TextCase {
  oru::result_t code;
  const char* text;
};

// Every row of both tables, and the gaps around them.
constexpr TextCase kTextCases[] = {
    {0x00000000, "No error"},
    {0x00000001, "False"},
    {0x00000002, "Unknown result code"},
    {0x80000000, "Unknown result code"},
    {0x80000001, "Interface not supported"},
    {0x80000040, "Unexpected"},
    {0x80000041, "Out of memory"},
    {0x80000042, "Not supported"},
    {0x80000043, "Not implemented"},
    {0x80000044, "Buffer too small"},
    {0x80000045, "Access denied"},
    {0x80000046, "Invalid argument"},
    {0x80000047, "Bad cast"},
    {0x80000048, "Unknown result code"},
    {0x80000049, "Unknown result code"},
    {0x8000004a, "Not matched"},
    {0x8000004b, "Unspecified error"},
    {0x8000004c, "Not found"},
    {0x8000004d, "Found"},
    {0x8000004e, "Unknown result code"},
    {0x8000004f, "Locked"},
    {0x80000050, "Not locked"},
    {0x80000051, "Operation cancelled"},
    {0x80000057, "Method not found"},
    {0x80000058, "Stack is empty"},
    {0x80000059, "Media error"},
    {0x8000005a, "Invalid signature"},
    {0x8000005b, "Invalid version"},
    {0x8000005c, "Invalid size"},
    {0x8000005d, "Invalid type"},
    {0x8000005e, "Out of range"},
    {0x80000062, "Out of space"},
    {0x80000063, "Not ready"},
    {0x80000064, "Less than"},
    {0x80000065, "More than"},
    {0x80000066, "Prohibited"},
    {0x80000067, "Already done"},
    {0x80000068, "Need reboot"},
    {0x80000069, "Bases corrupted"},
    {0x8000006a, "Invalid state"},
    {0x8000006b, "Not initialized"},
    {0x8000006c, "Insufficient resources"},
    {0x80000071, "Invalid result"},
    {0x80000072, "Unknown exception"},
    {0x80000076, "Meta information not found"},
    {0x80000077, "Numerical type overflow"},
    {0x80000078, "File is too big"},
    {0x80000079, "Trace level ok"},
    {0x8000007a, "Trace level prohibited"},
    {0x80000100, "Class not found"},
    {0x80000101, "Settings are required"},
    {0x80000102, "Unexpected settings"},
    {0x80000103, "Wrong settings type"},
    {0x80000104, "Wrong settings revision"},
    {0x80000105, "Settings not found"},
    {0x80000106, "Object is untrusted"},
    {0x80000107, "Unknown result code"},
    {0x80000150, "No current exception"},
    {0x80000151, "Exception has no result code"},
    {0x80000152, "Exception with successful result code"},
    {0x80000180, "Property not found"},
    {0x80000221, "Operation timeout"},
    {0x80000300, "Invalid symbol"},
    {0x80000301, "Non dec symbol"},
    {0x80000302, "Non hex symbol"},
    {0x80000303, "Non base64 symbol"},
    {0x80000310, "Syntax error"},
    {0x80000311, "GUID syntax error"},
    {0x80000312, "OID syntax error"},
    {0x80000313, "DateTime syntax error"},
    {0x80000314, "Unknown result code"},
    {0x80010100, "Unspecified platform error"},
    {0x80010101, "Invalid handle"},
    {0x80010102, "File not found"},
    {0x80010103, "Path not found"},
    {0x80010104, "Sharing violation"},
    {0x80010105, "Already exists"},
    {0x80010106, "Wait abandoned"},
    {0x80010107, "Symbol not found"},
    {0x80010108, "Sxs is incorrect"},
    {0x80010109, "Invalid path name"},
    {0x8001010a, "Unknown result code"},
    {0x8001010f, "Unknown result code"},
    {0x80010110, "Cannot open an anonymous level security token"},
    {0x80010111, "Password is invalid"},
    {0x80010112, "Module not found"},
    {0x80010113, "System image bad signature"},
    {0x80010114, "Cloud file request aborted"},
    {0x80010115, "Memory mapping failed"},
    {0x80010116, "Network error"},
    {0x80010117, "System image bad format"},
    {0x80010118, "System shutdown in progress"},
    {0x80010119, "Unknown result code"},
    // Facility 1 without the failure flag finds no row.
    {0x00010100, "Unknown result code"},
    // Facility 6 (POSIX numbers) has no texts.
    {0x80060002, "Unknown result code"},
    {0xffffffff, "Unknown result code"},
};

TEST(ResultText, EveryRowAndGap) {
  for (const TextCase& c : kTextCases) {
    // std::hex stays in force for the rest of the message, so the failing code is printed in the
    // same base as in the table.
    EXPECT_EQ(Text(oru::GetResultText(c.code)), c.text) << std::hex << "code 0x" << c.code;
  }
}

TEST(ResultText, UnknownTextIsNineteenBytes) {
  // The length leaves out the terminator: 7 + 1 + 6 + 1 + 4 characters for "Unknown result code".
  EXPECT_EQ(oru::GetResultText(0x80000048).length, 19u);
}

// The two tables are looked up by the whole value, not by facility.
TEST(ResultText, TablesDoNotAnswerForEachOther) {
  // 0x80010101 has a platform text and 0x80000041 a framework text, so each is asked of the other
  // table here. GetResultText answers both codes, which means it has to reach both tables.
  EXPECT_EQ(Text(oru::GetFrameworkResultText(0x80010101)), "Unknown result code");
  EXPECT_EQ(Text(oru::GetPlatformResultText(0x80000041)), "Unknown result code");
  // Plain success is a row of the framework table, although it carries neither the failure flag
  // nor a facility.
  EXPECT_EQ(Text(oru::GetFrameworkResultText(0)), "No error");
  EXPECT_EQ(Text(oru::GetPlatformResultText(0x80010101)), "Invalid handle");
}

// The number is unsigned, so a negated errno arrives as a huge value: -22 becomes 0xffffffea.
struct ErrnoCase {
  std::uint32_t error;
  oru::result_t code;
};

// Three kinds of rows. Some numbers have a code of their own, and several may share one, as 1 and
// 13 do with 0x80000045. Other numbers up to 0xffff are placed in the low 16 bits of 0x80060000,
// so 35 (0x23) gives 0x80060023. From 0x10000 on the number no longer fits those bits and would
// spill into the facility, so the answer is 0x80010100.
constexpr ErrnoCase kErrnoCases[] = {
    {0, 0},
    {1, 0x80000045},
    {13, 0x80000045},
    {2, 0x80010102},
    {3, 0x80060003},
    {5, 0x80000059},
    {8, 0x80010117},
    {9, 0x80010101},
    {11, 0x8006000b},
    {12, 0x80000041},
    {16, 0x8000004f},
    {26, 0x8000004f},
    {17, 0x80010105},
    {20, 0x80010103},
    {22, 0x80000046},
    {27, 0x80000078},
    {28, 0x80000062},
    {35, 0x80060023},
    {36, 0x8000005c},
    {40, 0x8000006a},
    {75, 0x80000044},
    {110, 0x8006006e},
    {0xffff, 0x8006ffff},
    {0x10000, 0x80010100},
    {static_cast<std::uint32_t>(-1), 0x80010100},
    {static_cast<std::uint32_t>(-22), 0x80010100},
    {0x80000000, 0x80010100},
};

TEST(ResultFromErrno, MapsEveryNumberOfTheTableAndTheRanges) {
  for (const ErrnoCase& c : kErrnoCases) {
    // Both sides of the 16-bit limit are among the rows: 0xffff still keeps its number, 0x10000
    // does not.
    EXPECT_EQ(oru::ResultFromErrno(c.error), c.code) << "error " << c.error;
  }
}

}  // namespace
