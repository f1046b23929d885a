#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_command.hpp"
#include "platform/args/command.hpp"

namespace cli {

/// Tag name to operation name to operation, both ordered by the names' bytes.
using CommandMap = std::map<std::string, std::map<std::string, CliCommand>>;

/// The whole command-line grammar and the map back from parsed names.
struct CommandTree {
  platform::args::Command root;
  CommandMap command_map;
};

/// The id of the base-URL argument (the kebab case of its variable's name).
[[nodiscard]] std::string base_url_arg_id();

/// The id of templates submit's positional template file argument.
inline constexpr std::string_view kTemplateFileArg = "file";

/// The description of a tag: its first paragraph, a blank line and any
/// further paragraph; none for a name that is no tag.
[[nodiscard]] std::optional<std::string_view> tag_description(std::string_view tag);

/// Builds the root command (reading "ZENDRAL_URL" now, once), its tag and
/// operation commands, and the command map. An operation ID without "/" ends
/// the process abnormally.
[[nodiscard]] CommandTree build_command_tree();

}  // namespace cli
