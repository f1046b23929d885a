#pragma once

#include <concepts>
#include <expected>
#include <functional>
#include <string>
#include <utility>

#include "api/api_error.hpp"
#include "api/api_response.hpp"
#include "api/ids.hpp"
#include "api/types/builder.hpp"
#include "api/types/records.hpp"
#include "api/types/signature.hpp"

namespace api {
class Client;
}  // namespace api

// One request builder per operation. Each borrows the Client it was made from
// (which outlives it), holds every input as a value or as the text saying it
// is missing, and is consumed by send(), which performs the operation once.
// Setters take the builder by rvalue and return it, so calls chain; none can
// fail, and the last call for an input wins.
namespace api::builder {

/// An input of a request builder: its value or its missing-value text.
template <class T>
using Input = std::expected<T, std::string>;

/// An edit of a body builder: takes it and returns it changed.
template <class F, class Body>
concept BodyEdit =
    std::invocable<F, Body> && std::convertible_to<std::invoke_result_t<F, Body>, Body>;

/// GET /config.
class ConfigGet {
 public:
  explicit ConfigGet(const Client& client) : client_(&client) {}
  [[nodiscard]] std::expected<ApiResponse<types::RuntimeConfigResponse>, ApiError> send() &&;

 private:
  const Client* client_;
};

/// PUT /config with an UpdateRuntimeConfigRequest.
class ConfigPut {
 public:
  explicit ConfigPut(const Client& client) : client_(&client) {}

  /// Replaces the whole body.
  [[nodiscard]] ConfigPut body(types::UpdateRuntimeConfigRequest value) &&;
  /// The body becomes what `edit` returns when handed the body builder.
  template <BodyEdit<types::builder::UpdateRuntimeConfigRequest> F>
  [[nodiscard]] ConfigPut body_map(F&& edit) && {
    body_ = std::invoke(std::forward<F>(edit), std::move(body_));
    return std::move(*this);
  }
  [[nodiscard]] std::expected<ApiResponse<types::RuntimeConfigResponse>, ApiError> send() &&;

 private:
  const Client* client_;
  types::builder::UpdateRuntimeConfigRequest body_;
};

/// GET /intents/{intent_id}.
class IntentsGet {
 public:
  explicit IntentsGet(const Client& client);

  [[nodiscard]] IntentsGet intent_id(IntentId value) &&;
  [[nodiscard]] std::expected<ApiResponse<types::BaseSignedMessage>, ApiError> send() &&;

 private:
  const Client* client_;
  Input<IntentId> intent_id_;
};

/// POST /intents with a BaseSignedMessage; the answer has no value.
class IntentsSubmit {
 public:
  /// The builder in its initial state: an empty body builder.
  [[nodiscard]] static IntentsSubmit make(const Client& client) { return IntentsSubmit(client); }

  /// Replaces the whole body.
  [[nodiscard]] IntentsSubmit body(types::BaseSignedMessage value) &&;
  [[nodiscard]] std::expected<ApiResponse<void>, ApiError> send() &&;

 private:
  explicit IntentsSubmit(const Client& client) : client_(&client) {}

  const Client* client_;
  types::builder::BaseSignedMessage body_;
};

/// POST /proposals with a Proposal; the answer has no value.
class ProposalsSubmit {
 public:
  explicit ProposalsSubmit(const Client& client) : client_(&client) {}

  /// Replaces the whole body.
  [[nodiscard]] ProposalsSubmit body(types::Proposal value) &&;
  /// The body becomes what `edit` returns when handed the body builder.
  template <BodyEdit<types::builder::Proposal> F>
  [[nodiscard]] ProposalsSubmit body_map(F&& edit) && {
    body_ = std::invoke(std::forward<F>(edit), std::move(body_));
    return std::move(*this);
  }
  [[nodiscard]] std::expected<ApiResponse<void>, ApiError> send() &&;

 private:
  const Client* client_;
  types::builder::Proposal body_;
};

/// DELETE /templates/{template_id}; the answer has no value.
class TemplatesDelete {
 public:
  explicit TemplatesDelete(const Client& client);

  [[nodiscard]] TemplatesDelete template_id(TemplateId value) &&;
  [[nodiscard]] std::expected<ApiResponse<void>, ApiError> send() &&;

 private:
  const Client* client_;
  Input<TemplateId> template_id_;
};

/// POST /templates with the template source as text/plain.
class TemplatesSubmit {
 public:
  explicit TemplatesSubmit(const Client& client);

  /// Takes over the buffer as the raw request body; its bytes are not copied.
  [[nodiscard]] TemplatesSubmit body(std::string&& bytes) &&;
  [[nodiscard]] std::expected<ApiResponse<types::CreateTemplateResponse>, ApiError> send() &&;

 private:
  const Client* client_;
  Input<std::string> body_;
};

}  // namespace api::builder
