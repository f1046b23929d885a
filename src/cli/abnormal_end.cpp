#include "cli/abnormal_end.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace cli {

namespace {

constexpr int kAbnormalEndStatus = 101;
constexpr std::string_view kFailedWrite = "failed writing to ";

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

void abnormal_end(std::string_view text) {
  std::string diagnostic = "brivet-zendral: abnormal end: ";
  diagnostic.append(text);
  diagnostic.push_back('\n');
  // Nothing more can be done when standard error itself is gone.
  (void)write_all(STDERR_FILENO, diagnostic);
  std::_Exit(kAbnormalEndStatus);
}

void write_or_abort(int fd, std::string_view bytes) {
  if (!write_all(fd, bytes)) {
    std::string text(kFailedWrite);
    text.append(fd == STDOUT_FILENO ? "stdout" : fd == STDERR_FILENO ? "stderr" : "output");
    abnormal_end(text);
  }
}

}  // namespace cli
