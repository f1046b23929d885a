#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "api/builder.hpp"
#include "platform/http/client.hpp"
#include "platform/http/error.hpp"

namespace api {

/// The handle on one Zendral service: its base URL text and the one HTTP
/// client through which every operation goes. Read-only once made.
class Client {
 public:
  /// A client whose HTTP client has a connect time-out and a whole-request
  /// time-out of 15 seconds each and nothing else set. The base URL is kept
  /// byte for byte, unchecked. Fails only when the HTTP client cannot be built
  /// (its TLS set-up); the caller treats that as a broken invariant.
  [[nodiscard]] static std::expected<Client, platform::http::Error> make(std::string base_url);
  /// As above, with the HTTP client's time-outs given (tests shorten them).
  [[nodiscard]] static std::expected<Client, platform::http::Error> make(
      std::string base_url, platform::http::ClientConfig config);

  /// The base URL text exactly as given.
  [[nodiscard]] const std::string& base_url() const { return base_url_; }

  /// Hands a built request of the operation `operation` to the HTTP client and
  /// waits for the answer's status and headers.
  [[nodiscard]] std::expected<platform::http::Response, platform::http::Error> execute(
      platform::http::Request request, std::string_view operation) const;

  // One request builder per operation, borrowing this client.
  [[nodiscard]] builder::ConfigGet config_get() const;
  [[nodiscard]] builder::ConfigPut config_put() const;
  [[nodiscard]] builder::IntentsGet intents_get() const;
  [[nodiscard]] builder::IntentsSubmit intents_submit() const;
  [[nodiscard]] builder::ProposalsSubmit proposals_submit() const;
  [[nodiscard]] builder::TemplatesDelete templates_delete() const;
  [[nodiscard]] builder::TemplatesSubmit templates_submit() const;

 private:
  Client(std::string base_url, platform::http::Client http)
      : base_url_(std::move(base_url)), http_(std::move(http)) {}

  std::string base_url_;
  platform::http::Client http_;  // a shared handle
};

}  // namespace api
