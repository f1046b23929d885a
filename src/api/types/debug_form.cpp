/*
 * Renders an ErrorResponse as a one-line debug string: the message goes through the platform's
 * debug-text appender, between fixed braces.
 */
#include "api/types/debug_form.hpp"

#include "platform/json/debug_text.hpp"

namespace api::types {

std::string debug_form(const ErrorResponse& response) {
  std::string out = "ErrorResponse { message: ";
  platform::json::append_debug_text(out, response.message);
  out += " }";
  return out;
}

}  // namespace api::types
