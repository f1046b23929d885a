#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The one UTF-8 decoder of the program. Ill-formed input is read the way a
// replacing decoder reads it: each maximal ill-formed subsequence (the
// longest prefix of a well-formed sequence, or else a single byte) stands for
// one U+FFFD.
namespace platform::text {

/// U+FFFD REPLACEMENT CHARACTER, what an ill-formed sequence decodes to.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

/// One step of UTF-8 decoding: the code point (U+FFFD for an ill-formed
/// sequence) and how many bytes the step consumed (at least one).
struct Utf8Step {
  char32_t code_point = kReplacementCharacter;
  bool valid = false;
  std::size_t length = 1;
};

/// Decodes the sequence that starts at `pos` (which must be inside `bytes`).
/// An ill-formed sequence consumes its maximal ill-formed subsequence, so that
/// each one becomes exactly one replacement character.
[[nodiscard]] Utf8Step decode_utf8(std::string_view bytes, std::size_t pos) noexcept;

/// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF, nothing cut off).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

/// `bytes` with every maximal ill-formed subsequence replaced by U+FFFD.
[[nodiscard]] std::string to_utf8_lossy(std::string_view bytes);

/// The code points of `bytes`, ill-formed sequences as U+FFFD.
[[nodiscard]] std::u32string to_code_points(std::string_view bytes);

/// Appends the UTF-8 form of `code_point` (at most U+10FFFF, no surrogate).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace platform::text
