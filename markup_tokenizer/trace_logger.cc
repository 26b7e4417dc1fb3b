/*
 * Ends the trace path: a finished line is either dropped or printed to standard output behind its
 * level's prefix.
 */
#include "markup_tokenizer/trace_logger.h"

#include <cstdio>

namespace trace_impl {

void NullLogger::write(const std::string&, int) {}

bool NullLogger::is_enabled(int) { return false; }

void StdoutLogger::write(const std::string& text, int level) {
  const char* prefix = "INF: ";
  if (level == ap::kTraceWarning) prefix = "WRN: ";
  if (level == ap::kTraceDebug) prefix = "DBG: ";
  std::fputs(prefix, stdout);
  // Written by length, so a NUL inside the text does not end it.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool StdoutLogger::is_enabled(int) { return true; }

}  // namespace trace_impl
