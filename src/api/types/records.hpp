#pragma once

#include <cstdint>
#include <string>

#include "platform/json/document.hpp"

namespace api::types {

/// The parameters of an intent. Read from a document, `fields` indexes the
/// document's own bytes (see platform::json::Document).
struct InputMap {
  platform::json::FreeObject fields;
  friend bool operator==(const InputMap&, const InputMap&) = default;
};

/// What a user wants to happen.
struct Intent {
  InputMap attrs;
  std::string id;
  std::string template_id;
  friend bool operator==(const Intent&, const Intent&) = default;
};

/// An agent's proposal for an open intent.
struct Proposal {
  std::string intent_id;
  std::string url;
  friend bool operator==(const Proposal&, const Proposal&) = default;
};

/// The public key of a multisig signature.
struct MultisigPubKey {
  platform::json::FreeObject signers;
  std::int64_t threshold = 0;
  friend bool operator==(const MultisigPubKey&, const MultisigPubKey&) = default;
};

/// The body of every documented error answer.
struct ErrorResponse {
  std::string message;
  friend bool operator==(const ErrorResponse&, const ErrorResponse&) = default;
};

struct RuntimeConfigResponse {
  std::string evidence_extractor_url;
  friend bool operator==(const RuntimeConfigResponse&, const RuntimeConfigResponse&) = default;
};

struct CreateTemplateResponse {
  std::string template_id;
  friend bool operator==(const CreateTemplateResponse&, const CreateTemplateResponse&) = default;
};

struct UpdateRuntimeConfigRequest {
  std::string evidence_extractor_url;
  friend bool operator==(const UpdateRuntimeConfigRequest&,
                         const UpdateRuntimeConfigRequest&) = default;
};

}  // namespace api::types
