#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::json {

/// One decoded UTF-8 character, or the length of an invalid sequence.
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 1;
  bool valid = false;
};

/// Decodes the character that starts at text[i] (i < text.size()). An invalid
/// sequence (bad lead or continuation byte, overlong form, surrogate, beyond
/// U+10FFFF, truncated) yields valid = false and length 1.
[[nodiscard]] Utf8Char decode_utf8(std::string_view text, std::size_t i);

/// Whether the whole of `text` is valid UTF-8.
[[nodiscard]] bool valid_utf8(std::string_view text);

/// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate).
void append_utf8(std::string& out, char32_t c);

}  // namespace platform::json
