#pragma once

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "platform/json/error.hpp"
#include "platform/json/reader.hpp"
#include "support/json_reference/value.hpp"

namespace reference::json {

/// Reads JSON values into the tree of values through the public steps of
/// platform::json::Reader (the same steps the compact document builder
/// takes), so that the two forms share their rules, messages and positions
/// but nothing of how they hold what they read.
class TreeReader {
 public:
  explicit TreeReader(platform::json::Reader& reader) noexcept : reader_(reader) {}

  /// Any JSON value at the cursor (white space first). On failure the
  /// reader's error() holds it and `out` is unspecified.
  [[nodiscard]] bool value(Value& out);

 private:
  // The members of an array or object whose opening bracket was consumed;
  // the closing step is the caller's.
  bool array_body(Array& out);
  bool object_body(Object& out);

  platform::json::Reader& reader_;
  // The elements and members of the open containers, innermost last: each
  // container is built from its slice in one exactly sized allocation.
  std::vector<Value> elements_;
  std::vector<Member> members_;
};

/// Reads a whole document as one free JSON value: only white space may
/// follow. The messages and positions are those of
/// platform::json::parse_compact.
[[nodiscard]] std::expected<Value, platform::json::Error> parse(std::string_view document,
                                                                platform::json::Input from);

}  // namespace reference::json
