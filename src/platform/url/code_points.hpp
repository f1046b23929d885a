#pragma once

#include <string>
#include <string_view>

#include "platform/url/url.hpp"

// Byte-level helpers shared by the URL parser and the host parser. The parser
// works on UTF-8 bytes: every byte of a multi-byte sequence is above 0x7E and
// so in every percent-encode set, which makes encoding byte by byte the same
// as encoding code point by code point.
namespace platform::url {

/// Whether `byte` belongs to `set`.
[[nodiscard]] bool in_encode_set(unsigned char byte, EncodeSet set);

/// Appends `input` to `out`, each byte in `set` percent-encoded.
void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set);

[[nodiscard]] constexpr bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
[[nodiscard]] constexpr bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
[[nodiscard]] constexpr bool is_ascii_hex_digit(int c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
[[nodiscard]] constexpr bool is_ascii_alphanumeric(int c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
[[nodiscard]] constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] constexpr unsigned hex_value(int c) {
  if (is_ascii_digit(c)) {
    return static_cast<unsigned>(c - '0');
  }
  return static_cast<unsigned>(ascii_lower(static_cast<char>(c)) - 'a' + 10);
}

/// `input` with ASCII upper-case letters lowered.
[[nodiscard]] std::string ascii_lowercase(std::string_view input);

}  // namespace platform::url
