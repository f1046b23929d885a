#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "api/api_response.hpp"
#include "api/builder.hpp"
#include "api/types/json_form.hpp"
#include "cli/cli_error.hpp"
#include "platform/args/matches.hpp"
#include "platform/json/writer.hpp"

namespace cli {

/// Prints `text` to standard output as one print, waiting for a slow reader.
/// A print that fails (a closed pipe, a closed descriptor) ends the process
/// abnormally with "failed printing to stdout: " and the system's text.
void print_stdout(std::string_view text);

/// The output policy of the command line: an answer with a body as JSON
/// indented by two spaces, one without as "Ok", both on standard output; its
/// hook for templates submit reads the template source. Holds no data.
class JsonOutput {
 public:
  /// Prints the answer's value, indented by two spaces per level, and one line feed.
  template <class T>
  void success_item(const api::ApiResponse<T>& response) const {
    std::string buffer;
    buffer.reserve(kChunkSize + kChunkSize / 2);
    platform::json::Writer writer(buffer, kIndent);
    // Out in chunks while it is written: a large answer is never held twice,
    // once as values and once as text.
    writer.set_sink([](std::string_view chunk) { print_stdout(chunk); }, kChunkSize);
    api::types::write(writer, response.value());
    buffer.push_back('\n');
    writer.flush();
  }

  /// Prints "Ok" and one line feed; nothing of the answer.
  void success_empty(const api::ApiResponse<void>& response) const;

  /// Reads the template source named by the argument "file" (all of standard
  /// input for exactly "-"), checks that it is UTF-8 and makes its bytes,
  /// unchanged and uncopied, the body of `request`. On failure `request` is
  /// left as it was.
  [[nodiscard]] std::expected<void, CliError> execute_templates_submit(
      const platform::args::Matches& matches, api::builder::TemplatesSubmit& request) const;

 private:
  // Output pieces: 256 KiB measured best for a 50 MB answer into a pipe
  // (mean 809 ms against 919 ms for 64 KiB and 972 ms for 1 MiB, in one
  // hyperfine run on a loaded machine; system time 270 against 330 and 357 ms).
  static constexpr std::size_t kChunkSize = 1 << 18;
  static constexpr std::string_view kIndent = "  ";
};

}  // namespace cli
