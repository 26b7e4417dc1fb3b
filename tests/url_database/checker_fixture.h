// Helpers of the URL checker tests: matches rendered as "text category/weight"
// and a resolver that answers fixed names.

#ifndef RZK_TESTS_URL_DATABASE_CHECKER_FIXTURE_H_
#define RZK_TESTS_URL_DATABASE_CHECKER_FIXTURE_H_

#include <string>
#include <utility>
#include <vector>

#include "url_database/ip_resolver.h"
#include "url_database/url_checker.h"

namespace rzk::test {

using Texts = std::vector<std::string>;

inline Texts TextsOf(const um::easy::CheckResult& result) {
  Texts texts;
  for (const auto& m : *result.matches) {
    texts.push_back(m.text + " " + std::to_string(m.category) + "/" + std::to_string(m.weight));
  }
  return texts;
}

class FixedResolver : public um::easy::IPResolverI {
 public:
  explicit FixedResolver(std::vector<std::string> names) : names_(std::move(names)) {}
  std::vector<std::string> Resolve(const std::string&) override { return names_; }

 private:
  std::vector<std::string> names_;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_URL_DATABASE_CHECKER_FIXTURE_H_