#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/http/client.hpp"
#include "platform/http/header_map.hpp"

// The debug forms that the texts of ApiError embed.
namespace api {

/// A byte buffer as b"...": \0 \t \n \r \" \\ short escapes, other bytes
/// outside 0x20..0x7E as \x and two lowercase hexadecimal digits. The text
/// is handed to `sink` in pieces of bounded size, so that a huge buffer is
/// never copied whole.
void write_byte_string_debug(std::string_view bytes,
                             const std::function<void(std::string_view)>& sink);

/// One header value in double quotes: only the double quote is escaped
/// briefly; tab and 0x20..0x7E stay raw; every other byte is \x and its
/// lowercase hexadecimal value without a leading zero.
[[nodiscard]] std::string header_value_debug(std::string_view value);

/// {"name": "value", ...}, one pair per value in the map's order; {} when empty.
[[nodiscard]] std::string header_map_debug(const platform::http::HeaderMap& headers);

/// Response { url: "...", status: N, headers: {...} }; the body takes no part.
[[nodiscard]] std::string response_debug(const platform::http::Response& response);

}  // namespace api
