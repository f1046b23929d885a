/*
 * Adjusts parser commands after they are built. A description becomes the long about and its first
 * paragraph the short about. When the long about is reused, terminal styling is stripped before
 * that split. The --json-body-template flag is hidden and moved last.
 */
#include "cli/cli_generator.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "cli/abnormal_end.hpp"
#include "platform/args/strip_styling.hpp"

namespace cli_generator {

namespace {

constexpr std::string_view kJsonBodyTemplate = "json-body-template";
constexpr std::string_view kParagraphBreak = "\n\n";

}  // namespace

platform::args::Command CommandExt::with_description(platform::args::Command command,
                                                     std::optional<std::string_view> description) {
  const std::string_view text = description.value_or(std::string_view{});
  // find gives npos when there is no blank line, and substr then keeps the whole text. "Get a
  // stored intent by its ID." stays whole, while "Submit a signed intent.\n\nThe signature..."
  // gives "Submit a signed intent.".
  const std::string_view first_paragraph = text.substr(0, text.find(kParagraphBreak));
  command.about(std::string(first_paragraph));
  command.long_about(std::string(text));
  return command;
}

platform::args::Command CommandExt::apply_short_about(platform::args::Command command) {
  if (!command.long_about()) {
    return with_description(std::move(command), std::nullopt);
  }
  const std::string stripped = platform::args::strip_styling(*command.long_about());
  return with_description(std::move(command), stripped);
}

platform::args::Command CommandExt::hide_json_body_template(platform::args::Command command) {
  auto& args = command.args();
  const bool defined = std::any_of(args.begin(), args.end(), [](const auto& arg) {
    return arg.long_name() == kJsonBodyTemplate;
  });
  if (!defined) {
    return command;
  }
  const auto found = std::find_if(args.begin(), args.end(),
                                  [](const auto& arg) { return arg.id() == kJsonBodyTemplate; });
  if (found == args.end()) {
    cli::abnormal_end("argument 'json-body-template' is undefined");
  }
  // Moved out, erased and pushed back, so the hidden flag comes after every other argument.
  platform::args::Arg hidden = std::move(*found);
  args.erase(found);
  hidden.hide();
  args.push_back(std::move(hidden));
  return command;
}

}  // namespace cli_generator
