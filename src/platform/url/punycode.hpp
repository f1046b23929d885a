#pragma once

#include <optional>
#include <string>
#include <string_view>

// Punycode (RFC 3492): the Bootstring encoding of Unicode labels as ASCII,
// without the "xn--" prefix.
namespace platform::url {

/// Encodes `label`; nothing when a value overflows 32 bits.
[[nodiscard]] std::optional<std::string> punycode_encode(std::u32string_view label);

/// Decodes `encoded` (letters in either case); nothing when it is not valid
/// Punycode or decodes to something other than Unicode scalar values.
[[nodiscard]] std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace platform::url
