#pragma once

#include <string>
#include <string_view>

namespace platform::args {

/// `text` without terminal styling: every escape sequence (introduced by the
/// escape character) and every control character other than tab, line feed,
/// form feed and carriage return is dropped; all other text is kept as it is.
[[nodiscard]] std::string strip_styling(std::string_view text);

}  // namespace platform::args
