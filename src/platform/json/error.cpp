/*
 * Formats a reader failure as its message, followed by line and column when line is not 0.
 */
#include "platform/json/error.hpp"

namespace platform::json {

std::string Error::display() const {
  return message + position_text();
}

std::string Error::position_text() const {
  if (line == 0) {
    return {};
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace platform::json
