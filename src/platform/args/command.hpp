#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/args/arg.hpp"

namespace platform::args {

/// One command of a command tree: its arguments and subcommands, texts and
/// rules. The parser adds `-h`/`--help` to every command, `-V`/`--version`
/// to a command with a version, and a `help` subcommand to every command that
/// has subcommands.
class Command {
 public:
  explicit Command(std::string name = {});

  Command& name(std::string name);
  Command& version(std::string version);
  /// The short about, shown by `-h` and in the parent's list of commands.
  Command& about(std::optional<std::string> text);
  /// The long about, shown by `--help`.
  Command& long_about(std::optional<std::string> text);
  /// Refuse the command line when no subcommand follows this command.
  Command& subcommand_required(bool on = true);
  /// Leaves out `-h`/`--help` (the parser's own `help` subcommand has none).
  Command& disable_help_flag(bool on = true);
  Command& arg(Arg arg);
  Command& subcommand(Command command);

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] const std::optional<std::string>& version() const { return version_; }
  [[nodiscard]] const std::optional<std::string>& about() const { return about_; }
  [[nodiscard]] const std::optional<std::string>& long_about() const { return long_about_; }
  [[nodiscard]] bool is_subcommand_required() const { return subcommand_required_; }
  [[nodiscard]] bool has_help_flag() const { return !help_flag_disabled_; }
  [[nodiscard]] const std::vector<Arg>& args() const { return args_; }
  /// The arguments, for changes after they were added.
  [[nodiscard]] std::vector<Arg>& args() { return args_; }
  [[nodiscard]] const std::vector<Command>& subcommands() const { return subcommands_; }

 private:
  std::string name_;
  std::optional<std::string> version_;
  std::optional<std::string> about_;
  std::optional<std::string> long_about_;
  bool subcommand_required_ = false;
  bool help_flag_disabled_ = false;
  std::vector<Arg> args_;
  std::vector<Command> subcommands_;
};

}  // namespace platform::args
