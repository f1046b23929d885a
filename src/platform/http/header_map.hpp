#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

/// The headers of an answer: names in lower case, grouped by name in the order
/// each name first appeared, values (bytes) in the order received.
class HeaderMap {
 public:
  using Entry = std::pair<std::string, std::string>;

  /// Adds a value under `name` (lower-cased), after the values it already has.
  void append(std::string_view name, std::string value);

  /// The first value of `name` (given in lower case), or null.
  [[nodiscard]] const std::string* first(std::string_view name) const;

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

  friend bool operator==(const HeaderMap&, const HeaderMap&) = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace platform::http
