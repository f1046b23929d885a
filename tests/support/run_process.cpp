/*
 * Runs a program with posix_spawn and collects its output and exit status. Each of standard output
 * and standard error is wired to a pipe according to its OutputMode, and standard input gets
 * either its own pipe or a closed descriptor. A single poll loop then drains both outputs and
 * feeds the input, without blocking, until all three pipe ends are closed or the time limit
 * passes. Finally the child is reaped with waitpid.
 */
#include "support/run_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

namespace test_support {

namespace {

// Exit status reported when no program ran at all (pipe or spawn failure); the reason is put on
// standard_error.
constexpr int kCannotStart = 127;

// Both ends start at -1, so close_fd and poll (which skips negative descriptors) treat an end that
// was never opened as already gone.
struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    std::array<int, 2> fds{};
    // O_CLOEXEC keeps stray pipe ends out of the program. Only the ends that dup2 places on 0, 1
    // or 2 survive exec. Otherwise a child holding the input pipe's write end would never see end
    // of input.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
      return false;
    }
    read = fds[0];
    write = fds[1];
    return true;
  }
};

// Resetting to -1 makes a second call harmless and tells the poll loop that this end is finished.
void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// The pointers point into `strings`, so the vector must outlive the spawn. The trailing nullptr
// ends the list, as exec requires.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) {
    out.push_back(const_cast<char*>(s.c_str()));
  }
  out.push_back(nullptr);
  return out;
}

}  // namespace

ProcessResult run_process(const ProcessInput& input) {
  ProcessResult result;
  Pipe out;
  Pipe err;
  Pipe in;
  // The input pipe is opened only when there is input to give.
  if (!out.open() || !err.open() || (input.standard_input && !in.open())) {
    result.exit_status = kCannotStart;
    result.standard_error = "pipe: " + std::string(std::strerror(errno));
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input.standard_input) {
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  }
  // Either closes the program's descriptor `fd` or points it at the pipe's write end.
  const auto connect = [&](OutputMode mode, Pipe& pipe, int fd) {
    if (mode == OutputMode::Closed) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else {
      // The flag belongs to the open file description, which the program's
      // descriptor shares with this one; the reading end keeps blocking.
      if (mode == OutputMode::CapturedNonBlocking) {
        ::fcntl(pipe.write, F_SETFL, O_NONBLOCK);
      }
      posix_spawn_file_actions_adddup2(&actions, pipe.write, fd);
    }
    // Closed and ReaderGone drop the read end now, so the loop never polls it. With ReaderGone the
    // program has no reader left and its writes get EPIPE.
    if (mode == OutputMode::Closed || mode == OutputMode::ReaderGone) {
      close_fd(pipe.read);
    }
  };
  connect(input.standard_output, out, STDOUT_FILENO);
  connect(input.standard_error, err, STDERR_FILENO);
  if (input.working_directory) {
    posix_spawn_file_actions_addchdir_np(&actions, input.working_directory->c_str());
  }
  // Writing to the input of a program that has already ended must fail
  // with EPIPE here instead of killing the test; the program itself starts
  // with the default disposition.
  ::signal(SIGPIPE, SIG_IGN);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv = pointers(input.argv);
  std::vector<char*> envp = pointers(input.environment);
  pid_t pid = -1;
  // argv.at(0) throws on an empty argv. posix_spawn does not search PATH, and envp is the whole
  // environment of the program.
  const int spawned = ::posix_spawn(&pid, input.argv.at(0).c_str(), &actions, &attributes,
                                    argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent must drop the child's ends. While it holds a write end, the matching read end never
  // reaches end of file.
  close_fd(out.write);
  close_fd(err.write);
  close_fd(in.read);
  if (spawned != 0) {
    close_fd(out.read);
    close_fd(err.read);
    close_fd(in.write);
    result.exit_status = kCannotStart;
    result.standard_error = "posix_spawn: " + std::string(std::strerror(spawned));
    return result;
  }

  // A program that never reads its input must not block us on a full pipe.
  if (in.write >= 0) {
    ::fcntl(in.write, F_SETFL, O_NONBLOCK);
  }
  // Both branches as views: a conditional of string and literal would make a
  // temporary string, and the view would outlive it.
  std::string_view pending_input =
      input.standard_input ? std::string_view(*input.standard_input) : std::string_view();
  // Empty input closes the write end at once, so the program sees end of input on its first read.
  if (in.write >= 0 && pending_input.empty()) {
    close_fd(in.write);
  }
  // The deadline is taken before read_delay, so the delay counts against time_limit.
  const auto deadline = std::chrono::steady_clock::now() + input.time_limit;
  std::this_thread::sleep_for(input.read_delay);
  std::array<char, 65536> buffer{};
  while (out.read >= 0 || err.read >= 0 || in.write >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // On timeout the program is killed and the loop is left; the waitpid below reaps it.
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    std::array<pollfd, 3> fds{
        {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}}};
    // EINTR just loops again with a fresh timeout; any other poll error abandons the loop.
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      break;
    }
    // A hang-up also sets revents; the read then returns 0, which closes that end.
    for (std::size_t i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      int& fd = i == 0 ? out.read : err.read;
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n > 0) {
        (i == 0 ? result.standard_output : result.standard_error)
            .append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close_fd(fd);
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      // The write end is non-blocking, so a partial write advances pending_input and EAGAIN waits
      // for the next POLLOUT. EPIPE, which arrives instead of SIGPIPE, closes the end.
      const ssize_t n = ::write(in.write, pending_input.data(), pending_input.size());
      if (n > 0) {
        pending_input.remove_prefix(static_cast<std::size_t>(n));
      }
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || pending_input.empty()) {
        close_fd(in.write);
      }
    }
  }
  // Any end still open after a timeout or a poll error is closed before waiting.
  close_fd(out.read);
  close_fd(err.read);
  close_fd(in.write);
  int status = 0;
  // After a normal end this collects the exit status; after a timeout it collects the SIGKILL.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Only one of exit_status and signal is set; the other keeps its default of -1 or 0.
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace test_support
