#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::url {

/// The host parser: `input` (UTF-8, possibly percent-encoded) as a domain, an
/// IPv4 address, a bracketed IPv6 address or, when `is_opaque`, an opaque
/// host. Gives the host serialised (IPv6 in brackets), or nothing on failure.
[[nodiscard]] std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

/// Domain to ASCII with the URL Standard's parameters (UTS #46
/// non-transitional, CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off,
/// CheckBidi and CheckJoiners on), including the forbidden-domain-code-point
/// check. `domain` is well-formed UTF-8. Nothing on failure.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace platform::url
