// The command-line parser with the program's command tree, on arbitrary
// argument vectors.
//
// Input: the arguments after the program's path, separated by NUL bytes.
// Each vector is parsed twice: with "ZENDRAL_URL" unset and with it set.
//
// Checked: a parse yields parsed arguments or an outcome, never anything
// else; an outcome is help or the version on standard output with status 0
// or a usage error on standard error with status 2, and is coloured only
// where the styling asks for it; parsed arguments always carry what the main
// body takes without checking (a UTF-8 base URL, a tag and an operation that
// the command map knows), and every option an operation reads has its
// declared type and a value of that type's kind.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "api/ids.hpp"
#include "cli/command_tree.hpp"
#include "platform/args/parser.hpp"
#include "platform/args/strip_styling.hpp"
#include "platform/text/utf8.hpp"

namespace {

namespace args = platform::args;

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "args_fuzz: %s: \"%.*s\"\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

void check(bool condition, const char* what, std::string_view detail) {
  if (!condition) {
    fail(what, detail);
  }
}

cli::CommandTree tree_with_environment(const char* base_url) {
  if (base_url == nullptr) {
    unsetenv("ZENDRAL_URL");
  } else {
    setenv("ZENDRAL_URL", base_url, 1);
  }
  cli::CommandTree tree = cli::build_command_tree();
  unsetenv("ZENDRAL_URL");
  return tree;
}

// A text option's value, when the operation defines and was given it.
template <class T, class AsText>
void check_text_option(const args::Matches& matches, std::string_view id, const AsText& as_text) {
  const auto value = matches.get<T>(id);
  if (!value) {
    check(value.error() == args::LookupError::UndefinedArgument, "option of another type", id);
    return;
  }
  if (*value) {
    check(platform::text::is_valid_utf8(as_text(**value)), "text option is not UTF-8", id);
  }
}

void check_matches(const cli::CommandTree& tree, const args::Matches& matches) {
  const auto base_url = matches.get<std::string>(cli::base_url_arg_id());
  check(base_url && *base_url, "no base URL", "");
  check(platform::text::is_valid_utf8(**base_url), "base URL is not UTF-8", **base_url);

  const args::SubcommandMatches* tag = matches.subcommand();
  check(tag != nullptr, "no tag", "");
  const args::SubcommandMatches* operation = tag->matches.subcommand();
  check(operation != nullptr, "no operation", tag->name);
  const auto in_tag = tree.command_map.find(tag->name);
  check(in_tag != tree.command_map.end(), "tag not in the command map", tag->name);
  check(in_tag->second.contains(operation->name), "operation not in the command map",
        operation->name);

  const args::Matches& options = operation->matches;
  const auto same = [](const std::string& s) -> const std::string& { return s; };
  check_text_option<std::string>(options, "evidence-extractor-url", same);
  check_text_option<std::string>(options, "url", same);
  check_text_option<std::string>(options, std::string(cli::kTemplateFileArg), same);
  check_text_option<api::IntentId>(options, "intent-id",
                                   [](const api::IntentId& id) { return id.value(); });
  check_text_option<api::TemplateId>(options, "template-id",
                                     [](const api::TemplateId& id) { return id.value(); });
  const auto json_body = options.get<std::filesystem::path>("json-body");
  if (json_body) {
    check(!*json_body || !(*json_body)->empty(), "empty --json-body path", "");
  } else {
    check(json_body.error() == args::LookupError::UndefinedArgument, "json-body of another type",
          "");
  }
}

// `echoes_controls`: the words hold control characters, which error texts
// quote as given.
void check_outcome(const args::Outcome& outcome, bool coloured, bool echoes_controls) {
  const bool to_stdout = outcome.stream == args::Stream::StandardOutput;
  check(!outcome.text.empty(), "empty outcome", "");
  check((outcome.status == 0 && to_stdout) ||
            (outcome.status == args::kUsageErrorStatus && !to_stdout),
        "outcome with a wrong stream or status", outcome.text);
  if (outcome.status == args::kUsageErrorStatus) {
    check(args::strip_styling(outcome.text).starts_with("error: "),
          "usage error without error:", outcome.text);
  }
  if (!coloured && !echoes_controls) {
    check(outcome.text.find('\x1b') == std::string::npos, "colour where none was asked for",
          outcome.text);
  }
}

// Whether the words hold nothing that styling removal would also remove: no
// C0 control, DEL or C1 control (U+0080..U+009F).
bool plain_words(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      const auto byte = static_cast<unsigned char>(word[i]);
      const bool c1 = byte == 0xC2 && i + 1 < word.size() &&
                      static_cast<unsigned char>(word[i + 1]) >= 0x80 &&
                      static_cast<unsigned char>(word[i + 1]) <= 0x9F;
      if (byte < 0x20 || byte == 0x7F || c1) {
        return false;
      }
    }
  }
  return true;
}

void fuzz_tree(const cli::CommandTree& tree, const std::vector<std::string>& words) {
  const auto plain = args::parse(tree.root, words);
  const auto coloured = args::parse(tree.root, words, args::Styling{true, true});
  check(plain.has_value() == coloured.has_value(), "styling changes the parse", words.back());
  if (plain) {
    check_matches(tree, *plain);
    return;
  }
  const bool plain_input = plain_words(words);
  check_outcome(plain.error(), false, !plain_input);
  check_outcome(coloured.error(), true, !plain_input);
  check(plain.error().status == coloured.error().status &&
            plain.error().stream == coloured.error().stream,
        "styling changes the outcome", plain.error().text);
  if (plain_input) {
    check(args::strip_styling(coloured.error().text) == plain.error().text,
          "coloured text differs from the plain one", coloured.error().text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const cli::CommandTree without_variable = tree_with_environment(nullptr);
  static const cli::CommandTree with_variable = tree_with_environment("http://127.0.0.1:1/api");

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words{"brivet-zendral"};
  if (!input.empty()) {
    std::size_t start = 0;
    while (true) {
      const auto nul = input.find('\0', start);
      words.emplace_back(input.substr(start, nul - start));
      if (nul == std::string_view::npos) {
        break;
      }
      start = nul + 1;
    }
  }
  fuzz_tree(without_variable, words);
  fuzz_tree(with_variable, words);
  return 0;
}
