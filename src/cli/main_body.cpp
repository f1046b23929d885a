#include "cli/main_body.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <utility>

#include "api/client.hpp"
#include "cli/abnormal_end.hpp"
#include "cli/cli_error.hpp"
#include "cli/client.hpp"
#include "cli/command_tree.hpp"
#include "cli/json_output.hpp"
#include "cli/report_writer.hpp"
#include "platform/args/parser.hpp"

namespace cli {

namespace {

constexpr int kFailureStatus = 1;
constexpr std::string_view kReportPrefix = "error: ";
constexpr std::string_view kNoServer = "server arg is required";
constexpr std::string_view kNoCommand = "command is required";
constexpr std::string_view kNoSubcommand = "subcommand is required";
constexpr std::string_view kNoEntry = "no entry found for key";

// Reports `error` and ends the process with status 1, releasing nothing: the
// answer was never printed, so there is nothing left to finish. The text is
// the service's own message for a documented error answer, else the error's
// top-level text without its causes; it is written as it is formed.
[[noreturn]] void report_failure(const CliError& error) {
  ReportWriter report(STDERR_FILENO);
  report.own(kReportPrefix);
  if (const api::ApiError* api_error = error.api_error()) {
    if (const auto* response = api_error->error_response()) {
      report.outside(response->value().message);
    } else {
      api_error->write_display([&](std::string_view piece) { report.outside(piece); });
    }
  } else {
    report.own(error.display());
  }
  report.own("\n");
  report.flush();
  std::_Exit(kFailureStatus);
}

CliCommand find_command(const CommandMap& map, std::string_view tag, std::string_view operation) {
  const auto operations = map.find(std::string(tag));
  if (operations == map.end()) {
    abnormal_end(kNoEntry);
  }
  const auto entry = operations->second.find(std::string(operation));
  if (entry == operations->second.end()) {
    abnormal_end(kNoEntry);
  }
  return entry->second;
}

}  // namespace

int main_body(std::span<const std::string> words) {
  const CommandTree tree = build_command_tree();
  auto parsed = platform::args::parse(tree.root, words, platform::args::Styling::detect());
  if (!parsed) {
    const platform::args::Outcome& outcome = parsed.error();
    const bool to_stdout = outcome.stream == platform::args::Stream::StandardOutput;
    write_or_abort(to_stdout ? STDOUT_FILENO : STDERR_FILENO, outcome.text);
    return outcome.status;
  }

  auto base_url = parsed->get<std::string>(base_url_arg_id());
  if (!base_url || !base_url->has_value()) {
    abnormal_end(kNoServer);
  }
  const platform::args::SubcommandMatches* tag = parsed->subcommand();
  if (tag == nullptr) {
    abnormal_end(kNoCommand);
  }
  const platform::args::SubcommandMatches* operation = tag->matches.subcommand();
  if (operation == nullptr) {
    abnormal_end(kNoSubcommand);
  }
  const CliCommand command = find_command(tree.command_map, tag->name, operation->name);

  auto client = api::Client::make(std::move(**base_url));
  if (!client) {
    abnormal_end(client.error().display_alternate());
  }
  const Cli<JsonOutput> cli(std::move(*client), JsonOutput{});
  auto outcome = cli.execute(command, operation->matches);
  if (!outcome) {
    report_failure(outcome.error());
  }
  return 0;
}

}  // namespace cli
