/*
 * Filters captured trace lines by level, keeping their order, and ties the installed trace sink to
 * the lifetime of a scope object.
 */
#include "tests/support/dozo/capturing_logger.h"

#include <boost/make_shared.hpp>

namespace rzk::test {

std::vector<std::string> CapturingLogger::At(int32_t level) const {
  std::vector<std::string> texts;
  for (const auto& [lineLevel, text] : lines) {
    if (lineLevel == level) texts.push_back(text);
  }
  return texts;
}

ScopedCapture::ScopedCapture() : logger_(boost::make_shared<CapturingLogger>()) {
  um::SetTraceLogger(logger_);
}

// Installs an empty pointer, not the logger that was set before.
ScopedCapture::~ScopedCapture() { um::SetTraceLogger(boost::shared_ptr<um::TraceLoggerI>()); }

}  // namespace rzk::test
