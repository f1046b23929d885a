/*
 * Turns a program's command-line words into Matches for a command tree, or into an Outcome to
 * print: an error, a help page or a version line. parse builds a Parser, and run names the
 * program, skips the first word and calls parse_level on the root. parse_level creates one slot
 * per argument and walks the words through the shared cursor pos_, handing options to parse_long
 * and parse_short, values and positionals to occur, and a subcommand name to a recursive
 * parse_level that consumes every remaining word. Each step returns an Outcome to stop parsing, or
 * none to go on. validate then fills values from the environment and checks what is required.
 */
#include "platform/args/parser.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/args/help_writer.hpp"
#include "platform/args/jaro.hpp"
#include "platform/args/styled_text.hpp"
#include "platform/text/utf8.hpp"

namespace platform::args {

namespace detail {

namespace {

// The parser's messages. Each names the offending word or argument between
// the parts given here.
constexpr std::string_view kErrorPrefix = "error:";
constexpr std::string_view kMissingArguments =
    "the following required arguments were not provided:";
constexpr std::string_view kRequiresSubcommand = "' requires a subcommand but one was not provided";
constexpr std::string_view kSubcommandList = "[subcommands: ";
constexpr std::string_view kUnrecognizedSubcommand = "unrecognized subcommand '";
constexpr std::string_view kUnexpectedArgument = "unexpected argument '";
constexpr std::string_view kFound = "' found";
constexpr std::string_view kValueRequired = "a value is required for '";
constexpr std::string_view kNoneSupplied = "' but none was supplied";
constexpr std::string_view kTheArgument = "the argument '";
constexpr std::string_view kUsedMultipleTimes = "' cannot be used multiple times";
constexpr std::string_view kUnexpectedValue = "unexpected value '";
constexpr std::string_view kNoMoreExpected = "' found; no more were expected";
constexpr std::string_view kInvalidUtf8 = "invalid UTF-8 was detected in one or more arguments";
constexpr std::string_view kTip = "tip:";
// with_kind puts the kind of name, such as "argument" or "subcommand", in place of the "{}".
constexpr std::string_view kSimilarOne = " a similar {} exists: ";
constexpr std::string_view kSimilarMany = " some similar {}s exist: ";
constexpr std::string_view kTryHelp = "For more information, try '";

// The base name of the first word, after trailing slashes are stripped: "/usr/bin/tool/" gives
// "tool". The root's name is used when there are no words, or when the base name is empty (as for
// "/") or is "..".
std::string program_name(std::span<const std::string> words, const Command& root) {
  if (words.empty()) {
    return root.name();
  }
  std::string_view path = words.front();
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  const std::size_t slash = path.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (file.empty() || file == "/" || file == "..") {
    return root.name();
  }
  // Bytes that are not valid UTF-8 are turned into text lossily, so any first word can be shown.
  return text::to_utf8_lossy(file);
}

std::string with_kind(std::string_view pattern, std::string_view kind) {
  std::string out(pattern);
  // Only the first "{}" is replaced; both patterns hold exactly one.
  out.replace(out.find("{}"), 2, kind);
  return out;
}

// "\n\n  tip: a similar subcommand exists: 'config'"
StyledText tip(std::string_view kind, const std::vector<std::string>& names) {
  StyledText out;
  out.push("\n\n");
  out.push("  ");
  out.push(kTip, Style::Valid);
  // The singular wording is used for exactly one name; `names` is expected to be non-empty, as
  // each caller ensures.
  out.push(with_kind(names.size() == 1 ? kSimilarOne : kSimilarMany, kind));
  bool first = true;
  for (const std::string& name : names) {
    if (!first) {
      out.push(", ");
    }
    first = false;
    out.push("'");
    out.push(name, Style::Valid);
    out.push("'");
  }
  return out;
}

}  // namespace

// Holds a view of the words, which must outlive the parser, the styling for both streams, and the
// index of the next unread word, which is shared across every nested level.
class Parser {
 public:
  Parser(std::span<const std::string> words, Styling styling) : words_(words), styling_(styling) {}

