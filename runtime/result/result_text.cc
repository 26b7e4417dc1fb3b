/*
 * Maps a result code to fixed text through two constant tables, one for each facility that has
 * rows. GetResultText picks the table from the facility bits, and both table functions share one
 * binary search that compares the whole code, failure flag included. That search depends on the
 * row order, which is checked at compile time, so a misplaced row stops the build instead of
 * hiding texts at run time.
 */
#include "runtime/result/result_text.h"

#include <algorithm>
#include <iterator>

namespace oru {
namespace {

// The length is stored beside the text, so a lookup never scans for the terminator.
struct ResultRow {
  result_t code;
  ResultTextView text;
};

// sizeof counts the terminator of a string literal, hence the minus one: "False" takes 6 bytes and
// gets length 5. The argument must be a literal, since a char pointer would give the size of the
// pointer.
#define ORU_RESULT_ROW(code, text)   \
  {                                  \
    code, { text, sizeof(text) - 1 } \
  }

// Both tables are sorted by code for the binary search below.
constexpr ResultRow kFrameworkRows[] = {
    ORU_RESULT_ROW(0x00000000, "No error"),
    ORU_RESULT_ROW(0x00000001, "False"),
    ORU_RESULT_ROW(0x80000001, "Interface not supported"),
    ORU_RESULT_ROW(0x80000040, "Unexpected"),
    ORU_RESULT_ROW(0x80000041, "Out of memory"),
    ORU_RESULT_ROW(0x80000042, "Not supported"),
    ORU_RESULT_ROW(0x80000043, "Not implemented"),
    ORU_RESULT_ROW(0x80000044, "Buffer too small"),
    ORU_RESULT_ROW(0x80000045, "Access denied"),
    ORU_RESULT_ROW(0x80000046, "Invalid argument"),
    ORU_RESULT_ROW(0x80000047, "Bad cast"),
    ORU_RESULT_ROW(0x8000004a, "Not matched"),
    ORU_RESULT_ROW(0x8000004b, "Unspecified error"),
    ORU_RESULT_ROW(0x8000004c, "Not found"),
    ORU_RESULT_ROW(0x8000004d, "Found"),
    ORU_RESULT_ROW(0x8000004f, "Locked"),
    ORU_RESULT_ROW(0x80000050, "Not locked"),
    ORU_RESULT_ROW(0x80000051, "Operation cancelled"),
    ORU_RESULT_ROW(0x80000057, "Method not found"),
    ORU_RESULT_ROW(0x80000058, "Stack is empty"),
    ORU_RESULT_ROW(0x80000059, "Media error"),
    ORU_RESULT_ROW(0x8000005a, "Invalid signature"),
    ORU_RESULT_ROW(0x8000005b, "Invalid version"),
    ORU_RESULT_ROW(0x8000005c, "Invalid size"),
    ORU_RESULT_ROW(0x8000005d, "Invalid type"),
    ORU_RESULT_ROW(0x8000005e, "Out of range"),
    ORU_RESULT_ROW(0x80000062, "Out of space"),
    ORU_RESULT_ROW(0x80000063, "Not ready"),
    ORU_RESULT_ROW(0x80000064, "Less than"),
    ORU_RESULT_ROW(0x80000065, "More than"),
    ORU_RESULT_ROW(0x80000066, "Prohibited"),
    ORU_RESULT_ROW(0x80000067, "Already done"),
    ORU_RESULT_ROW(0x80000068, "Need reboot"),
    ORU_RESULT_ROW(0x80000069, "Bases corrupted"),
    ORU_RESULT_ROW(0x8000006a, "Invalid state"),
    ORU_RESULT_ROW(0x8000006b, "Not initialized"),
    ORU_RESULT_ROW(0x8000006c, "Insufficient resources"),
    ORU_RESULT_ROW(0x80000071, "Invalid result"),
    ORU_RESULT_ROW(0x80000072, "Unknown exception"),
    ORU_RESULT_ROW(0x80000076, "Meta information not found"),
    ORU_RESULT_ROW(0x80000077, "Numerical type overflow"),
    ORU_RESULT_ROW(0x80000078, "File is too big"),
    ORU_RESULT_ROW(0x80000079, "Trace level ok"),
    ORU_RESULT_ROW(0x8000007a, "Trace level prohibited"),
    ORU_RESULT_ROW(0x80000100, "Class not found"),
    ORU_RESULT_ROW(0x80000101, "Settings are required"),
    ORU_RESULT_ROW(0x80000102, "Unexpected settings"),
    ORU_RESULT_ROW(0x80000103, "Wrong settings type"),
    ORU_RESULT_ROW(0x80000104, "Wrong settings revision"),
    ORU_RESULT_ROW(0x80000105, "Settings not found"),
    ORU_RESULT_ROW(0x80000106, "Object is untrusted"),
    ORU_RESULT_ROW(0x80000150, "No current exception"),
    ORU_RESULT_ROW(0x80000151, "Exception has no result code"),
    ORU_RESULT_ROW(0x80000152, "Exception with successful result code"),
    ORU_RESULT_ROW(0x80000180, "Property not found"),
    ORU_RESULT_ROW(0x80000221, "Operation timeout"),
    ORU_RESULT_ROW(0x80000300, "Invalid symbol"),
    ORU_RESULT_ROW(0x80000301, "Non dec symbol"),
    ORU_RESULT_ROW(0x80000302, "Non hex symbol"),
    ORU_RESULT_ROW(0x80000303, "Non base64 symbol"),
    ORU_RESULT_ROW(0x80000310, "Syntax error"),
    ORU_RESULT_ROW(0x80000311, "GUID syntax error"),
    ORU_RESULT_ROW(0x80000312, "OID syntax error"),
    ORU_RESULT_ROW(0x80000313, "DateTime syntax error"),
};

// The codes are hexadecimal, so the step from 0x80010109 to 0x80010110 leaves six values without a
// row.
constexpr ResultRow kPlatformRows[] = {
    ORU_RESULT_ROW(0x80010100, "Unspecified platform error"),
    ORU_RESULT_ROW(0x80010101, "Invalid handle"),
    ORU_RESULT_ROW(0x80010102, "File not found"),
    ORU_RESULT_ROW(0x80010103, "Path not found"),
    ORU_RESULT_ROW(0x80010104, "Sharing violation"),
    ORU_RESULT_ROW(0x80010105, "Already exists"),
    ORU_RESULT_ROW(0x80010106, "Wait abandoned"),
    ORU_RESULT_ROW(0x80010107, "Symbol not found"),
    ORU_RESULT_ROW(0x80010108, "Sxs is incorrect"),
    ORU_RESULT_ROW(0x80010109, "Invalid path name"),
    ORU_RESULT_ROW(0x80010110, "Cannot open an anonymous level security token"),
    ORU_RESULT_ROW(0x80010111, "Password is invalid"),
    ORU_RESULT_ROW(0x80010112, "Module not found"),
    ORU_RESULT_ROW(0x80010113, "System image bad signature"),
    ORU_RESULT_ROW(0x80010114, "Cloud file request aborted"),
    ORU_RESULT_ROW(0x80010115, "Memory mapping failed"),
    ORU_RESULT_ROW(0x80010116, "Network error"),
    ORU_RESULT_ROW(0x80010117, "System image bad format"),
    ORU_RESULT_ROW(0x80010118, "System shutdown in progress"),
};

#undef ORU_RESULT_ROW

// This length is written by hand and must follow the text: 7 + 1 + 6 + 1 + 4 = 19.
constexpr ResultTextView kUnknownText = {"Unknown result code", 19};

// The order must be strict: equal neighbours fail too, because the search would only ever find the
// first of two rows with one code.
template <std::size_t N>
constexpr bool IsSorted(const ResultRow (&rows)[N]) {
  for (std::size_t i = 1; i < N; ++i) {
    if (rows[i - 1].code >= rows[i].code) return false;
  }
  return true;
}
static_assert(IsSorted(kFrameworkRows) && IsSorted(kPlatformRows));
// The row counts are pinned as well, so adding or removing a row needs the matching number changed
// here.
static_assert(std::size(kFrameworkRows) == 64 && std::size(kPlatformRows) == 19);

template <std::size_t N>
ResultTextView Lookup(const ResultRow (&rows)[N], result_t code) {
  const ResultRow* end = rows + N;
  // The search gives the first row not below the code, which may belong to a later code.
  // 0x80000048 has no row and stops at 0x8000004a, so the equality test rejects it; 0x80000314
  // lies past the last framework row and gives `end`, which must be ruled out before the row is
  // read.
  const ResultRow* row =
      std::lower_bound(rows, end, code, [](const ResultRow& r, result_t c) { return r.code < c; });
  if (row != end && row->code == code) return row->text;
  return kUnknownText;
}

}  // namespace

ResultTextView GetFrameworkResultText(result_t code) { return Lookup(kFrameworkRows, code); }

ResultTextView GetPlatformResultText(result_t code) { return Lookup(kPlatformRows, code); }

ResultTextView GetResultText(result_t code) {
  // The mask drops the failure bit: 0x80010102 shifted is 0x8001, masked 1, so the platform table
  // answers "File not found".
  switch ((code >> 16) & 0x7fff) {
    case 0:
      return GetFrameworkResultText(code);
    case 1:
      return GetPlatformResultText(code);
    // POSIX numbers without a code of their own end here, such as 0x80060004 (facility 6) for
    // error number 4.
    default:
      return kUnknownText;
  }
}

}  // namespace oru
