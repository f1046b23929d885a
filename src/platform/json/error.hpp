#pragma once

#include <cstddef>
#include <string>

namespace platform::json {

/// Which kind of document is being read. Bytes (an HTTP answer body) must
/// hold valid UTF-8 in every string that is read; text is valid UTF-8 already.
enum class Input { Bytes, Text };

/// The failure of the JSON reader: a message and a position counted in bytes
/// from 1. A line of 0 means no position is known.
struct Error {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  /// The message, then " at line L column C" when the line is not 0.
  [[nodiscard]] std::string display() const;
  /// What display() puts after the message: " at line L column C", or
  /// nothing when the line is 0.
  [[nodiscard]] std::string position_text() const;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace platform::json
