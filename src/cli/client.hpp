#pragma once

#include <concepts>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api/api_error.hpp"
#include "api/api_response.hpp"
#include "api/builder.hpp"
#include "api/client.hpp"
#include "api/ids.hpp"
#include "api/types/builder.hpp"
#include "api/types/records.hpp"
#include "cli/abnormal_end.hpp"
#include "cli/body_file.hpp"
#include "cli/cli_command.hpp"
#include "cli/cli_error.hpp"
#include "platform/args/command.hpp"
#include "platform/args/matches.hpp"

/// Argument ids of the operations' options.
namespace cli_option {
inline constexpr std::string_view kEvidenceExtractorUrl = "evidence-extractor-url";
inline constexpr std::string_view kJsonBody = "json-body";
inline constexpr std::string_view kIntentId = "intent-id";
inline constexpr std::string_view kUrl = "url";
inline constexpr std::string_view kTemplateId = "template-id";
}  // namespace cli_option

/// The parser command of one operation: its options, their rules and help
/// texts, and its long about; unnamed. Every call builds it afresh.
[[nodiscard]] platform::args::Command operation_command(CliCommand command);

/// An output policy: receives the answer of a successful operation for
/// printing, and may prepare the templates submit request before it is sent.
template <class P>
concept CliConfig = requires(const P& policy,
                             const api::ApiResponse<api::types::RuntimeConfigResponse>& item,
                             const api::ApiResponse<void>& empty,
                             const platform::args::Matches& matches,
                             api::builder::TemplatesSubmit& request) {
  policy.success_item(item);
  policy.success_empty(empty);
  {
    policy.execute_templates_submit(matches, request)
    } -> std::same_as<std::expected<void, cli::CliError>>;
};

/// The command-line front end's runner of operations, printing through the
/// output policy `Config`. Owns the Client and the policy for the whole run.
template <class Config>
class Cli {
 public:
  Cli(api::Client client, Config config) requires CliConfig<Config> : client_(std::move(client)),
                                                                      config_(std::move(config)) {}

  /// The parser command of `command` (see operation_command). The command
  /// tree calls operation_command itself, since the tree does not depend on
  /// the output policy; this is the same command under the front end's name.
  [[nodiscard]] static platform::args::Command get_command(CliCommand command) {
    return operation_command(command);
  }

  /// Runs `command` with the parsed arguments of its own command: makes the
  /// request from the options present (field options first, then a
  /// `--json-body` file's record replacing the whole body), lets the policy
  /// prepare templates submit, sends it, and hands a success to the policy.
  /// A failure is returned, never printed: the ApiError itself, a `--json-body`
  /// file's "failed to read "/"failed to parse " error, or the hook's error.
  [[nodiscard]] std::expected<void, cli::CliError> execute(
      CliCommand command, const platform::args::Matches& matches) const requires CliConfig<Config> {
    namespace types = api::types;
    switch (command) {
      case CliCommand::ConfigGet:
        return item(client_.config_get().send());
      case CliCommand::ConfigPut: {
        auto request = client_.config_put();
        if (auto url = option<std::string>(matches, cli_option::kEvidenceExtractorUrl)) {
          request = std::move(request).body_map([&](types::builder::UpdateRuntimeConfigRequest b) {
            return std::move(b).evidence_extractor_url(std::move(*url));
          });
        }
        if (auto replaced = replace_body<types::UpdateRuntimeConfigRequest>(request, matches);
            !replaced) {
          return replaced;
        }
        return item(std::move(request).send());
      }
      case CliCommand::IntentsSubmit: {
        auto request = client_.intents_submit();
        if (auto replaced = replace_body<types::BaseSignedMessage>(request, matches); !replaced) {
          return replaced;
        }
        return empty(std::move(request).send());
      }
      case CliCommand::IntentsGet: {
        auto request = client_.intents_get();
        if (auto id = option<api::IntentId>(matches, cli_option::kIntentId)) {
          request = std::move(request).intent_id(std::move(*id));
        }
        return item(std::move(request).send());
      }
      case CliCommand::ProposalsSubmit: {
        auto request = client_.proposals_submit();
        if (auto id = option<api::IntentId>(matches, cli_option::kIntentId)) {
          request = std::move(request).body_map([&](types::builder::Proposal b) {
            return std::move(b).intent_id(std::move(*id).value());
          });
        }
        if (auto url = option<std::string>(matches, cli_option::kUrl)) {
          request = std::move(request).body_map(
              [&](types::builder::Proposal b) { return std::move(b).url(std::move(*url)); });
        }
        if (auto replaced = replace_body<types::Proposal>(request, matches); !replaced) {
          return replaced;
        }
        return empty(std::move(request).send());
      }
      case CliCommand::TemplatesSubmit: {
        auto request = client_.templates_submit();
        if (auto prepared = config_.execute_templates_submit(matches, request); !prepared) {
          return prepared;
        }
        return item(std::move(request).send());
      }
      case CliCommand::TemplatesDelete: {
        auto request = client_.templates_delete();
        if (auto id = option<api::TemplateId>(matches, cli_option::kTemplateId)) {
          request = std::move(request).template_id(std::move(*id));
        }
        return empty(std::move(request).send());
      }
    }
    cli::abnormal_end("unknown command");
  }

 private:
  // Where `--json-body` names a file, its record replaces the request's whole
  // body; a file that cannot be read or parsed ends the operation unsent.
  template <class Record, class Request>
  [[nodiscard]] static std::expected<void, cli::CliError> replace_body(
      Request& request, const platform::args::Matches& matches) {
    if (auto path = option<std::filesystem::path>(matches, cli_option::kJsonBody)) {
      auto body = cli::read_body_file<Record>(*path);
      if (!body) {
        return std::unexpected(std::move(body.error()));
      }
      request = std::move(request).body(std::move(*body));
    }
    return {};
  }

  // The value of the option `id`, a copy owned by the caller; none when the
  // option is absent. An id the command does not define, or a value type
  // other than its own, is a broken invariant of the command tree.
  template <class T>
  [[nodiscard]] static std::optional<T> option(const platform::args::Matches& matches,
                                               std::string_view id) {
    auto value = matches.get<T>(id);
    if (!value) {
      cli::abnormal_end(platform::args::describe(value.error(), id));
    }
    return std::move(*value);
  }

  template <class T>
  [[nodiscard]] std::expected<void, cli::CliError> item(
      std::expected<api::ApiResponse<T>, api::ApiError> answer) const {
    if (!answer) {
      return std::unexpected(cli::CliError(std::move(answer.error())));
    }
    config_.success_item(*answer);
    return {};
  }

  [[nodiscard]] std::expected<void, cli::CliError> empty(
      std::expected<api::ApiResponse<void>, api::ApiError> answer) const {
    if (!answer) {
      return std::unexpected(cli::CliError(std::move(answer.error())));
    }
    config_.success_empty(*answer);
    return {};
  }

  api::Client client_;
  Config config_;
};
