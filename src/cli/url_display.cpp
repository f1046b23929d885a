#include "cli/url_display.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/text/ascii.hpp"

namespace cli {

namespace {

constexpr std::string_view kMask = "***";

// Schemes whose authority may follow any number of slashes or backslashes,
// as URL parsers accept them ("http:user:pw@host" included).
constexpr std::array<std::string_view, 6> kSpecialSchemes = {"http", "https", "ws",
                                                             "wss",  "ftp",   "file"};

bool is_scheme_char(char c) {
  return platform::text::is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::string mask_url_password(std::string_view url) {
  std::size_t pos = 0;
  // URL parsers drop leading spaces and control characters.
  while (pos < url.size() && static_cast<unsigned char>(url[pos]) <= 0x20) {
    ++pos;
  }
  const std::size_t scheme_start = pos;
  if (pos >= url.size() || !platform::text::is_ascii_alpha(url[pos])) {
    return std::string(url);
  }
  while (pos < url.size() && is_scheme_char(url[pos])) {
    ++pos;
  }
  if (pos >= url.size() || url[pos] != ':') {
    return std::string(url);
  }
  const std::string_view scheme = url.substr(scheme_start, pos - scheme_start);
  ++pos;
  const bool special = std::any_of(
      kSpecialSchemes.begin(), kSpecialSchemes.end(),
      [&](std::string_view s) { return platform::text::equals_ignoring_ascii_case(scheme, s); });
  if (special) {
    while (pos < url.size() && (url[pos] == '/' || url[pos] == '\\')) {
      ++pos;
    }
  } else if (url.substr(pos, 2) == "//") {
    pos += 2;
  } else {
    return std::string(url);
  }
  const std::size_t authority_start = pos;
  const std::string_view ends = special ? "/?#\\" : "/?#";
  std::size_t authority_end = url.find_first_of(ends, authority_start);
  if (authority_end == std::string_view::npos) {
    authority_end = url.size();
  }
  const std::string_view authority = url.substr(authority_start, authority_end - authority_start);
  // The last "@" ends the user information; the first ":" in it starts the
  // password.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    return std::string(url);
  }
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos || colon + 1 == at) {
    return std::string(url);
  }
  std::string out(url.substr(0, authority_start + colon + 1));
  out.append(kMask);
  out.append(url.substr(authority_start + at));
  return out;
}

}  // namespace cli
