#pragma once

#include <cstddef>
#include <string_view>

namespace platform::args {

/// The number of code points in `text`, the width used to align help columns.
[[nodiscard]] std::size_t display_width(std::string_view text) noexcept;

}  // namespace platform::args
