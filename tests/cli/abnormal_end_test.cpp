#include "cli/abnormal_end.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace cli {
namespace {

[[noreturn]] void throw_length_error() {
  throw std::length_error("sequence too long");
}
[[noreturn]] void throw_bad_alloc() {
  throw std::bad_alloc();
}
[[noreturn]] void throw_int() {
  throw 7;
}

// An exception that escapes (here through a noexcept frame, as one escaping
// main would) reaches the terminate handler, which must end with status 101
// and the diagnostic instead of SIGABRT.
struct UncaughtCase {
  const char* name;
  void (*escape)() noexcept;
  std::string diagnostic;
};

TEST(AbnormalEndDeathTest, UncaughtExceptionsEndWithStatus101) {
  const UncaughtCase cases[] = {
      {"a standard exception, by its text", []() noexcept { throw_length_error(); },
       "brivet-zendral: abnormal end: sequence too long\n"},
      {"memory exhausted", []() noexcept { throw_bad_alloc(); },
       "brivet-zendral: abnormal end: out of memory\n"},
      {"something else", []() noexcept { throw_int(); },
       "brivet-zendral: abnormal end: uncaught exception\n"},
  };
  for (const UncaughtCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          std::set_terminate(end_on_uncaught_exception);
          c.escape();
        },
        ::testing::ExitedWithCode(101), c.diagnostic);
  }
}

// The diagnostic goes to a standard error that is a full pipe in
// non-blocking mode, read only a second later: the reader is slow, not gone,
// and the line must still reach it after everything already in the pipe.
TEST(AbnormalEnd, WaitsForALateReaderOfAFullNonBlockingStandardError) {
  std::array<int, 2> fds{};
  ASSERT_EQ(::pipe2(fds.data(), O_CLOEXEC), 0);
  const int read_end = fds[0];
  const int write_end = fds[1];
  ASSERT_EQ(::fcntl(write_end, F_SETFL, O_NONBLOCK), 0);
  std::string filled;
  const std::string piece(4096, 'f');
  // Bounded: a pipe holds a megabyte at most unless raised by hand.
  for (int i = 0; i < 4096; ++i) {
    const ssize_t n = ::write(write_end, piece.data(), piece.size());
    if (n < 0) {
      ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
      break;
    }
    filled.append(piece, 0, static_cast<std::size_t>(n));
  }
  ASSERT_FALSE(filled.empty());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(write_end, STDERR_FILENO);
    abnormal_end("late reader");
  }
  ::close(write_end);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::string received;
  std::array<char, 65536> buffer{};
  // Bounded by a generous wait for each read, far from real times.
  for (;;) {
    pollfd ready{read_end, POLLIN, 0};
    if (::poll(&ready, 1, 30'000) <= 0) {
      ADD_FAILURE() << "no end of the pipe";
      ::kill(child, SIGKILL);
      break;
    }
    const ssize_t n = ::read(read_end, buffer.data(), buffer.size());
    if (n <= 0) {
      break;
    }
    received.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(read_end);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  ASSERT_TRUE(received.starts_with(filled)) << received.size() << " bytes";
  EXPECT_EQ(received.substr(filled.size()), "brivet-zendral: abnormal end: late reader\n");
}

}  // namespace
}  // namespace cli
