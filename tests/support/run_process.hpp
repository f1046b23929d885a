#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

/// How an output stream of the program is connected.
enum class OutputMode {
  Captured,    // a pipe that the caller reads to its end
  Closed,      // the descriptor is not open at all
  ReaderGone,  // a pipe whose reading end is already closed: writes fail with EPIPE
  // Captured, but the program's end of the pipe is in non-blocking mode, as
  // some process launchers leave it: a write to a full pipe fails with EAGAIN.
  CapturedNonBlocking,
};

/// One run of a program: what it is given.
struct ProcessInput {
  /// The program's path first, then its arguments (raw bytes).
  std::vector<std::string> argv;
  /// The whole environment, as "NAME=value" entries; nothing is inherited.
  std::vector<std::string> environment;
  /// The bytes on standard input, which then ends; none: standard input is
  /// closed (the descriptor is not open at all).
  std::optional<std::string> standard_input;
  OutputMode standard_output = OutputMode::Captured;
  OutputMode standard_error = OutputMode::Captured;
  /// The working directory; none: the caller's.
  std::optional<std::string> working_directory;
  /// The caller reads nothing of either output before this long has passed
  /// since the start: a program that writes more than a pipe holds meets a
  /// full pipe first.
  std::chrono::milliseconds read_delay{0};
  /// After this long the program is killed (and `timed_out` set).
  std::chrono::milliseconds time_limit{10'000};
};

/// What one run produced.
struct ProcessResult {
  std::string standard_output;
  std::string standard_error;
  /// The exit status, or -1 when the program was ended by a signal.
  int exit_status = -1;
  /// The signal that ended the program, or 0.
  int signal = 0;
  bool timed_out = false;
};

/// Runs `input.argv[0]` (a path, not searched in PATH) to its end, capturing
/// both output streams. A program that cannot be started gives exit status
/// 127 and the reason on `standard_error`.
[[nodiscard]] ProcessResult run_process(const ProcessInput& input);

}  // namespace test_support
