#pragma once

#include <functional>

namespace platform::args {

/// Reads one environment variable: its value, or null when it is unset.
using EnvLookup = std::function<const char*(const char* name)>;

/// Whether output to a stream may carry colours. Colour needs a terminal:
/// nothing styled ever reaches a pipe or a file. On a terminal, "NO_COLOR"
/// (set, not empty) turns colour off; "CLICOLOR_FORCE" (set, not "0") turns it
/// on; "CLICOLOR" set to "0" turns it off; otherwise colour is used when
/// "TERM" names a terminal other than "dumb", "CLICOLOR" is set to another
/// value, or "CI" is set.
[[nodiscard]] bool colour_wanted(bool is_terminal, const EnvLookup& env);

/// Where the parser's output may be coloured.
struct Styling {
  bool standard_output = false;
  bool standard_error = false;

  /// Decides for the process's standard output and standard error from their
  /// terminal state and the process environment.
  [[nodiscard]] static Styling detect();
};

}  // namespace platform::args
