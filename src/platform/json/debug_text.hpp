#pragma once

#include <string>
#include <string_view>

namespace platform::json {

/// The text debug form: the text between double quotes, with `"` and `\`
/// escaped by a backslash, tab, carriage return, line feed and NUL as \t, \r,
/// \n and \0, every other unprintable or Grapheme_Extend character as
/// \u{hex}, and everything else (non-ASCII and the single quote included)
/// unchanged. Bytes that are not valid UTF-8 are shown as U+FFFD.
[[nodiscard]] std::string debug_text(std::string_view text);

/// Appends the text debug form of `text` to `out`.
void append_debug_text(std::string& out, std::string_view text);

}  // namespace platform::json
