// A trace sink that keeps every line, and a scope that installs it as the
// database library's sink and removes it again.

#ifndef RZK_TESTS_SUPPORT_DOZO_CAPTURING_LOGGER_H_
#define RZK_TESTS_SUPPORT_DOZO_CAPTURING_LOGGER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "url_database/trace.h"

namespace rzk::test {

class CapturingLogger : public um::TraceLoggerI {
 public:
  void Write(const std::string& text, int32_t level) override { lines.emplace_back(level, text); }
  // Texts of the lines at `level`.
  std::vector<std::string> At(int32_t level) const;

  std::vector<std::pair<int32_t, std::string>> lines;
};

class ScopedCapture {
 public:
  ScopedCapture();
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;

  CapturingLogger& logger() { return *logger_; }
  std::vector<std::string> warnings() const { return logger_->At(um::Warning); }

 private:
  boost::shared_ptr<CapturingLogger> logger_;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_DOZO_CAPTURING_LOGGER_H_