#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/error.hpp"
#include "platform/url/url.hpp"

namespace platform::http {

enum class Method { Get, Post, Put, Delete };

/// Whether the client speaks the URL scheme `scheme` ("http", "https").
[[nodiscard]] bool is_http_scheme(std::string_view scheme);

/// The method's name as written on the request line.
[[nodiscard]] std::string_view method_name(Method method);

/// A request ready to be executed: method, parsed URL (credentials taken
/// out and turned into a Basic Authorization header), headers in order, body.
struct Request {
  Method method = Method::Get;
  url::Url url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool has_body = false;
};

/// Whether `headers` hold a header called `name` (compared without regard to case).
[[nodiscard]] bool has_header(const std::vector<std::pair<std::string, std::string>>& headers,
                              std::string_view name);

/// Collects a request; a URL that cannot be used is reported by build().
class RequestBuilder {
 public:
  RequestBuilder(Method method, std::string_view url_text);

  /// Appends a header (names compare without regard to case). A name that is
  /// not an HTTP token, or a value holding CR, LF or NUL, makes build() fail.
  RequestBuilder& header(std::string name, std::string value);
  [[nodiscard]] bool has_header(std::string_view name) const;
  RequestBuilder& body(std::string bytes);

  /// The request, or the builder error (with the URL where it parsed).
  [[nodiscard]] std::expected<Request, Error> build() &&;

 private:
  // Implementation-defined state.
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::http
