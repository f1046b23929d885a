#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::args {

/// One step of UTF-8 decoding: the code point, or none for an ill-formed
/// sequence, and how many bytes the step consumed (at least one).
struct Utf8Step {
  char32_t code_point = 0;
  bool valid = false;
  std::size_t length = 1;
};

/// Decodes the sequence that starts at `pos` (which must be inside `bytes`).
/// An ill-formed sequence consumes its maximal valid prefix, so that each one
/// becomes exactly one replacement character.
[[nodiscard]] Utf8Step decode_utf8(std::string_view bytes, std::size_t pos) noexcept;

/// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

/// `bytes` with every ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string to_utf8_lossy(std::string_view bytes);

/// The code points of `bytes`, ill-formed sequences as U+FFFD.
[[nodiscard]] std::u32string to_code_points(std::string_view bytes);

/// Appends the UTF-8 form of `code_point` to `out`.
void append_utf8(std::string& out, char32_t code_point);

/// The number of code points in `text`, the width used to align help columns.
[[nodiscard]] std::size_t display_width(std::string_view text) noexcept;

}  // namespace platform::args
