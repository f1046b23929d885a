#pragma once

#include <string>
#include <variant>
#include <vector>

#include "api/types/records.hpp"

namespace api::types {

struct Signature;

struct Ed25519Scheme {
  std::string pub_key;
  std::string signature;
  friend bool operator==(const Ed25519Scheme&, const Ed25519Scheme&) = default;
};

struct PasskeyScheme {
  std::string authenticator_data;
  std::string client_data;
  std::string pub_key;
  std::string signature;
  friend bool operator==(const PasskeyScheme&, const PasskeyScheme&) = default;
};

struct MultisigScheme {
  MultisigPubKey pub_key;
  std::vector<Signature> signatures;
  friend bool operator==(const MultisigScheme&, const MultisigScheme&) = default;
};

/// One of three signature schemes; written as an object with exactly one key
/// naming the scheme.
struct Signature {
  std::variant<Ed25519Scheme, PasskeyScheme, MultisigScheme> scheme;
  friend bool operator==(const Signature&, const Signature&) = default;
};

/// A signed intent.
struct BaseSignedMessage {
  Intent payload;
  Signature signature;
  friend bool operator==(const BaseSignedMessage&, const BaseSignedMessage&) = default;
};

}  // namespace api::types
