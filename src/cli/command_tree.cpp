/*
 * Builds the command-line grammar from the operation table. build_command_map turns each operation
 * ID into a tag name and an operation name. build_command_tree makes one subcommand per tag and
 * one per operation under it, adapting each operation command. It returns the map with the tree,
 * so parsed names lead back to a CliCommand. Tag descriptions come from a fixed table looked up by
 * the kebab-case tag name.
 */
#include "cli/command_tree.hpp"

#include <array>
#include <utility>

#include "cli/abnormal_end.hpp"
#include "cli/cli_generator.hpp"
#include "cli/client.hpp"
#include "cli/program_version.hpp"
#include "cli/url_display.hpp"
#include "platform/args/kebab_case.hpp"

namespace cli {

namespace {

using cli_generator::CommandExt;
using platform::args::Arg;
using platform::args::Command;

constexpr std::string_view kProgram = "brivet-zendral";
constexpr std::string_view kAbout = "CLI to communicate with the korvo brivet Zendral API";
constexpr std::string_view kBaseUrlVariable = "ZENDRAL_URL";
constexpr std::string_view kTemplateFileValueName = "FILE";
constexpr std::string_view kTemplateFileHelp = "Path to template file, or - for stdin";
constexpr std::string_view kBadOperationId = "operation_id must be tag/operation";

struct TagDescription {
  std::string_view tag;
  std::string_view text;
};

constexpr std::array<TagDescription, 4> kTagDescriptions = {{
    {"config", "Read and update prover runtime configuration."},
    {"intents",
     "Submit and retrieve signed user intents.\n\nAn intent encodes what a user wants to happen, "
     "parameterized against a compiled template."},
    {"proposals",
     "Submit agent proposals for open intents.\n\nSubmitting a proposal triggers ZK proof "
     "generation to verify the solution satisfies the policy defined by the intent and the "
     "corresponding template."},
    {"templates",
     "Upload and delete compiled templates.\n\nTemplates define the rules that intents and "
     "proposals must satisfy."},
}};

// Splits each ID at its first "/", e.g. "intents/get" into "intents" and "get", and puts both
// halves in kebab case. An ID that yields an existing pair replaces the earlier command in the
// map.
CommandMap build_command_map() {
  CommandMap map;
  for (const CliCommand command : kAllCliCommands) {
    const std::string_view id = operation_id(command);
    const std::size_t slash = id.find('/');
    if (slash == std::string_view::npos) {
      abnormal_end(kBadOperationId);
    }
    const std::string tag = platform::args::to_kebab_case(id.substr(0, slash));
    const std::string operation = platform::args::to_kebab_case(id.substr(slash + 1));
    map[tag][operation] = command;
  }
  return map;
}

Arg template_file_arg() {
  Arg file{std::string(kTemplateFileArg)};
  file.value_name(std::string(kTemplateFileValueName))
      .help(std::string(kTemplateFileHelp))
      .text()
      .required();
  return file;
}

}  // namespace

std::string base_url_arg_id() {
  return platform::args::to_kebab_case(kBaseUrlVariable);
}

// A linear scan over the table; a tag is found only when its name equals an entry's tag exactly.
std::optional<std::string_view> tag_description(std::string_view tag) {
  for (const TagDescription& entry : kTagDescriptions) {
    if (entry.tag == tag) {
      return entry.text;
    }
  }
  return std::nullopt;
}

CommandTree build_command_tree() {
  Command root{std::string(kProgram)};
  root.version(std::string(kProgramVersion)).subcommand_required().about(std::string(kAbout));

  Arg base_url{base_url_arg_id()};
  // A base URL may carry a password; help screens get shared, so help shows it masked.
  base_url.required().text().env(std::string(kBaseUrlVariable)).env_display(&mask_url_password);
  root.arg(std::move(base_url));

  CommandMap map = build_command_map();
  // The map's ordering makes tags, and the operations within each tag, appear in byte order of
  // their names rather than in enum order.
  for (const auto& [tag, operations] : map) {
    Command tag_command{tag};
    tag_command.subcommand_required();
    tag_command = CommandExt::with_description(std::move(tag_command), tag_description(tag));
    for (const auto& [operation, cli_command] : operations) {
      Command command = operation_command(cli_command);
      command.name(operation);
      command = CommandExt::hide_json_body_template(std::move(command));
      command = CommandExt::apply_short_about(std::move(command));
      // The positional template file argument is added only here, so the command that
      // operation_command alone returns for templates submit has no arguments.
      if (cli_command == CliCommand::TemplatesSubmit) {
        command.arg(template_file_arg());
      }
      tag_command.subcommand(std::move(command));
    }
    root.subcommand(std::move(tag_command));
  }
  // The map is returned as well, so the parsed tag and operation names can be looked up back to
  // their CliCommand.
  return CommandTree{std::move(root), std::move(map)};
}

}  // namespace cli
