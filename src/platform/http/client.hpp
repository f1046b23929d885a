#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <utility>

#include "platform/http/error.hpp"
#include "platform/http/request.hpp"
#include "platform/http/response.hpp"

namespace platform::http {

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
