#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::url {

/// UTS #46 ToASCII of `domain` (UTF-8; an ill-formed sequence reads as U+FFFD,
/// which is disallowed) with the flags the URL Standard sets: nontransitional,
/// CheckBidi and CheckJoiners on, CheckHyphens, UseSTD3ASCIIRules and
/// VerifyDnsLength off. Nothing when an error is recorded.
[[nodiscard]] std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace platform::url
