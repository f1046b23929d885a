/*
 * Forms the debug texts that ApiError's messages embed: byte strings as b"..." with escapes,
 * quoted header values, and header maps and responses as brace lists. Byte strings are escaped in
 * 16 KiB slices, and each filled slice goes to the sink before the next is escaped. The other
 * forms build and return one string.
 */
#include "api/debug_form.hpp"

#include <string>

#include "platform/json/debug_text.hpp"
#include "platform/text/ascii.hpp"

namespace api {
namespace {

// leading_zero sets the width: true always gives two digits (0x05 as \x05), while false drops the
// high digit below 0x10 (0x05 as \x5).
void append_hex_byte(std::string& out, unsigned char byte, bool leading_zero) {
  out += "\\x";
  if (leading_zero || byte >= 0x10) {
    out += platform::text::kLowerHexDigits[byte >> 4];
  }
  out += platform::text::kLowerHexDigits[byte & 0x0f];
}

}  // namespace

namespace {

void append_byte_string_bytes(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case 0x00:
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (byte >= 0x20 && byte <= 0x7e) {
          out += c;
        } else {
          append_hex_byte(out, byte, true);
        }
    }
  }
}

// Bytes of the buffer escaped at a time when it is written in pieces.
constexpr std::size_t kPieceBytes = 16 * 1024;

}  // namespace

void write_byte_string_debug(std::string_view bytes,
                             const std::function<void(std::string_view)>& sink) {
  std::string piece;
  // Each input byte becomes at most four output bytes (\x and two digits), plus two for the b"
  // prefix or one for the closing quote.
  piece.reserve(4 * kPieceBytes + 2);
  piece += "b\"";
  while (true) {
    const std::string_view part = bytes.substr(0, kPieceBytes);
    bytes.remove_prefix(part.size());
    append_byte_string_bytes(piece, part);
    // The last slice is not sent here, so the closing quote joins it in a single sink call; an
    // empty buffer gives exactly one call, with b"".
    if (bytes.empty()) {
      break;
    }
    sink(piece);
    piece.clear();
  }
  piece += '"';
  sink(piece);
}

std::string header_value_debug(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"') {
      out += "\\\"";
    } else if (byte == '\t' || (byte >= 0x20 && byte <= 0x7e)) {
      out += c;
    } else {
      append_hex_byte(out, byte, false);
    }
  }
  out += '"';
  return out;
}

std::string header_map_debug(const platform::http::HeaderMap& headers) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, value] : headers.entries()) {
    if (!first) {
      out += ", ";
    }
    first = false;
    platform::json::append_debug_text(out, name);
    out += ": ";
    out += header_value_debug(value);
  }
  out += '}';
  return out;
}

std::string response_debug(const platform::http::Response& response) {
  std::string out = "Response { url: ";
  platform::json::append_debug_text(out, response.url());
  out += ", status: ";
  out += std::to_string(response.status());
  out += ", headers: ";
  out += header_map_debug(response.headers());
  out += " }";
  return out;
}

}  // namespace api
