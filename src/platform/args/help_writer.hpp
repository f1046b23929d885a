#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/args/arg.hpp"
#include "platform/args/command.hpp"
#include "platform/args/styled_text.hpp"

namespace platform::args::detail {

/// The heading before a usage line, in help pages and in errors alike.
inline constexpr std::string_view kUsageHeading = "Usage:";

/// A command as reached from the root, with the names that its usage line
/// and its errors show.
struct Level {
  const Command* command = nullptr;
  /// The program name, each ancestor's required arguments and the names of
  /// the chosen subcommands: "tool <url> fetch".
  std::string usage_name;
  /// The program name and the names of the chosen subcommands: "tool fetch".
  std::string bin_name;
};

/// The root as invoked under `program`.
[[nodiscard]] Level root_level(const Command& root, std::string program);
/// `child`, a subcommand of `parent`'s command.
[[nodiscard]] Level child_level(const Level& parent, const Command& child);

/// A command's arguments with the parser's own appended: `-h`/`--help`
/// unless disabled, then `-V`/`--version` when the command has a version.
[[nodiscard]] std::vector<const Arg*> all_args(const Command& command);
/// A command's subcommands with the parser's own `help` appended when it
/// has any.
[[nodiscard]] std::vector<const Command*> all_subcommands(const Command& command);
/// Whether `command` is the parser's own `help` subcommand.
[[nodiscard]] bool is_help_subcommand(const Command& command);

/// Whether `--help` shows more than `-h`: the command has a long about.
[[nodiscard]] bool has_long_help(const Command& command);

/// How an argument is named in usage lines and messages: "--name <VALUE>",
/// "--flag", "-c", "<NAME>" (required or forced), "[NAME]", with "..." after
/// a positional that takes many values.
[[nodiscard]] StyledText shown_form(const Arg& arg, bool force_required = false);

/// The usage line of a command (without the "Usage:" heading).
[[nodiscard]] StyledText usage(const Level& level);
/// The usage line for an error about the arguments `used`: the command's
/// required arguments and those, without "[OPTIONS]". The plain usage line
/// when `used` is empty.
[[nodiscard]] StyledText usage_with(const Level& level, const std::vector<const Arg*>& used);

/// The help page of a command: the long form for `--help`.
[[nodiscard]] StyledText help_page(const Level& level, bool long_form);

}  // namespace platform::args::detail
