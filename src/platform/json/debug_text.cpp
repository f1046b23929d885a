#include "platform/json/debug_text.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/json/unicode_table.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/utf8.hpp"

namespace platform::json {

namespace {

// Ranges are searched by their first code point: upper_bound finds the first range starting above
// c, so only the range before it can hold c.
bool escaped(char32_t c) {
  const auto ranges = escaped_code_point_ranges();
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                   [](char32_t v, const CodePointRange& r) { return v < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->last;
}

void append_hex_escape(std::string& out, char32_t c) {
  out += "\\u{";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = text::kLowerHexDigits[c & 0xF];
    c >>= 4;
  } while (c != 0);
  while (n > 0) {
    out += buf[--n];
  }
  out += '}';
}

}  // namespace

void append_debug_text(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Printable ASCII is by far the common case and needs no table lookup.
    if (byte >= 0x20 && byte < 0x7F) {
      if (byte == '"' || byte == '\\') {
        out += '\\';
      }
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const platform::text::Utf8Step decoded = platform::text::decode_utf8(text, i);
    if (!decoded.valid) {
      // Keep the result valid UTF-8 whatever the input held.
      out += "\xEF\xBF\xBD";
      i += decoded.length;
      continue;
    }
    switch (decoded.code_point) {
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (escaped(decoded.code_point)) {
          append_hex_escape(out, decoded.code_point);
        } else {
          out.append(text.substr(i, decoded.length));
        }
    }
    i += decoded.length;
  }
  out += '"';
}

std::string debug_text(std::string_view text) {
  std::string out;
  // Two bytes for the quotes; escapes can still make it grow.
  out.reserve(text.size() + 2);
  append_debug_text(out, text);
  return out;
}

}  // namespace platform::json
