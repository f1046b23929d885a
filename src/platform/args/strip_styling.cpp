#include "platform/args/strip_styling.hpp"

#include <cstddef>

namespace platform::args {

namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';

bool in_range(char c, unsigned char low, unsigned char high) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= low && byte <= high;
}

// Skips the escape sequence whose escape character is at `pos`; returns the
// position after it (the end of the text when it is cut off).
std::size_t skip_escape(std::string_view text, std::size_t pos) {
  std::size_t i = pos + 1;
  if (i >= text.size()) {
    return i;
  }
  const char kind = text[i];
  if (kind == '[') {
    // Control sequence: parameter and intermediate bytes, then one final byte.
    ++i;
    while (i < text.size() && in_range(text[i], 0x20, 0x3F)) {
      ++i;
    }
    return i < text.size() ? i + 1 : i;
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    // Command strings (OSC, DCS, SOS, PM, APC) run to BEL or to ESC '\'.
    ++i;
    while (i < text.size()) {
      if (text[i] == kBell) {
        return i + 1;
      }
      if (text[i] == kEscape && i + 1 < text.size() && text[i + 1] == '\\') {
        return i + 2;
      }
      ++i;
    }
    return i;
  }
  // Any other sequence: intermediate bytes, then one final byte.
  while (i < text.size() && in_range(text[i], 0x20, 0x2F)) {
    ++i;
  }
  return i < text.size() ? i + 1 : i;
}

}  // namespace

std::string strip_styling(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == kEscape) {
      pos = skip_escape(text, pos);
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    const bool kept_whitespace = c == '\t' || c == '\n' || c == '\f' || c == '\r';
    if ((byte < 0x20 && !kept_whitespace) || byte == 0x7F) {
      ++pos;
      continue;
    }
    // The C1 controls U+0080..U+009F, written as C2 80..C2 9F.
    if (byte == 0xC2 && pos + 1 < text.size() && in_range(text[pos + 1], 0x80, 0x9F)) {
      pos += 2;
      continue;
    }
    out.push_back(c);
    ++pos;
  }
  return out;
}

}  // namespace platform::args