  std::expected<Matches, Outcome> run(const Command& root) {
    const Level level = root_level(root, program_name(words_, root));
    Matches matches;
    // The first word is the program path, so reading starts at index 1; with no words at all, the
    // loop in parse_level never runs.
    pos_ = words_.empty() ? 0 : 1;
    // Any Outcome means parsing stopped for help, version or an error; none means the matches are
    // complete.
    if (std::optional<Outcome> outcome = parse_level(level, matches)) {
      return std::unexpected(std::move(*outcome));
    }
    return matches;
  }

 private:
  static std::string_view kIndentText() { return "  "; }

  std::optional<Outcome> parse_level(const Level& level, Matches& matches);
  std::optional<Outcome> parse_long(const Level& level, Matches& matches, std::string_view word,
                                    const Arg*& pending);
  std::optional<Outcome> parse_short(const Level& level, Matches& matches, std::string_view word,
                                     const Arg*& pending);
  std::optional<Outcome> help_subcommand(const Level& level);
  std::optional<Outcome> free_word_error(const Level& level, std::string_view word);
  std::optional<Outcome> validate(const Level& level, Matches& matches);

  // Records one occurrence of `arg` with `value` (none for a flag, or for an
  // option whose value never came).
  std::optional<Outcome> occur(const Level& level, Matches& matches, const Arg& arg,
                               std::optional<std::string_view> value);

  // Help goes to standard output with status 0, styled for standard output.
  Outcome help(const Level& level, bool long_form) const {
    return {help_page(level, long_form).render(styling_.standard_output), Stream::StandardOutput,
            0};
  }
  Outcome version(const Command& command) const {
    // The command name, a space and its version, or an empty version text when it has none.
    return {command.name() + " " + command.version().value_or(std::string{}) + "\n",
            Stream::StandardOutput, 0};
  }
  // "error: <message>", then the usage when given, then the pointer to help.
  Outcome error(const Level& level, const StyledText& message,
                const std::optional<StyledText>& usage_line) const;

  static std::vector<const Arg*> given_visible(const Level& level, const Matches& matches);

