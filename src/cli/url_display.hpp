#pragma once

#include <string>
#include <string_view>

namespace cli {

/// `url` as it may be shown on screen: a password in its user information
/// ("scheme://user:password@host") replaced by "***"; the user name and
/// everything else unchanged. A value without a password comes back as it is.
[[nodiscard]] std::string mask_url_password(std::string_view url);

}  // namespace cli
