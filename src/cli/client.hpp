#pragma once

#include "cli/cli_command.hpp"
#include "platform/args/command.hpp"

/// The parser command of one operation: its options, their rules and help
/// texts, and its long about; unnamed. Every call builds it afresh.
[[nodiscard]] platform::args::Command operation_command(CliCommand command);

/// The command-line front end's runner of operations, printing through the
/// output policy `Config`.
template <class Config>
class Cli {
 public:
  /// The parser command of `command` (see operation_command).
  [[nodiscard]] static platform::args::Command get_command(CliCommand command) {
    return operation_command(command);
  }
};
