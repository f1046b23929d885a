#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace api {

/// The registered reason phrase of an HTTP status code; empty when the code
/// has none.
[[nodiscard]] std::string_view reason_phrase(std::uint16_t status);

/// The code in decimal, a space, and its reason phrase, or
/// "<unknown status code>" for a code without one.
[[nodiscard]] std::string status_display(std::uint16_t status);

}  // namespace api
