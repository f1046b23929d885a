#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::http {

/// An error of the HTTP client: a kind, the URL it concerns (serialised,
/// never with credentials) where there is one, and a chain of causes.
class Error {
 public:
  enum class Kind {
    Builder,   // "builder error"
    Request,   // "error sending request"
    Redirect,  // "error following redirect"
    Decode,    // "error decoding response body"
    // The kinds below are never produced by this client; they complete the
    // set of HTTP failures, each with its display text, so that the layers
    // above can name any of them and their messages stay whole if a later
    // feature produces one. A failed read of a body is Decode with a cause of
    // Body's text; a status is never an error here (each operation judges its
    // own); no request asks for a connection upgrade.
    Body,     // "request or response body error"
    Status,   // "HTTP status error"
    Upgrade,  // "error upgrading connection"
  };

  Error(Kind kind, std::optional<std::string> url, std::vector<std::string> causes = {});

  // The program shows only the texts; the kind and URL are the error's
  // content, by which a caller (and the tests) tell failures apart.
  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] const std::optional<std::string>& url() const { return url_; }
  /// Display texts of the causes, outermost first.
  [[nodiscard]] const std::vector<std::string>& causes() const { return causes_; }

  /// The kind's text, then " for url (URL)" when a URL is held.
  [[nodiscard]] std::string display() const;
  /// The display text followed by ": " and each cause in turn.
  [[nodiscard]] std::string display_alternate() const;

 private:
  Kind kind_;
  std::optional<std::string> url_;
  std::vector<std::string> causes_;
};

}  // namespace platform::http
