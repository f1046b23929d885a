#include "cli/file_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace cli {

namespace {

constexpr std::size_t kFirstRead = 16 * 1024;

// The two names may or may not be the same number.
bool would_block(int error) noexcept {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// Reads `fd` to its end. `expected_size` (the size a regular file reports)
// sizes the buffer so that a file is read without growing it; one byte more
// lets the end show without another allocation.
std::expected<std::string, SystemError> read_to_end(int fd, std::size_t expected_size) {
  std::string out;
  out.resize(std::max(expected_size + 1, kFirstRead));
  std::size_t length = 0;
  for (;;) {
    if (length == out.size()) {
      out.resize(out.size() * 2);
    }
    const ssize_t n = ::read(fd, out.data() + length, out.size() - length);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(SystemError::last());
    }
    if (n == 0) {
      break;
    }
    length += static_cast<std::size_t>(n);
  }
  out.resize(length);
  return out;
}

std::size_t regular_file_size(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
    return 0;
  }
  return static_cast<std::size_t>(status.st_size);
}

}  // namespace

std::expected<std::string, SystemError> read_file(const std::filesystem::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::unexpected(SystemError::last());
  }
  auto content = read_to_end(fd, regular_file_size(fd));
  ::close(fd);
  return content;
}

std::expected<std::string, SystemError> read_standard_input() {
  return read_to_end(STDIN_FILENO, regular_file_size(STDIN_FILENO));
}

void hold_closed_standard_descriptors() noexcept {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
      continue;
    }
    // Opened the other way round, so that reads of standard input and writes
    // of the two outputs fail as they would have on the closed descriptor.
    const int held = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY));
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

std::expected<void, SystemError> write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (!would_block(errno)) {
      return std::unexpected(SystemError::last());
    }
    // Whatever poll finds besides room (the reader gone, the descriptor
    // closed), the next write reports as its own error.
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
      return std::unexpected(SystemError::last());
    }
  }
  return {};
}

}  // namespace cli
