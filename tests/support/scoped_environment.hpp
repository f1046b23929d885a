#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

/// Sets and unsets environment variables, and restores every one it touched
/// to its earlier state on destruction.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  /// Starts with each of `names` unset.
  explicit ScopedEnvironment(const std::vector<std::string>& names);
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();

  ScopedEnvironment& set(const std::string& name, const std::string& value);
  ScopedEnvironment& unset(const std::string& name);

  /// The variables that choose a proxy (HTTP_PROXY and the rest, both cases).
  [[nodiscard]] static std::vector<std::string> proxy_variables();

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace test_support
