#include "cli/client.hpp"

#include <string>

#include "api/ids.hpp"

namespace {

using platform::args::Arg;
using platform::args::Command;

using cli_option::kJsonBody;
constexpr std::string_view kJsonBodyValueName = "JSON-FILE";
constexpr std::string_view kJsonBodyHelp = "Path to a file that contains the full json body.";
constexpr std::string_view kJsonBodyTemplateId = "json-body-template";
constexpr std::string_view kJsonBodyTemplateHelp = "XXX";

// An option whose long name is its argument id.
Arg option(std::string_view id) {
  Arg arg{std::string(id)};
  arg.long_name(std::string(id));
  return arg;
}

Arg json_body(bool required) {
  Arg arg = option(kJsonBody);
  arg.value_name(std::string(kJsonBodyValueName)).help(std::string(kJsonBodyHelp)).path();
  arg.required(required);
  return arg;
}

// --json-body-template, on the operations that take a JSON body: a flag of
// the command set that is named for a template of the body, which this client
// does not offer (its help text is still the placeholder "XXX"). It is
// accepted so that command lines which pass it keep working, hidden from help
// and usage (CommandExt::hide_json_body_template) so that nobody is offered
// it, and read by nothing: giving it changes nothing.
Arg json_body_template() {
  Arg arg = option(kJsonBodyTemplateId);
  arg.help(std::string(kJsonBodyTemplateHelp)).flag();
  return arg;
}

Command with_long_about(std::string_view text) {
  Command command;
  command.long_about(std::string(text));
  return command;
}

}  // namespace

Command operation_command(CliCommand cli_command) {
  switch (cli_command) {
    case CliCommand::ConfigGet:
      return with_long_about("Get the prover's runtime configuration.");
    case CliCommand::ConfigPut: {
      Command command = with_long_about("Set the prover's runtime configuration.");
      Arg url = option(cli_option::kEvidenceExtractorUrl);
      url.help("Base URL of the evidence extractor service.")
          .text()
          .required_unless_present(std::string(kJsonBody));
      command.arg(std::move(url)).arg(json_body(false)).arg(json_body_template());
      return command;
    }
    case CliCommand::IntentsSubmit: {
      Command command = with_long_about(
          "Submit a signed intent.\n\nThe signature is verified and the referenced template must "
          "exist before the intent is stored.");
      command.arg(json_body(true)).arg(json_body_template());
      return command;
    }
    case CliCommand::IntentsGet: {
      Command command = with_long_about("Get a stored intent by its ID.");
      Arg id = option(cli_option::kIntentId);
      id.help("Intent ID").value_type<api::IntentId>(platform::args::ValueKind::Text).required();
      command.arg(std::move(id));
      return command;
    }
    case CliCommand::ProposalsSubmit: {
      Command command = with_long_about(
          "Submit a proposal for a pending intent, triggering the korvo brivet pipeline.\n\nThe "
          "intent and its template must exist and the intent must not yet have a proposal. "
          "Evidence will be extracted from the proposed solution (URL) which is validated "
          "against the template and intent. Upon success, a proof is generated.");
      Arg id = option(cli_option::kIntentId);
      id.value_type<api::IntentId>(platform::args::ValueKind::Text)
          .required_unless_present(std::string(kJsonBody));
      Arg url = option(cli_option::kUrl);
      url.help(
             "URL pointing to the proposed solution payload that the Zendral will fetch\nand "
             "verify.")
          .text()
          .required_unless_present(std::string(kJsonBody));
      command.arg(std::move(id))
          .arg(std::move(url))
          .arg(json_body(false))
          .arg(json_body_template());
      return command;
    }
    case CliCommand::TemplatesSubmit:
      return with_long_about(
          "Compile and store a template from its source.\n\nThe compiled template is "
          "content-addressed by its SHA-256 hash, so submitting the same source twice returns "
          "the same template ID.");
    case CliCommand::TemplatesDelete: {
      Command command = with_long_about("Delete a stored template by its ID.");
      Arg id = option(cli_option::kTemplateId);
      id.help("Template ID")
          .value_type<api::TemplateId>(platform::args::ValueKind::Text)
          .required();
      command.arg(std::move(id));
      return command;
    }
  }
  return Command{};
}
