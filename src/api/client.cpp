/*
 * Builds the service handle and hands out one request builder per operation. make() without a
 * config sets 15-second connect and whole-request time-outs, then defers to the two-argument
 * make(), which only builds the HTTP client and pairs it with the base URL. Each builder's send()
 * passes its built request back through execute(), which gives it to the HTTP client unchanged.
 * Builders keep a pointer to this Client, so the Client must outlive them.
 */
#include "api/client.hpp"

#include <chrono>
#include <utility>

namespace api {
namespace {

constexpr std::chrono::seconds kConnectTimeout{15};
constexpr std::chrono::seconds kRequestTimeout{15};

}  // namespace

std::expected<Client, platform::http::Error> Client::make(std::string base_url) {
  platform::http::ClientConfig config;
  config.connect_timeout = kConnectTimeout;
  config.timeout = kRequestTimeout;
  return make(std::move(base_url), config);
}

std::expected<Client, platform::http::Error> Client::make(std::string base_url,
                                                          platform::http::ClientConfig config) {
  std::expected<platform::http::Client, platform::http::Error> http =
      platform::http::Client::build(config);
  if (!http) {
    return std::unexpected(std::move(http.error()));
  }
  return Client(std::move(base_url), std::move(*http));
}

std::expected<platform::http::Response, platform::http::Error> Client::execute(
    platform::http::Request request, [[maybe_unused]] std::string_view operation) const {
  // The one place every request passes; nothing is added before or after the
  // exchange, so the operation's name only labels it.
  return http_.execute(std::move(request));
}

builder::ConfigGet Client::config_get() const {
  return builder::ConfigGet(*this);
}
builder::ConfigPut Client::config_put() const {
  return builder::ConfigPut(*this);
}
builder::IntentsGet Client::intents_get() const {
  return builder::IntentsGet(*this);
}
builder::IntentsSubmit Client::intents_submit() const {
  // IntentsSubmit's constructor is private, so its static make() is the only way to create one.
  return builder::IntentsSubmit::make(*this);
}
builder::ProposalsSubmit Client::proposals_submit() const {
  return builder::ProposalsSubmit(*this);
}
builder::TemplatesDelete Client::templates_delete() const {
  return builder::TemplatesDelete(*this);
}
builder::TemplatesSubmit Client::templates_submit() const {
  return builder::TemplatesSubmit(*this);
}

}  // namespace api
