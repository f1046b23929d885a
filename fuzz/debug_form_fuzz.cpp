// The debug forms that error texts embed, on arbitrary bytes: the byte-string
// form of an answer body, the debug forms of a header value and a header map,
// the text debug form and the debug form of an ErrorResponse.
//
// Input: any bytes. The whole input is one body, one header value and one
// text; split at NUL bytes it is a list of header names and values in turn.
//
// Checked: the byte-string form is printable ASCII between b" and " and reads
// back to the very bytes; a header value's form is printable ASCII or tab
// between quotes; a header map's form is one line of the pairs in order; the
// text debug form of valid UTF-8 has no control character and reads back to
// the text, and of other bytes is still valid UTF-8 on one line.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/debug_form.hpp"
#include "api/types/debug_form.hpp"
#include "platform/http/header_map.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/text/utf8.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "debug_form_fuzz: %s: \"%.*s\"\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

void check(bool condition, const char* what, std::string_view detail) {
  if (!condition) {
    fail(what, detail);
  }
}

bool all_bytes(std::string_view text, bool (*allowed)(unsigned char)) {
  for (const char c : text) {
    if (!allowed(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

bool printable_ascii(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x7E;
}
bool printable_ascii_or_tab(unsigned char byte) {
  return byte == '\t' || printable_ascii(byte);
}
bool not_control(unsigned char byte) {
  return byte >= 0x20 && byte != 0x7F;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;  // the forms write lowercase digits only
}

// Undoes the byte-string form's escapes; none for a malformed form.
std::optional<std::string> read_byte_string(std::string_view form) {
  if (!form.starts_with("b\"") || !form.ends_with('"') || form.size() < 3) {
    return std::nullopt;
  }
  const std::string_view inner = form.substr(2, form.size() - 3);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '"') {
      return std::nullopt;  // an unescaped quote would end the form early
    }
    if (inner[i] != '\\') {
      out += inner[i];
      continue;
    }
    if (++i == inner.size()) {
      return std::nullopt;
    }
    switch (inner[i]) {
      case '0':
        out += '\0';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x': {
        if (i + 2 >= inner.size()) {
          return std::nullopt;
        }
        const int high = hex_value(inner[i + 1]);
        const int low = hex_value(inner[i + 2]);
        if (high < 0 || low < 0) {
          return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// Undoes the text debug form's escapes; none for a malformed form.
std::optional<std::string> read_debug_text(std::string_view form) {
  if (form.size() < 2 || form.front() != '"' || form.back() != '"') {
    return std::nullopt;
  }
  const std::string_view inner = form.substr(1, form.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '"') {
      return std::nullopt;
    }
    if (inner[i] != '\\') {
      out += inner[i];
      continue;
    }
    if (++i == inner.size()) {
      return std::nullopt;
    }
    switch (inner[i]) {
      case '0':
        out += '\0';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case 'u': {
        const auto close = inner.find('}', i);
        if (i + 1 >= inner.size() || inner[i + 1] != '{' || close == std::string_view::npos ||
            close == i + 2 || close - i - 2 > 6 || inner[i + 2] == '0') {
          return std::nullopt;  // \u{ hex } without leading zeros
        }
        char32_t code_point = 0;
        for (std::size_t j = i + 2; j < close; ++j) {
          const int digit = hex_value(inner[j]);
          if (digit < 0) {
            return std::nullopt;
          }
          code_point = code_point * 16 + static_cast<char32_t>(digit);
        }
        if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
          return std::nullopt;
        }
        platform::text::append_utf8(out, code_point);
        i = close;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

void check_header_map(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= input.size()) {
    const auto nul = input.find('\0', start);
    parts.push_back(input.substr(start, nul - start));
    if (nul == std::string_view::npos) {
      break;
    }
    start = nul + 1;
  }
  platform::http::HeaderMap headers;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    headers.append(parts[i], std::string(parts[i + 1]));
  }
  const std::string form = api::header_map_debug(headers);
  check(form.starts_with('{') && form.ends_with('}'), "header map form not in braces", form);
  check(form.find_first_of("\r\n") == std::string::npos, "header map form spans lines", form);
  if (headers.entries().empty()) {
    check(form == "{}", "empty header map not {}", form);
    return;
  }
  // The pairs stand in the map's order, each as name, ": " and value.
  std::size_t at = 1;
  for (const auto& [name, value] : headers.entries()) {
    const std::string pair =
        platform::json::debug_text(name) + ": " + api::header_value_debug(value);
    check(form.compare(at, pair.size(), pair) == 0, "header pair out of place", form);
    at += pair.size();
    if (at + 1 < form.size()) {
      check(form.compare(at, 2, ", ") == 0, "header pairs not separated by \", \"", form);
      at += 2;
    }
  }
  check(at + 1 == form.size(), "header map form has extra text", form);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string bytes_form;
  api::write_byte_string_debug(input, [&](std::string_view piece) { bytes_form += piece; });
  check(all_bytes(bytes_form, printable_ascii), "byte-string form not printable ASCII", bytes_form);
  const auto bytes_back = read_byte_string(bytes_form);
  check(bytes_back && *bytes_back == input, "byte-string form does not read back", bytes_form);

  const std::string value_form = api::header_value_debug(input);
  check(all_bytes(value_form, printable_ascii_or_tab), "header value form not printable",
        value_form);
  check(value_form.size() >= 2 && value_form.front() == '"' && value_form.back() == '"',
        "header value form not in quotes", value_form);

  check_header_map(input);

  const std::string text_form = platform::json::debug_text(input);
  check(platform::text::is_valid_utf8(text_form), "text debug form not UTF-8", text_form);
  check(all_bytes(text_form, [](unsigned char b) { return b >= 0x80 || not_control(b); }),
        "control character in the text debug form", text_form);
  if (platform::text::is_valid_utf8(input)) {
    const auto text_back = read_debug_text(text_form);
    check(text_back && *text_back == input, "text debug form does not read back", text_form);
  }

  if (platform::text::is_valid_utf8(input)) {
    const std::string response_form =
        api::types::debug_form(api::types::ErrorResponse{std::string(input)});
    check(response_form == "ErrorResponse { message: " + text_form + " }",
          "ErrorResponse debug form", response_form);
  }
  return 0;
}
