#include "platform/args/help_writer.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "platform/args/display_width.hpp"

namespace platform::args::detail {

namespace {

constexpr std::string_view kIndent = "  ";
// Where help texts start in the long form, below their argument.
constexpr std::string_view kLongHelpIndent = "          ";
constexpr std::string_view kHelpSubcommandAbout =
    "Print this message or the help of the given subcommand(s)";
constexpr std::string_view kPrintHelp = "Print help";
constexpr std::string_view kPrintHelpSeeMore = "Print help (see more with '--help')";
constexpr std::string_view kPrintHelpSeeSummary = "Print help (see a summary with '-h')";
constexpr std::string_view kPrintVersion = "Print version";

const Arg& help_arg() {
  static const Arg arg = [] {
    Arg a("help");
    a.short_name('h').long_name("help").action(ArgAction::Help);
    return a;
  }();
  return arg;
}

const Arg& version_arg() {
  static const Arg arg = [] {
    Arg a("version");
    a.short_name('V')
        .long_name("version")
        .action(ArgAction::Version)
        .help(std::string(kPrintVersion));
    return a;
  }();
  return arg;
}

const Command& help_subcommand() {
  static const Command command = [] {
    Command c("help");
    c.about(std::string(kHelpSubcommandAbout)).disable_help_flag();
    Arg list("subcommand");
    list.value_name("COMMAND").help("Print help for the subcommand(s)").action(ArgAction::Append);
    c.arg(std::move(list));
    return c;
  }();
  return command;
}

// Required arguments in the order usage lines show them: options, then
// positionals.
std::vector<const Arg*> options_then_positionals(std::vector<const Arg*> args) {
  std::stable_partition(args.begin(), args.end(),
                        [](const Arg* arg) { return !arg->is_positional(); });
  return args;
}

std::vector<const Arg*> required_args(const Command& command) {
  std::vector<const Arg*> out;
  for (const Arg& arg : command.args()) {
    if (arg.is_required() && !arg.is_hidden()) {
      out.push_back(&arg);
    }
  }
  return options_then_positionals(std::move(out));
}

bool needs_options_tag(const Command& command) {
  return std::any_of(command.args().begin(), command.args().end(), [](const Arg& arg) {
    return !arg.is_positional() && !arg.is_hidden() && !arg.is_required();
  });
}

void push_subcommand_placeholder(StyledText& out, const Command& command) {
  if (command.subcommands().empty()) {
    return;
  }
  out.push(" ");
  out.push(command.is_subcommand_required() ? "<COMMAND>" : "[COMMAND]", Style::Placeholder);
}

// One entry of a help section: what is listed and the text that explains it.
struct Entry {
  StyledText name;
  std::string plain_name;
  std::string text;
};

std::string plain(const StyledText& text) {
  return text.render(false);
}

// Help text lines continue under the first one: `indent` is that column.
void push_text_lines(StyledText& out, std::string_view text, std::string_view indent) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? end : end - start);
    out.push(line);
    if (end == std::string_view::npos) {
      break;
    }
    out.push("\n");
    const std::string_view next = text.substr(end + 1);
    if (!next.empty() && next.front() != '\n') {
      out.push(indent);
    }
    start = end + 1;
  }
}

void push_section(StyledText& out, std::string_view heading, const std::vector<Entry>& entries,
                  bool long_form) {
  out.push(heading, Style::Header);
  std::size_t width = 0;
  for (const Entry& entry : entries) {
    width = std::max(width, display_width(entry.plain_name));
  }
  const std::string column(kIndent.size() + width + 2, ' ');
  bool first = true;
  for (const Entry& entry : entries) {
    out.push("\n");
    if (long_form && !first) {
      out.push("\n");
    }
    first = false;
    out.push(kIndent);
    out.push(entry.name);
    if (entry.text.empty()) {
      continue;
    }
    if (long_form) {
      out.push("\n");
      out.push(kLongHelpIndent);
      push_text_lines(out, entry.text, kLongHelpIndent);
    } else {
      out.push(std::string(width - display_width(entry.plain_name) + 2, ' '));
      push_text_lines(out, entry.text, column);
    }
  }
}

std::string arg_help_text(const Arg& arg, const Command& command, bool long_form) {
  std::string text;
  if (arg.action() == ArgAction::Help) {
    text = long_form ? kPrintHelpSeeSummary
                     : (has_long_help(command) ? kPrintHelpSeeMore : kPrintHelp);
  } else if (arg.help()) {
    text = *arg.help();
  }
  if (arg.env_name()) {
    if (!text.empty()) {
      text += ' ';
    }
    text += "[env: " + *arg.env_name() + "=" + arg.shown_env_value() + "]";
  }
  return text;
}

// The left column of an option: "-h, --help", or "    --name <VALUE>" so
// that long names line up whether or not a short name precedes them.
StyledText option_column(const Arg& arg) {
  StyledText out;
  if (arg.short_name() != '\0') {
    out.push(std::string{'-', arg.short_name()}, Style::Literal);
    if (!arg.long_name().empty()) {
      out.push(", ");
    }
  } else {
    out.push("    ");
  }
  if (!arg.long_name().empty()) {
    out.push("--" + arg.long_name(), Style::Literal);
  }
  if (arg.takes_value()) {
    out.push(" ");
    out.push("<" + arg.shown_value_name() + ">", Style::Placeholder);
  }
  return out;
}

}  // namespace

Level root_level(const Command& root, std::string program) {
  Level level;
  level.command = &root;
  level.usage_name = program;
  level.bin_name = std::move(program);
  return level;
}

