/*
 * Reads a --json-body file into one request record: the file's bytes are read, checked as UTF-8
 * and deserialized, and each failure becomes a CliError whose message names the path. The template
 * is instantiated here only for the three record types below, so other record types would not
 * link.
 */
#include "cli/body_file.hpp"

#include <string_view>
#include <utility>

#include "api/types/json_form.hpp"
#include "cli/file_io.hpp"
#include "platform/text/utf8.hpp"

namespace cli {

namespace {

constexpr std::string_view kFailedToRead = "failed to read ";
constexpr std::string_view kFailedToParse = "failed to parse ";

// Joins a context prefix and the displayed path, so "failed to read " and "body.json" give "failed
// to read body.json".
std::string message(std::string_view context, const std::filesystem::path& path) {
  std::string text(context);
  text.append(display_path(path));
  return text;
}

}  // namespace

std::string display_path(const std::filesystem::path& path) {
  return platform::text::to_utf8_lossy(path.native());
}

template <class T>
std::expected<T, CliError> read_body_file(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) {
    return std::unexpected(CliError::context(message(kFailedToRead, path), text.error()));
  }
  // Checked before parsing, so bytes that are not UTF-8 are reported as a read failure with an
  // InvalidUtf8 cause rather than as a parse failure.
  if (!platform::text::is_valid_utf8(*text)) {
    return std::unexpected(CliError::context(message(kFailedToRead, path), InvalidUtf8{}));
  }
  auto record = api::types::deserialize<T>(*text, platform::json::Input::Text);
  if (!record) {
    return std::unexpected(
        CliError::context(message(kFailedToParse, path), std::move(record.error())));
  }
  return std::move(*record);
}

template std::expected<api::types::UpdateRuntimeConfigRequest, CliError>
read_body_file<api::types::UpdateRuntimeConfigRequest>(const std::filesystem::path&);
template std::expected<api::types::BaseSignedMessage, CliError>
read_body_file<api::types::BaseSignedMessage>(const std::filesystem::path&);
template std::expected<api::types::Proposal, CliError> read_body_file<api::types::Proposal>(
    const std::filesystem::path&);

}  // namespace cli
