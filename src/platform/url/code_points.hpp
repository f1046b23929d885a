#pragma once

#include <string>
#include <string_view>

#include "platform/text/ascii.hpp"
#include "platform/url/url.hpp"

// Byte-level helpers shared by the URL parser and the host parser. The parser
// works on UTF-8 bytes: every byte of a multi-byte sequence is above 0x7E and
// so in every percent-encode set, which makes encoding byte by byte the same
// as encoding code point by code point.
namespace platform::url {

/// Appends `input` to `out`, each byte in `set` percent-encoded.
void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set);

using text::ascii_lower;
using text::ascii_lowercase;
using text::equals_ignoring_ascii_case;
using text::is_ascii_alpha;
using text::is_ascii_alphanumeric;
using text::is_ascii_digit;
using text::is_ascii_hex_digit;

/// The value of `c`, which must be a hex digit.
[[nodiscard]] constexpr unsigned hex_value(int c) {
  return static_cast<unsigned>(text::hex_digit_value(c));
}

}  // namespace platform::url
