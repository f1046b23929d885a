#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform::json {

struct Value;

/// A JSON array: its elements in order.
using Array = std::vector<Value>;

/// A free-form object: keys in ascending byte order, each at most once.
/// (std::string compares its chars as unsigned bytes.)
using Object = std::map<std::string, Value, std::less<>>;

/// Any JSON value. A number is exactly one of an unsigned 64-bit integer,
/// a negative 64-bit integer, or a finite double.
struct Value {
  using Storage = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double,
                               std::string, Array, Object>;
  Storage storage = nullptr;

  friend bool operator==(const Value&, const Value&) = default;
};

}  // namespace platform::json
