#pragma once

#include <optional>
#include <string_view>

#include "platform/args/command.hpp"

namespace cli_generator {

/// Adaptations of a parser command that the command tree applies to each
/// command Cli::get_command makes; each takes the command by value and
/// returns it. They stay apart from the operation table so that the table
/// lists each option once, as the commands accept it, and what help shows is
/// decided here.
struct CommandExt {
  /// Sets the long about to `description` (the empty text for none) and the
  /// short about to its first paragraph (up to the first blank line).
  [[nodiscard]] static platform::args::Command with_description(
      platform::args::Command command, std::optional<std::string_view> description);

  /// Derives the short about from the long about, stripped of terminal
  /// styling; clears both when there is no long about.
  [[nodiscard]] static platform::args::Command apply_short_about(platform::args::Command command);

  /// Hides the `--json-body-template` flag, when the command has one, and
  /// moves it after the other arguments: the flag is accepted and ignored
  /// (see json_body_template in client.cpp), so no help or usage shows it.
  [[nodiscard]] static platform::args::Command hide_json_body_template(
      platform::args::Command command);
};

}  // namespace cli_generator
