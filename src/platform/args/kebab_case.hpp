#pragma once

#include <string>
#include <string_view>

namespace platform::args {

/// `text` in kebab case: ASCII letters and digits kept (letters lowered),
/// words split at case changes, at a digit followed by a letter and at every
/// run of other characters (non-ASCII letters included), those characters
/// themselves dropped. "JSONBody" -> "json-body", "id2Name" -> "id2-name".
[[nodiscard]] std::string to_kebab_case(std::string_view text);

}  // namespace platform::args
