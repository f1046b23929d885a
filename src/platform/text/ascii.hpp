#pragma once

#include <string>
#include <string_view>

// ASCII classification, case folding and hex digits: the byte-level rules of
// protocols (URL schemes and hosts, header names, escapes), which must not
// follow the C locale's notion of letters. Bytes above 0x7F are never letters
// or digits here and are left unchanged.
namespace platform::text {

/// Hex digits for writing a nibble (index 0 to 15), lower case.
inline constexpr std::string_view kLowerHexDigits = "0123456789abcdef";
/// Hex digits for writing a nibble (index 0 to 15), upper case.
inline constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";

[[nodiscard]] constexpr bool is_ascii_upper(int c) noexcept {
  return c >= 'A' && c <= 'Z';
}
[[nodiscard]] constexpr bool is_ascii_lower(int c) noexcept {
  return c >= 'a' && c <= 'z';
}
[[nodiscard]] constexpr bool is_ascii_alpha(int c) noexcept {
  return is_ascii_upper(c) || is_ascii_lower(c);
}
[[nodiscard]] constexpr bool is_ascii_digit(int c) noexcept {
  return c >= '0' && c <= '9';
}
[[nodiscard]] constexpr bool is_ascii_alphanumeric(int c) noexcept {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
[[nodiscard]] constexpr bool is_ascii_hex_digit(int c) noexcept {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// `c` lowered when it is an ASCII upper-case letter, else `c` itself.
[[nodiscard]] constexpr char ascii_lower(char c) noexcept {
  return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The value (0 to 15) of the hex digit `c`, or -1 when `c` is none.
[[nodiscard]] constexpr int hex_digit_value(int c) noexcept {
  if (is_ascii_digit(c)) {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

/// `input` with its ASCII upper-case letters lowered.
[[nodiscard]] std::string ascii_lowercase(std::string_view input);

/// Whether `a` and `b` are equal once their ASCII letters are lowered.
[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

}  // namespace platform::text
