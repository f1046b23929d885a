/*
 * Lowers ASCII letters in a copy, and compares two strings byte by byte after lowering each side.
 */
#include "platform/text/ascii.hpp"

#include <algorithm>

namespace platform::text {

std::string ascii_lowercase(std::string_view input) {
  std::string out(input);
  std::ranges::transform(out, out.begin(), ascii_lower);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  // Strings of different lengths compare unequal.
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace platform::text
