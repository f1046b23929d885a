#include "platform/args/display_width.hpp"

namespace platform::args {

std::size_t display_width(std::string_view text) noexcept {
  std::size_t width = 0;
  for (const char c : text) {
    // Count lead bytes only: every code point has exactly one.
    if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) {
      ++width;
    }
  }
  return width;
}

}  // namespace platform::args
