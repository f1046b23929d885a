/*
 * Builds request bodies one field at a time and turns them into wire values. Each builder starts
 * with every field holding a missing-value text, or with the fields of a complete wire value moved
 * in. The rvalue setters replace one field and hand the builder back. try_from consumes the
 * builder and returns either the wire value or the text of the first field, in declaration order,
 * that still holds an error. A builder made from a complete wire value therefore always converts.
 */
#include "api/types/builder.hpp"

#include <utility>

namespace api::types::builder {
namespace {

// The only texts the body builders produce: "no value supplied for " and the
// field's name.
constexpr const char* kMissingPayload = "no value supplied for payload";
constexpr const char* kMissingSignature = "no value supplied for signature";
constexpr const char* kMissingIntentId = "no value supplied for intent_id";
constexpr const char* kMissingUrl = "no value supplied for url";
constexpr const char* kMissingEvidenceExtractorUrl = "no value supplied for evidence_extractor_url";

// Puts a missing-value text on the error side of a field; the text is copied into a std::string,
// so the field owns it.
template <class T>
Field<T> missing(const char* text) {
  return std::unexpected(std::string(text));
}

}  // namespace

// BaseSignedMessage has no setters, so a builder made this way can only fail in try_from, with the
// payload text first.
BaseSignedMessage::BaseSignedMessage()
    : payload_(missing<Intent>(kMissingPayload)),
      signature_(missing<Signature>(kMissingSignature)) {}

BaseSignedMessage::BaseSignedMessage(types::BaseSignedMessage value)
    : payload_(std::move(value.payload)), signature_(std::move(value.signature)) {}

Proposal::Proposal()
    : intent_id_(missing<std::string>(kMissingIntentId)), url_(missing<std::string>(kMissingUrl)) {}

Proposal::Proposal(types::Proposal value)
    : intent_id_(std::move(value.intent_id)), url_(std::move(value.url)) {}

// Rvalue-qualified so that calls chain on a temporary, as in Proposal().intent_id(a).url(b). A
// later call for the same field overwrites the earlier value, and it also replaces a held error
// text with a value.
Proposal Proposal::intent_id(std::string value) && {
  intent_id_ = std::move(value);
  return std::move(*this);
}

Proposal Proposal::url(std::string value) && {
  url_ = std::move(value);
  return std::move(*this);
}

UpdateRuntimeConfigRequest::UpdateRuntimeConfigRequest()
    : evidence_extractor_url_(missing<std::string>(kMissingEvidenceExtractorUrl)) {}

UpdateRuntimeConfigRequest::UpdateRuntimeConfigRequest(types::UpdateRuntimeConfigRequest value)
    : evidence_extractor_url_(std::move(value.evidence_extractor_url)) {}

UpdateRuntimeConfigRequest UpdateRuntimeConfigRequest::evidence_extractor_url(
    std::string value) && {
  evidence_extractor_url_ = std::move(value);
  return std::move(*this);
}

}  // namespace api::types::builder

namespace api::types {

// Fields are checked in order. With both fields missing, the result is the payload text and the
// signature text is dropped.
std::expected<BaseSignedMessage, std::string> try_from(builder::BaseSignedMessage body) {
  if (!body.payload_) {
    return std::unexpected(std::move(body.payload_.error()));
  }
  if (!body.signature_) {
    return std::unexpected(std::move(body.signature_.error()));
  }
  return BaseSignedMessage{std::move(*body.payload_), std::move(*body.signature_)};
}

// Example: Proposal().url("u") fills url, but intent_id still holds its text, so the result is the
// intent_id error.
std::expected<Proposal, std::string> try_from(builder::Proposal body) {
  if (!body.intent_id_) {
    return std::unexpected(std::move(body.intent_id_.error()));
  }
  if (!body.url_) {
    return std::unexpected(std::move(body.url_.error()));
  }
  return Proposal{std::move(*body.intent_id_), std::move(*body.url_)};
}

std::expected<UpdateRuntimeConfigRequest, std::string> try_from(
    builder::UpdateRuntimeConfigRequest body) {
  if (!body.evidence_extractor_url_) {
    return std::unexpected(std::move(body.evidence_extractor_url_.error()));
  }
  return UpdateRuntimeConfigRequest{std::move(*body.evidence_extractor_url_)};
}

}  // namespace api::types