  std::span<const std::string> words_;
  Styling styling_;
  std::size_t pos_ = 0;
};

Outcome Parser::error(const Level& level, const StyledText& message,
                      const std::optional<StyledText>& usage_line) const {
  StyledText out;
  out.push(kErrorPrefix, Style::Error);
  out.push(" ");
  out.push(message);
  if (usage_line) {
    out.push("\n\n");
    out.push(kUsageHeading, Style::Header);
    out.push(" ");
    out.push(*usage_line);
  }
  const Command& command = *level.command;
  std::string_view help_word;
  // The hint points to "--help" when the command has a help flag, otherwise to the help subcommand
  // when there are subcommands; with neither, no hint is shown.
  if (command.has_help_flag()) {
    help_word = "--help";
  } else if (!command.subcommands().empty()) {
    help_word = "help";
  }
  if (!help_word.empty()) {
    out.push("\n\n");
    out.push(kTryHelp);
    out.push(help_word, Style::Literal);
    out.push("'.");
  }
  out.push("\n");
  // Usage errors go to standard error with kUsageErrorStatus.
  return {out.render(styling_.standard_error), Stream::StandardError, kUsageErrorStatus};
}

std::vector<const Arg*> Parser::given_visible(const Level& level, const Matches& matches) {
  std::vector<const Arg*> out;
  // Slot indices equal indices into the command's args() because parse_level creates the slots in
  // that order; hidden arguments are left out of usage lines.
  for (const std::size_t slot : matches.given_order_) {
    const Arg& arg = level.command->args()[slot];
    if (!arg.is_hidden()) {
      out.push_back(&arg);
    }
  }
  return out;
}

std::optional<Outcome> Parser::occur(const Level& level, Matches& matches, const Arg& arg,
                                     std::optional<std::string_view> value) {
  const auto& args = level.command->args();
  // The slot is found by the argument's address, so `arg` must be an element of this level's
  // args(); the parser's own help and version arguments never reach occur.
  const auto slot_index = static_cast<std::size_t>(
      std::find_if(args.begin(), args.end(), [&](const Arg& a) { return &a == &arg; }) -
      args.begin());
  Matches::Slot& slot = matches.slots_[slot_index];
  // Giving an argument twice is an error unless its action is Append, which collects every value.
  if (slot.present && arg.action() != ArgAction::Append) {
    StyledText message;
    message.push(kTheArgument).push(shown_form(arg).render(false), Style::Invalid);
    message.push(kUsedMultipleTimes);
    return error(level, message, usage(level));
  }
  if (arg.takes_value()) {
    // An empty value is rejected only for paths: "--out=" fails for a Path argument, while an
    // empty Text value is kept.
    const bool empty_path = value && value->empty() && arg.kind() == ValueKind::Path;
    if (!value || empty_path) {
      StyledText message;
      message.push(kValueRequired).push(shown_form(arg).render(false), Style::Invalid);
      message.push(kNoneSupplied);
      return error(level, message, std::nullopt);
    }
    // Only Text values must be valid UTF-8; other kinds are stored as raw bytes.
    if (arg.kind() == ValueKind::Text && !text::is_valid_utf8(*value)) {
      return error(level, StyledText().push(kInvalidUtf8), usage(level));
    }
    slot.values.emplace_back(*value);
  }
  // given_order_ records the first occurrence only, so repeats of an Append argument appear once
  // in usage lines.
  if (!slot.present) {
    slot.present = true;
    matches.given_order_.push_back(slot_index);
  }
  return std::nullopt;
}

std::optional<Outcome> Parser::parse_level(const Level& level, Matches& matches) {
  const Command& command = *level.command;
  // One slot per argument, in declaration order, even for those never given; get tells "not given"
  // from "not defined" through these slots.
  for (const Arg& arg : command.args()) {
    matches.slots_.push_back({arg.id(), arg.type(), {}, false});
  }
  std::vector<const Arg*> positionals;
  for (const Arg& arg : command.args()) {
    if (arg.is_positional()) {
      positionals.push_back(&arg);
    }
  }
  std::size_t next_positional = 0;
  // Set by a long or short option whose value must come from the next word.
  const Arg* pending = nullptr;  // an option still waiting for its value

  while (pos_ < words_.size()) {
    const std::string_view word = words_[pos_++];
    // A lone "-" is not an option, so it can be a value or a positional.
    const bool looks_like_option = word.size() > 1 && word.front() == '-';
    // Any word that does not start with '-' becomes the pending option's value, even one that
    // names a subcommand.
    if (pending != nullptr && !looks_like_option) {
      if (auto outcome = occur(level, matches, *pending, word)) {
        return outcome;
      }
      pending = nullptr;
      continue;
    }
    // A bare "--" also comes here; as no long name is empty, it is reported as an unexpected
    // argument.
    if (word.starts_with("--")) {
      if (auto outcome = parse_long(level, matches, word, pending)) {
        return outcome;
      }
      continue;
    }
    if (looks_like_option) {
      if (auto outcome = parse_short(level, matches, word, pending)) {
        return outcome;
      }
      continue;
    }
    // Subcommand names are matched exactly, and only for valid UTF-8 words; any other word falls
    // through to the positionals.
    if (text::is_valid_utf8(word)) {
      const Command* chosen = nullptr;
      for (const Command* sub : all_subcommands(command)) {
        if (sub->name() == word) {
          chosen = sub;
          break;
        }
      }
      if (chosen != nullptr && is_help_subcommand(*chosen)) {
        // The words after "help" name the subcommand whose help page is shown.
        return help_subcommand(level);
      }
      if (chosen != nullptr) {
        // The child level reads from the same cursor, so it consumes every remaining word; the
        // parent then stops reading, checks its pending option and validates itself.
        const Level child = child_level(level, *chosen);
        auto sub = std::make_unique<SubcommandMatches>();
        sub->name = chosen->name();
        if (auto outcome = parse_level(child, sub->matches)) {
          return outcome;
        }
        matches.subcommand_ = std::move(sub);
        break;
      }
    }
    // Positionals are filled in declaration order; an Append positional stays current and takes
    // every remaining free word.
    if (next_positional < positionals.size()) {
      const Arg& arg = *positionals[next_positional];
      if (auto outcome = occur(level, matches, arg, word)) {
        return outcome;
      }
      if (arg.action() != ArgAction::Append) {
        ++next_positional;
      }
      continue;
    }
    return free_word_error(level, word);
  }
  // An option at the end of the words never got its value; occur reports that.
  if (pending != nullptr) {
    return occur(level, matches, *pending, std::nullopt);
  }
  return validate(level, matches);
}

std::optional<Outcome> Parser::parse_long(const Level& level, Matches& matches,
                                          std::string_view word, const Arg*& pending) {
  const Command& command = *level.command;
  std::string_view name = word.substr(2);
  std::optional<std::string_view> attached;
  // The name ends at the first '=', so "--out=a=b" gives the name "out" and the value "a=b".
  if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
    attached = name.substr(equals + 1);
    name = name.substr(0, equals);
  }
  const Arg* arg = nullptr;
  for (const Arg* candidate : all_args(command)) {
    if (!candidate->long_name().empty() && candidate->long_name() == name) {
      arg = candidate;
      break;
    }
  }
  // For an unknown name, the tip offers the visible long names; `owners` runs parallel to `longs`
  // so the suggested name leads back to its argument.
  if (arg == nullptr) {
    const std::string shown = "--" + text::to_utf8_lossy(name);
    std::vector<std::string> longs;
    std::vector<const Arg*> owners;
    for (const Arg* candidate : all_args(command)) {
      if (!candidate->long_name().empty() && !candidate->is_hidden()) {
        longs.push_back(candidate->long_name());
        owners.push_back(candidate);
      }
    }
    const std::vector<std::string> similar = similar_names(text::to_utf8_lossy(name), longs);
    StyledText message;
    message.push(kUnexpectedArgument).push(shown, Style::Invalid).push(kFound);
    std::vector<const Arg*> used = given_visible(level, matches);
    if (!similar.empty()) {
      // The closest one only: a single option is what the user most likely meant.
      const std::string& best = similar.back();
      message.push(tip("argument", {"--" + best}));
      const Arg* suggested = owners[static_cast<std::size_t>(
          std::find(longs.begin(), longs.end(), best) - longs.begin())];
      // The parser's own help and version options are suggested in the tip but left out of the
      // usage line.
      const bool own =
          suggested->action() == ArgAction::Help || suggested->action() == ArgAction::Version;
      // The suggested option joins the usage line after the arguments already given, unless it is
      // one of them.
      if (!own && std::find(used.begin(), used.end(), suggested) == used.end()) {
        used.push_back(suggested);
      }
    }
    return error(level, message, usage_with(level, used));
  }
  // A previous option is still waiting for its value, so it gets none and occur reports it.
  if (pending != nullptr) {
    return occur(level, matches, *pending, std::nullopt);
  }
  // A value attached to an argument that takes none is refused: "--verbose=1" for a flag.
  if (!arg->takes_value() && attached) {
    StyledText message;
    message.push(kUnexpectedValue).push(text::to_utf8_lossy(*attached), Style::Invalid);
    message.push("' for '").push(shown_form(*arg).render(false), Style::Literal);
    message.push(kNoMoreExpected);
    return error(level, message, usage(level));
  }
  switch (arg->action()) {
    case ArgAction::Help:
      // "--help" shows the long page when the command has a long about; "-h" always shows the
      // short one.
      return help(level, has_long_help(command));
    case ArgAction::Version:
      return version(command);
    case ArgAction::Flag:
      return occur(level, matches, *arg, std::nullopt);
    case ArgAction::Set:
    case ArgAction::Append:
      break;
  }
  // An attached value is used even when empty, as in "--name="; otherwise the value comes from the
  // next word.
  if (attached) {
    return occur(level, matches, *arg, attached);
  }
  pending = arg;
  return std::nullopt;
}

std::optional<Outcome> Parser::parse_short(const Level& level, Matches& matches,
                                           std::string_view word, const Arg*& pending) {
  const Command& command = *level.command;
  // Reading starts after the leading '-'; each iteration decodes one code point.
  std::size_t pos = 1;
  while (pos < word.size()) {
    const text::Utf8Step step = text::decode_utf8(word, pos);
    const Arg* arg = nullptr;
    if (step.valid) {
      for (const Arg* candidate : all_args(command)) {
        // A short name is a single byte, compared as the code point with that byte's value.
        if (candidate->short_name() != '\0' && static_cast<char32_t>(static_cast<unsigned char>(
                                                   candidate->short_name())) == step.code_point) {
          arg = candidate;
          break;
        }
      }
    }
    if (arg == nullptr) {
      std::string shown = "-";
      // The unknown character is shown alone, or the whole rest of the word when it is not valid
      // UTF-8.
      shown += text::to_utf8_lossy(step.valid ? word.substr(pos, step.length) : word.substr(pos));
      StyledText message;
      message.push(kUnexpectedArgument).push(shown, Style::Invalid).push(kFound);
      return error(level, message, usage(level));
    }
    // An option from an earlier word is still waiting for its value, so this word cannot be it.
    if (pending != nullptr) {
      return occur(level, matches, *pending, std::nullopt);
    }
    pos += step.length;
    switch (arg->action()) {
      case ArgAction::Help:
        return help(level, false);
      case ArgAction::Version:
        return version(command);
      case ArgAction::Flag:
        if (auto outcome = occur(level, matches, *arg, std::nullopt)) {
          return outcome;
        }
        // Flags may be grouped: "-abc" records a, b and c in turn.
        continue;
      case ArgAction::Set:
      case ArgAction::Append:
        break;
    }
    // The rest of the word is the value: "-ofile" or "-o=file".
    std::string_view rest = word.substr(pos);
    if (rest.starts_with('=')) {
      rest.remove_prefix(1);
    }
    // The next word becomes the value only when the option letter ends this word; "-o=" gives an
    // empty value instead.
    if (rest.empty() && pos == word.size()) {
      pending = arg;
      return std::nullopt;
    }
    return occur(level, matches, *arg, rest);
  }
  // Reached when every character was a flag.
  return std::nullopt;
}

// Walks the remaining words as a path of nested subcommand names: "tool help remote add" shows the
// help for "add". An unknown name is reported against the deepest level reached.
std::optional<Outcome> Parser::help_subcommand(const Level& level) {
  Level current = level;
  while (pos_ < words_.size()) {
    const std::string_view word = words_[pos_++];
    const Command* found = nullptr;
    if (text::is_valid_utf8(word)) {
      for (const Command* sub : all_subcommands(*current.command)) {
        if (sub->name() == word) {
          found = sub;
          break;
        }
      }
    }
    if (found == nullptr) {
      StyledText message;
      message.push(kUnrecognizedSubcommand)
          .push(text::to_utf8_lossy(word), Style::Invalid)
          .push("'");
      return error(current, message, usage(current));
    }
    current = child_level(current, *found);
  }
  return help(current, has_long_help(*current.command));
}

std::optional<Outcome> Parser::free_word_error(const Level& level, std::string_view word) {
  const Command& command = *level.command;
  const std::string shown = text::to_utf8_lossy(word);
  StyledText message;
  // all_subcommands includes the help subcommand, so "hepl" can be suggested as "help".
  if (!command.subcommands().empty()) {
    std::vector<std::string> names;
    for (const Command* sub : all_subcommands(command)) {
      names.push_back(sub->name());
    }
    const std::vector<std::string> similar = similar_names(shown, names);
    const bool has_positionals = std::any_of(command.args().begin(), command.args().end(),
                                             [](const Arg& arg) { return arg.is_positional(); });
    // A free word is called an unrecognized subcommand when some name resembles it or when the
    // command has no positionals to take it; otherwise it is an unexpected argument.
    if (!similar.empty() || !has_positionals) {
      message.push(kUnrecognizedSubcommand).push(shown, Style::Invalid).push("'");
      if (!similar.empty()) {
        message.push(tip("subcommand", similar));
      }
      return error(level, message, usage(level));
    }
  }
  message.push(kUnexpectedArgument).push(shown, Style::Invalid).push(kFound);
  return error(level, message, usage(level));
}

std::optional<Outcome> Parser::validate(const Level& level, Matches& matches) {
  const Command& command = *level.command;
  const auto& args = command.args();
  // The environment fills what the command line left out.
  for (const Arg& arg : args) {
    if (arg.env_value() && !matches.contains(arg.id())) {
      if (auto outcome = occur(level, matches, arg, *arg.env_value())) {
        return outcome;
      }
    }
  }
  // The listed subcommands include the parser's own help.
  if (command.is_subcommand_required() && matches.subcommand_ == nullptr) {
    StyledText message;
    message.push("'").push(level.bin_name, Style::Invalid).push(kRequiresSubcommand);
    message.push("\n").push(kIndentText()).push(kSubcommandList);
    bool first = true;
    for (const Command* sub : all_subcommands(command)) {
      if (!first) {
        message.push(", ");
      }
      first = false;
      message.push(sub->name(), Style::Valid);
    }
    message.push("]");
    return error(level, message, usage(level));
  }
  std::vector<const Arg*> missing;
  for (const Arg& arg : args) {
    if (arg.is_required() && !matches.contains(arg.id())) {
      missing.push_back(&arg);
    }
  }
  for (const Arg& arg : args) {
    // An argument required unless another is given is missing only when neither is present; the
    // find keeps an argument already listed as required from appearing twice.
    if (arg.required_unless() && !matches.contains(arg.id()) &&
        !matches.contains(*arg.required_unless()) &&
        std::find(missing.begin(), missing.end(), &arg) == missing.end()) {
      missing.push_back(&arg);
    }
  }
  if (missing.empty()) {
    return std::nullopt;
  }
  // Options are listed before positionals, each group keeping its declaration order.
  std::stable_partition(missing.begin(), missing.end(),
                        [](const Arg* arg) { return !arg->is_positional(); });
  StyledText message;
  message.push(kMissingArguments);
  for (const Arg* arg : missing) {
    // Forcing the required form shows a missing positional as <NAME>, not [NAME].
    message.push("\n").push(kIndentText()).push(shown_form(*arg, true).render(false), Style::Valid);
  }
  // The usage line shows the arguments already given, then the missing ones that are not among
  // them.
  std::vector<const Arg*> used = given_visible(level, matches);
  for (const Arg* arg : missing) {
    if (std::find(used.begin(), used.end(), arg) == used.end()) {
      used.push_back(arg);
    }
  }
  return error(level, message, usage_with(level, used));
}

}  // namespace detail

// The public entry point: each call parses with a fresh Parser and cursor.
std::expected<Matches, Outcome> parse(const Command& root, std::span<const std::string> words,
                                      Styling styling) {
  return detail::Parser(words, styling).run(root);
}

}  // namespace platform::args
