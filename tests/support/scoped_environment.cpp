/*
 * Environment changes are undone on destruction. Before the first set or unset touches a variable,
 * its value (or its absence) is saved, and the destructor puts every saved one back.
 */
#include "support/scoped_environment.hpp"

#include <algorithm>
#include <cstdlib>

namespace test_support {

ScopedEnvironment::ScopedEnvironment(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    unset(name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  // Restore in reverse so that the earliest saved state wins.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

// Only the first state is kept. For example, set("A","1") followed by set("A","2") saves A's value
// from before both calls, and that is what comes back.
void ScopedEnvironment::remember(const std::string& name) {
  if (std::ranges::any_of(saved_, [&](const auto& entry) { return entry.first == name; })) {
    return;
  }
  const char* value = std::getenv(name.c_str());
  // nullopt marks a variable that was absent, so restoring unsets it.
  saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

ScopedEnvironment& ScopedEnvironment::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
  return *this;
}

ScopedEnvironment& ScopedEnvironment::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
  return *this;
}

std::vector<std::string> ScopedEnvironment::proxy_variables() {
  return {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",   "ALL_PROXY",
          "all_proxy",  "NO_PROXY",   "no_proxy",    "REQUEST_METHOD"};
}

}  // namespace test_support
