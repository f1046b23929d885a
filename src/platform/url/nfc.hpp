#pragma once

#include <string>
#include <string_view>

namespace platform::url {

/// `text` in Unicode Normalization Form C: canonical decomposition, canonical
/// ordering of combining marks, then canonical composition.
[[nodiscard]] std::u32string to_nfc(std::u32string_view text);

}  // namespace platform::url
