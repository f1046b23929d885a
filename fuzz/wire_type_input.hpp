// How the fuzz targets that read wire types take their input: one selector
// byte, then the document. The selector picks the wire type (byte % 13, in
// the order of the table below) and the source (answer bytes when
// byte / 13 is even, file text otherwise). fuzz/make_seeds.py numbers its
// seeds the same way, so every such target starts from the same seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "api/types/json_form.hpp"
#include "platform/text/utf8.hpp"

namespace fuzzing {

/// One input taken apart: the document and where it comes from, plus a
/// chunk size (1 to 61) for the targets that write through a small sink.
struct WireTypeInput {
  std::string_view document;
  platform::json::Input from;
  std::size_t chunk;
};

/// Takes the input apart and calls Target::run<T>(type name, input) for the
/// wire type T it selects. Returns the input, or nothing for an empty one
/// and for text that is not valid UTF-8 (the front end refuses such a file
/// before reading it).
template <class Target>
std::optional<WireTypeInput> run_on_wire_type(const std::uint8_t* data, std::size_t size) {
  namespace types = api::types;
  using Run = void (*)(std::string_view, const WireTypeInput&);
  struct Type {
    std::string_view name;
    Run run;
  };
  static constexpr Type kTypes[] = {
      {"Intent", &Target::template run<types::Intent>},
      {"InputMap", &Target::template run<types::InputMap>},
      {"Proposal", &Target::template run<types::Proposal>},
      {"MultisigPubKey", &Target::template run<types::MultisigPubKey>},
      {"ErrorResponse", &Target::template run<types::ErrorResponse>},
      {"RuntimeConfigResponse", &Target::template run<types::RuntimeConfigResponse>},
      {"CreateTemplateResponse", &Target::template run<types::CreateTemplateResponse>},
      {"UpdateRuntimeConfigRequest", &Target::template run<types::UpdateRuntimeConfigRequest>},
      {"BaseSignedMessage", &Target::template run<types::BaseSignedMessage>},
      {"Signature", &Target::template run<types::Signature>},
      {"Ed25519Scheme", &Target::template run<types::Ed25519Scheme>},
      {"PasskeyScheme", &Target::template run<types::PasskeyScheme>},
      {"MultisigScheme", &Target::template run<types::MultisigScheme>},
  };
  constexpr std::size_t kTypeCount = std::size(kTypes);
  static_assert(kTypeCount == 13, "fuzz/make_seeds.py numbers its seeds by 13 types");

  if (size == 0) {
    return std::nullopt;
  }
  const std::size_t selector = data[0];
  const WireTypeInput input{
      std::string_view(reinterpret_cast<const char*>(data + 1), size - 1),
      (selector / kTypeCount) % 2 == 0 ? platform::json::Input::Bytes : platform::json::Input::Text,
      1 + selector % 61};
  if (input.from == platform::json::Input::Text && !platform::text::is_valid_utf8(input.document)) {
    return std::nullopt;
  }
  const Type& chosen = kTypes[selector % kTypeCount];
  chosen.run(chosen.name, input);
  return input;
}

}  // namespace fuzzing
