#pragma once

#include <span>
#include <string>

namespace cli {

/// Runs one command line to its end: builds the command tree, parses `words`
/// (the program's path first), makes the Client from the base URL and runs the
/// chosen operation through `Cli::execute` with `JsonOutput`. Returns the exit
/// status when the run ends normally: 0 after a printed answer, or the
/// parser's status after its help, version or usage text. A failed operation
/// is reported on standard error ("error: " and its text) and ends the process
/// at once with status 1.
[[nodiscard]] int main_body(std::span<const std::string> words);

}  // namespace cli
