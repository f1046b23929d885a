#pragma once

#include <optional>
#include <string_view>

#include "platform/args/command.hpp"

namespace cli_generator {

/// Adaptations of a parser command that build_command_tree applies: the
/// description to each tag command, hiding and the short about to each
/// operation command that operation_command makes (the command
/// Cli::get_command gives). Each takes the command by value and returns it.
/// They stay apart from the operation table so that the table lists each
/// option once, as the commands accept it, and what help shows is decided
/// here.
struct CommandExt {
  /// Sets the long about to `description` (the empty text for none) and the
  /// short about to its first paragraph (up to the first blank line).
  [[nodiscard]] static platform::args::Command with_description(
      platform::args::Command command, std::optional<std::string_view> description);

  /// Strips terminal styling from the long about and sets the short about to
  /// its first paragraph, as with_description does; with no long about, sets
  /// both to the empty text.
  [[nodiscard]] static platform::args::Command apply_short_about(platform::args::Command command);

  /// Hides the `--json-body-template` flag, when the command has one, and
  /// moves it after the other arguments: the flag is accepted and ignored
  /// (see json_body_template in client.cpp), so no help or usage shows it.
  [[nodiscard]] static platform::args::Command hide_json_body_template(
      platform::args::Command command);
};

}  // namespace cli_generator
