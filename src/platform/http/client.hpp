#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/error.hpp"
#include "platform/http/header_map.hpp"
#include "platform/url/url.hpp"

namespace platform::http {

enum class Method { Get, Post, Put, Delete };

/// A request ready to be executed: method, parsed URL (credentials taken
/// out and turned into a Basic Authorization header), headers in order, body.
struct Request {
  Method method = Method::Get;
  url::Url url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool has_body = false;
};

/// Collects a request; a URL that cannot be used is reported by build().
class RequestBuilder {
 public:
  RequestBuilder(Method method, std::string_view url_text);

  /// Appends a header (names compare without regard to case). A name that is
  /// not an HTTP token, or a value holding CR, LF or NUL, makes build() fail.
  RequestBuilder& header(std::string name, std::string value);
  [[nodiscard]] bool has_header(std::string_view name) const;
  /// Each name of `headers` replaces all values of that name.
  RequestBuilder& merge_headers(std::vector<std::pair<std::string, std::string>> headers);
  RequestBuilder& body(std::string bytes);

  /// The request, or the builder error (with the URL where it parsed).
  [[nodiscard]] std::expected<Request, Error> build() &&;

 private:
  // Implementation-defined state.
  struct State;
  std::shared_ptr<State> state_;
};

/// An answer whose status and headers are in; its body is read on demand.
/// Releasing it unread closes the transfer without reading further.
class Response {
 public:
  struct Transfer;  // implementation-defined
  explicit Response(std::unique_ptr<Transfer> transfer);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  [[nodiscard]] std::uint16_t status() const;
  /// The final URL after redirects, serialised.
  [[nodiscard]] const std::string& url() const;
  [[nodiscard]] const HeaderMap& headers() const;

  /// Reads the whole body; a failure is an Error of kind Decode without URL.
  [[nodiscard]] std::expected<std::string, Error> read_body() &&;

 private:
  std::unique_ptr<Transfer> transfer_;
};

struct ClientConfig {
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds timeout{15000};  // whole request, through the body
};

/// One HTTP/1.1 client: executes one request at a time.
class Client {
 public:
  /// Fails only when the TLS set-up cannot be made. The proxy variables of
  /// the environment are read here, once.
  [[nodiscard]] static std::expected<Client, Error> build(ClientConfig config);

  /// Sends the request (following redirects) until the final answer's status
  /// and headers are in. Never sends anything again after a failure.
  [[nodiscard]] std::expected<Response, Error> execute(Request request) const;

 private:
  struct Shared;  // implementation-defined
  explicit Client(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

}  // namespace platform::http
