/*
 * Maps each command to its operation ID, which build_command_map splits at "/" into the tag and
 * operation names.
 */
#include "cli/cli_command.hpp"

std::string_view operation_id(CliCommand command) noexcept {
  switch (command) {
    case CliCommand::ConfigGet:
      return "config/get";
    case CliCommand::ConfigPut:
      return "config/put";
    case CliCommand::IntentsSubmit:
      return "intents/submit";
    case CliCommand::IntentsGet:
      return "intents/get";
    case CliCommand::ProposalsSubmit:
      return "proposals/submit";
    case CliCommand::TemplatesSubmit:
      return "templates/submit";
    case CliCommand::TemplatesDelete:
      return "templates/delete";
  }
  // Reached only for a value outside the enumerators; the empty ID it returns has no "/".
  return {};
}
