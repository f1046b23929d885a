#pragma once

#include <expected>
#include <string>

#include "api/types/records.hpp"
#include "api/types/signature.hpp"

namespace api::types::builder {
class BaseSignedMessage;
class Proposal;
class UpdateRuntimeConfigRequest;
}  // namespace api::types::builder

namespace api::types {

// Each conversion consumes the body builder and yields the wire value, or the
// missing-value text of the first field (in declaration order) that holds one.

/// Checks payload, then signature.
[[nodiscard]] std::expected<BaseSignedMessage, std::string> try_from(
    builder::BaseSignedMessage body);
/// Checks intent_id, then url.
[[nodiscard]] std::expected<Proposal, std::string> try_from(builder::Proposal body);
/// Checks evidence_extractor_url.
[[nodiscard]] std::expected<UpdateRuntimeConfigRequest, std::string> try_from(
    builder::UpdateRuntimeConfigRequest body);

}  // namespace api::types

namespace api::types::builder {

/// A body field: its value, or the text saying that no value was supplied.
template <class T>
using Field = std::expected<T, std::string>;

/// The body of intents submit while it is being filled.
class BaseSignedMessage {
 public:
  /// Every field holds its missing-value text.
  BaseSignedMessage();
  /// Every field holds the wire value's field, moved in.
  explicit BaseSignedMessage(types::BaseSignedMessage value);

 private:
  friend std::expected<types::BaseSignedMessage, std::string> types::try_from(BaseSignedMessage);
  Field<Intent> payload_;
  Field<Signature> signature_;
};

/// The body of proposals submit while it is being filled.
class Proposal {
 public:
  /// Every field holds its missing-value text.
  Proposal();
  /// Every field holds the wire value's field, moved in.
  explicit Proposal(types::Proposal value);

  /// Puts `value` in intent_id; the other field keeps its content.
  [[nodiscard]] Proposal intent_id(std::string value) &&;
  /// Puts `value` in url; the other field keeps its content.
  [[nodiscard]] Proposal url(std::string value) &&;

 private:
  friend std::expected<types::Proposal, std::string> types::try_from(Proposal);
  Field<std::string> intent_id_;
  Field<std::string> url_;
};

/// The body of config put while it is being filled.
class UpdateRuntimeConfigRequest {
 public:
  /// Every field holds its missing-value text.
  UpdateRuntimeConfigRequest();
  /// Every field holds the wire value's field, moved in.
  explicit UpdateRuntimeConfigRequest(types::UpdateRuntimeConfigRequest value);

  /// Puts `value` in evidence_extractor_url.
  [[nodiscard]] UpdateRuntimeConfigRequest evidence_extractor_url(std::string value) &&;

 private:
  friend std::expected<types::UpdateRuntimeConfigRequest, std::string> types::try_from(
      UpdateRuntimeConfigRequest);
  Field<std::string> evidence_extractor_url_;
};

}  // namespace api::types::builder
