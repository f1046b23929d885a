#include "platform/json/error.hpp"

namespace platform::json {

std::string Error::display() const {
  if (line == 0) {
    return message;
  }
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace platform::json
