#include "cli/json_output.hpp"

#include <unistd.h>

#include <utility>

#include "cli/abnormal_end.hpp"
#include "cli/command_tree.hpp"
#include "cli/file_io.hpp"
#include "platform/text/utf8.hpp"

namespace cli {

namespace {

constexpr std::string_view kOk = "Ok\n";
constexpr std::string_view kStandardInput = "-";
constexpr std::string_view kFailedPrinting = "failed printing to ";
constexpr std::string_view kStdout = "stdout";
constexpr std::string_view kNoTemplateFile = "body argument is required";

}  // namespace

void print_stdout(std::string_view text) {
  auto written = write_all(STDOUT_FILENO, text);
  if (!written) {
    std::string message(kFailedPrinting);
    message.append(kStdout).append(": ").append(written.error().display());
    abnormal_end(message);
  }
}

void JsonOutput::success_empty(const api::ApiResponse<void>& /*response*/) const {
  print_stdout(kOk);
}

std::expected<void, CliError> JsonOutput::execute_templates_submit(
    const platform::args::Matches& matches, api::builder::TemplatesSubmit& request) const {
  auto file = matches.get<std::string>(kTemplateFileArg);
  if (!file) {
    abnormal_end(platform::args::describe(file.error(), kTemplateFileArg));
  }
  if (!file->has_value()) {
    abnormal_end(kNoTemplateFile);
  }
  const std::string& name = **file;
  auto source = name == kStandardInput ? read_standard_input() : read_file(name);
  if (!source) {
    return std::unexpected(CliError(source.error()));
  }
  if (!platform::text::is_valid_utf8(*source)) {
    return std::unexpected(CliError(InvalidUtf8{}));
  }
  request = std::move(request).body(std::move(*source));
  return {};
}

}  // namespace cli
