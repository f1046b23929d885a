#include "cli/system_error.hpp"

#include <array>
#include <cerrno>
#include <cstring>

namespace cli {

namespace {

constexpr std::string_view kNumberOpen = " (os error ";
constexpr std::string_view kNumberClose = ")";

}  // namespace

SystemError SystemError::last() noexcept {
  return SystemError(errno);
}

std::string SystemError::display() const {
  // The GNU form returns the text, which may or may not live in the buffer;
  // it is safe while resolver threads run, unlike strerror.
  std::array<char, 256> buffer{};
  std::string text = ::strerror_r(code_, buffer.data(), buffer.size());
  text.append(kNumberOpen);
  text.append(std::to_string(code_));
  text.append(kNumberClose);
  return text;
}

}  // namespace cli
