#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::url {

/// The host parser: `input` (UTF-8, possibly percent-encoded) as a domain, an
/// IPv4 address, a bracketed IPv6 address or, when `is_opaque`, an opaque
/// host. Gives the host serialised (IPv6 in brackets), or nothing on failure.
[[nodiscard]] std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace platform::url
