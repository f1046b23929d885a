/*
 * Formats an HTTP error for display: a fixed text for its kind, then the URL in parentheses when
 * one is set, and in the alternate form each cause in order after a colon.
 */
#include "platform/http/error.hpp"

#include <utility>

namespace platform::http {

namespace {

// The display text of each kind.
std::string_view kind_text(Error::Kind kind) {
  switch (kind) {
    case Error::Kind::Builder:
      return "builder error";
    case Error::Kind::Request:
      return "error sending request";
    case Error::Kind::Redirect:
      return "error following redirect";
    case Error::Kind::Decode:
      return "error decoding response body";
    case Error::Kind::Body:
      return "request or response body error";
    case Error::Kind::Status:
      return "HTTP status error";
    case Error::Kind::Upgrade:
      return "error upgrading connection";
  }
  // Reached only for a value outside the listed kinds, such as one cast from an integer.
  return "error";
}

}  // namespace

Error::Error(Kind kind, std::optional<std::string> url, std::vector<std::string> causes)
    : kind_(kind), url_(std::move(url)), causes_(std::move(causes)) {}

std::string Error::display() const {
  std::string text(kind_text(kind_));
  if (url_) {
    text += " for url (";
    text += *url_;
    text += ')';
  }
  return text;
}

// Kind Request with url "u" and causes "a" and "b" gives "error sending request for url (u): a:
// b".
std::string Error::display_alternate() const {
  std::string text = display();
  for (const auto& cause : causes_) {
    text += ": ";
    text += cause;
  }
  return text;
}

}  // namespace platform::http