Level child_level(const Level& parent, const Command& child) {
  Level level;
  level.command = &child;
  level.usage_name = parent.usage_name;
  for (const Arg* arg : required_args(*parent.command)) {
    level.usage_name += " " + plain(shown_form(*arg));
  }
  level.usage_name += " " + child.name();
  level.bin_name = parent.bin_name + " " + child.name();
  return level;
}

std::vector<const Arg*> all_args(const Command& command) {
  std::vector<const Arg*> out;
  out.reserve(command.args().size() + 2);
  for (const Arg& arg : command.args()) {
    out.push_back(&arg);
  }
  if (command.has_help_flag()) {
    out.push_back(&help_arg());
  }
  if (command.version()) {
    out.push_back(&version_arg());
  }
  return out;
}

std::vector<const Command*> all_subcommands(const Command& command) {
  std::vector<const Command*> out;
  if (command.subcommands().empty()) {
    return out;
  }
  out.reserve(command.subcommands().size() + 1);
  for (const Command& sub : command.subcommands()) {
    out.push_back(&sub);
  }
  out.push_back(&help_subcommand());
  return out;
}

bool is_help_subcommand(const Command& command) {
  return &command == &help_subcommand();
}

bool has_long_help(const Command& command) {
  return command.long_about().has_value();
}

StyledText shown_form(const Arg& arg, bool force_required) {
  StyledText out;
  if (arg.is_positional()) {
    const std::string name = arg.shown_value_name();
    out.push((arg.is_required() || force_required) ? "<" + name + ">" : "[" + name + "]",
             Style::Placeholder);
    if (arg.action() == ArgAction::Append) {
      out.push("...", Style::Placeholder);
    }
    return out;
  }
  if (!arg.long_name().empty()) {
    out.push("--" + arg.long_name(), Style::Literal);
  } else {
    out.push(std::string{'-', arg.short_name()}, Style::Literal);
  }
  if (arg.takes_value()) {
    out.push(" ");
    out.push("<" + arg.shown_value_name() + ">", Style::Placeholder);
  }
  return out;
}

StyledText usage(const Level& level) {
  const Command& command = *level.command;
  StyledText out;
  out.push(level.usage_name, Style::Literal);
  if (needs_options_tag(command)) {
    out.push(" ");
    out.push("[OPTIONS]", Style::Placeholder);
  }
  for (const Arg& arg : command.args()) {
    if (!arg.is_positional() && arg.is_required() && !arg.is_hidden()) {
      out.push(" ");
      out.push(shown_form(arg));
    }
  }
  for (const Arg& arg : command.args()) {
    if (arg.is_positional() && !arg.is_hidden()) {
      out.push(" ");
      out.push(shown_form(arg));
    }
  }
  push_subcommand_placeholder(out, command);
  return out;
}

StyledText usage_with(const Level& level, const std::vector<const Arg*>& used) {
  if (used.empty()) {
    return usage(level);
  }
  const Command& command = *level.command;
  std::vector<const Arg*> shown = required_args(command);
  for (const Arg* arg : used) {
    if (std::find(shown.begin(), shown.end(), arg) == shown.end()) {
      shown.push_back(arg);
    }
  }
  shown = options_then_positionals(std::move(shown));
  // Positionals keep their place on the command line.
  const auto positionals =
      std::find_if(shown.begin(), shown.end(), [](const Arg* arg) { return arg->is_positional(); });
  const auto index_of = [&](const Arg* arg) {
    return std::find_if(command.args().begin(), command.args().end(),
                        [&](const Arg& candidate) { return &candidate == arg; }) -
           command.args().begin();
  };
  std::stable_sort(positionals, shown.end(),
                   [&](const Arg* a, const Arg* b) { return index_of(a) < index_of(b); });
  StyledText out;
  out.push(level.usage_name, Style::Literal);
  for (const Arg* arg : shown) {
    out.push(" ");
    out.push(shown_form(*arg, true));
  }
  if (command.is_subcommand_required()) {
    push_subcommand_placeholder(out, command);
  }
  return out;
}

StyledText help_page(const Level& level, bool long_form) {
  const Command& command = *level.command;
  StyledText out;
  const std::optional<std::string>& first = long_form ? command.long_about() : command.about();
  const std::optional<std::string>& second = long_form ? command.about() : command.long_about();
  const std::string about = first ? *first : second.value_or(std::string{});
  if (!about.empty()) {
    out.push(about);
    out.push("\n\n");
  }
  out.push(kUsageHeading, Style::Header);
  out.push(" ");
  out.push(usage(level));

  std::vector<Entry> commands;
  for (const Command* sub : all_subcommands(command)) {
    Entry entry;
    entry.name.push(sub->name(), Style::Literal);
    entry.plain_name = sub->name();
    const std::optional<std::string>& text = sub->about() ? sub->about() : sub->long_about();
    entry.text = text.value_or(std::string{});
    commands.push_back(std::move(entry));
  }
  std::vector<Entry> positionals;
  std::vector<Entry> options;
  for (const Arg* arg : all_args(command)) {
    if (arg->is_hidden()) {
      continue;
    }
    Entry entry;
    entry.name = arg->is_positional() ? shown_form(*arg) : option_column(*arg);
    entry.plain_name = plain(entry.name);
    entry.text = arg_help_text(*arg, command, long_form);
    (arg->is_positional() ? positionals : options).push_back(std::move(entry));
  }
  if (!commands.empty()) {
    out.push("\n\n");
    // Subcommands are listed with their short about even in the long form.
    push_section(out, "Commands:", commands, false);
  }
  if (!positionals.empty()) {
    out.push("\n\n");
    push_section(out, "Arguments:", positionals, long_form);
  }
  if (!options.empty()) {
    out.push("\n\n");
    push_section(out, "Options:", options, long_form);
  }
  out.push("\n");
  return out;
}

}  // namespace platform::args::detail
