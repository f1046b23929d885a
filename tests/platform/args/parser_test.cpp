/*
 * Tests the command-line parser against the small grammar that tool_grammar builds. Each test
 * builds that Command tree and passes parse a word list whose first word is the program path, then
 * checks either the Matches it returns or the Outcome it ends with. An Outcome holds the text to
 * print, the stream to print it on and the exit status. Help and version therefore also come back
 * as the error side, on standard output with status 0, while usage errors go to standard error
 * with status 2. The ParserTest fixture names TOOL_SERVER through ScopedEnvironment, and tests set
 * that variable only through env_.
 */
#include "platform/args/parser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_environment.hpp"

namespace platform::args {
namespace {

// A small grammar unrelated to any real program: a root with a required
// positional that falls back to the environment, one subcommand with options
// of every kind and one with a positional.
Command tool_grammar() {
  // The version string is what -V and --version print. subcommand_required makes a command line
  // with no subcommand a usage error that lists fetch, put and the built-in help.
  Command root("tool");
  root.version("1.2.3").about("Moves files around.").subcommand_required();
  Arg server("server");
  // A text positional must be valid UTF-8, whether it comes from the command line or from
  // TOOL_SERVER. When the word is absent, the environment value satisfies required.
  server.required().text().env("TOOL_SERVER");
  root.arg(server);

  Command fetch("fetch");
  fetch.about("Fetch a file.").long_about("Fetch a file.\n\nFetching never changes the server.");
  // level is required only while --output is absent. --force takes no value, so "--force=yes" is
  // refused. secret is hidden, so it is left out of both help texts and never offered as a tip,
  // yet it can still be given.
  fetch.arg(Arg("name").long_name("name").help("Name of the file").required())
      .arg(Arg("output").long_name("output").value_name("FILE").help("Where to write it").path())
      .arg(
          Arg("level").long_name("level").help("How hard to try").required_unless_present("output"))
      .arg(Arg("force").long_name("force").help("Overwrite\nwhatever is there").flag())
      .arg(Arg("secret").long_name("secret").flag().hide());
  Command put("put");
  put.about("Put a file.");
  // A positional of put, with no long_name, so it is matched by position. A second positional word
  // is reported as unexpected.
  put.arg(Arg("file").value_name("FILE").help("File to put").required());
  // help is not added here, yet the help texts list it as a third subcommand, so the parser
  // supplies it itself.
  root.subcommand(fetch).subcommand(put);
  return root;
}

// One expected ending: the exact text, the stream it goes to and the exit status.
struct Case {
  std::vector<std::string> words;  // without the program path
  std::string text;
  Stream stream;
  int status;
};

// Prepends a fixed absolute path as the first word. Only its file name, "tool", shows up in usage
// lines. The default Styling yields the plain texts compared below.
std::expected<Matches, Outcome> run(const std::vector<std::string>& words, Styling styling = {}) {
  const Command root = tool_grammar();
  std::vector<std::string> all{"/usr/local/bin/tool"};
  all.insert(all.end(), words.begin(), words.end());
  return parse(root, all, styling);
}

constexpr Stream kOut = Stream::StandardOutput;
constexpr Stream kErr = Stream::StandardError;

// The env note shows the value read when the grammar was built, which is empty here because
// TOOL_SERVER is not set in this test.
const std::string kRootHelp =
    "Moves files around.\n"
    "\n"
    "Usage: tool <server> <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  fetch  Fetch a file.\n"
    "  put    Put a file.\n"
    "  help   Print this message or the help of the given subcommand(s)\n"
    "\n"
    "Arguments:\n"
    "  <server>  [env: TOOL_SERVER=]\n"
    "\n"
    "Options:\n"
    "  -h, --help     Print help\n"
    "  -V, --version  Print version\n";

// The short form, printed for -h. It has only the about line, and each help text sits on the same
// line as its option. A multi-line help is indented to the help column.
const std::string kFetchShortHelp =
    "Fetch a file.\n"
    "\n"
    "Usage: tool <server> fetch [OPTIONS] --name <name>\n"
    "\n"
    "Options:\n"
    "      --name <name>    Name of the file\n"
    "      --output <FILE>  Where to write it\n"
    "      --level <level>  How hard to try\n"
    "      --force          Overwrite\n"
    "                       whatever is there\n"
    "  -h, --help           Print help (see more with '--help')\n";

// The long form, printed for --help and for "help fetch". It adds long_about and puts each help
// text on its own indented line, with a blank line between options. The hidden secret option is
// absent here too.
const std::string kFetchLongHelp =
    "Fetch a file.\n"
    "\n"
    "Fetching never changes the server.\n"
    "\n"
    "Usage: tool <server> fetch [OPTIONS] --name <name>\n"
    "\n"
    "Options:\n"
    "      --name <name>\n"
    "          Name of the file\n"
    "\n"
    "      --output <FILE>\n"
    "          Where to write it\n"
    "\n"
    "      --level <level>\n"
    "          How hard to try\n"
    "\n"
    "      --force\n"
    "          Overwrite\n"
    "          whatever is there\n"
    "\n"
    "  -h, --help\n"
    "          Print help (see a summary with '-h')\n";

const std::string kPutHelp =
    "Put a file.\n"
    "\n"
    "Usage: tool <server> put <FILE>\n"
    "\n"
    "Arguments:\n"
    "  <FILE>  File to put\n"
    "\n"
    "Options:\n"
    "  -h, --help  Print help\n";

// The help of the built-in help subcommand, which takes any number of subcommand names and lists
// no Options section.
const std::string kHelpHelp =
    "Print this message or the help of the given subcommand(s)\n"
    "\n"
    "Usage: tool <server> help [COMMAND]...\n"
    "\n"
    "Arguments:\n"
    "  [COMMAND]...  Print help for the subcommand(s)\n";

// Builds the usual usage-error text: message, usage line, then the hint. Cases that carry a tip
// are spelled out by hand, because the tip goes between the message and the usage line.
std::string error(const std::string& message, const std::string& usage) {
  return "error: " + message + "\n\nUsage: " + usage + "\n\nFor more information, try '--help'.\n";
}

// The usage line for fetch when no arguments are listed. Errors about missing arguments instead
// name the arguments that were given.
const std::string kFetchUsage = "tool <server> fetch [OPTIONS] --name <name>";

class ParserTest : public ::testing::Test {
 protected:
  // Names TOOL_SERVER for the scoped environment, and tests set it only through env_.
  test_support::ScopedEnvironment env_{{"TOOL_SERVER"}};
};

TEST_F(ParserTest, EndsWithHelpVersionOrUsageError) {
  // Help and version end parsing even when required parts are missing. An empty value is refused
  // for --name when it is absent or when the next word is an option, and refused for the path
  // option --output even when given as "--output=". Close misspellings get a tip naming the
  // nearest visible option or subcommand, and a non-UTF-8 byte in an unknown option is shown as a
  // replacement character.
  const std::vector<Case> cases = {
      // Help and version, at every level, before any check of what is missing.
      {{"-h"}, kRootHelp, kOut, 0},
      {{"--help"}, kRootHelp, kOut, 0},
      {{"help"}, kRootHelp, kOut, 0},
      {{"-V"}, "tool 1.2.3\n", kOut, 0},
      {{"s", "--version"}, "tool 1.2.3\n", kOut, 0},
      {{"fetch", "-h"}, kFetchShortHelp, kOut, 0},
      {{"s", "fetch", "--name", "a", "--help"}, kFetchLongHelp, kOut, 0},
      {{"help", "fetch"}, kFetchLongHelp, kOut, 0},
      {{"s", "put", "--help"}, kPutHelp, kOut, 0},
      {{"help", "help"}, kHelpHelp, kOut, 0},
      // A cluster of short flags acts on its first letter.
      {{"-hV"}, kRootHelp, kOut, 0},
      {{"help", "fetch", "nope"}, error("unrecognized subcommand 'nope'", kFetchUsage), kErr, 2},
      {{"help", "-h"}, error("unrecognized subcommand '-h'", "tool <server> <COMMAND>"), kErr, 2},
      // Missing subcommands come before missing arguments.
      {{},
       error("'tool' requires a subcommand but one was not provided\n"
             "  [subcommands: fetch, put, help]",
             "tool <server> <COMMAND>"),
       kErr,
       2},
      {{"fetch", "--name", "a", "--level", "1"},
       error("the following required arguments were not provided:\n  <server>",
             "tool <server> <COMMAND>"),
       kErr,
       2},
      // Subcommand names are matched exactly; a close word gets a tip.
      {{"s", "fech"},
       "error: unrecognized subcommand 'fech'\n\n  tip: a similar subcommand exists: 'fetch'\n\n"
       "Usage: tool <server> <COMMAND>\n\nFor more information, try '--help'.\n",
       kErr,
       2},
      {{"s", "hepl"},
       "error: unrecognized subcommand 'hepl'\n\n  tip: a similar subcommand exists: 'help'\n\n"
       "Usage: tool <server> <COMMAND>\n\nFor more information, try '--help'.\n",
       kErr,
       2},
      {{"s", "zzz"}, error("unexpected argument 'zzz' found", "tool <server> <COMMAND>"), kErr, 2},
      // Options.
      {{"s", "fetch", "--name"},
       "error: a value is required for '--name <name>' but none was supplied\n\n"
       "For more information, try '--help'.\n",
       kErr,
       2},
      {{"s", "fetch", "--name", "--force"},
       "error: a value is required for '--name <name>' but none was supplied\n\n"
       "For more information, try '--help'.\n",
       kErr,
       2},
      {{"s", "fetch", "--name", "a", "--output="},
       "error: a value is required for '--output <FILE>' but none was supplied\n\n"
       "For more information, try '--help'.\n",
       kErr,
       2},
      {{"s", "fetch", "--name", "a", "--output", ""},
       "error: a value is required for '--output <FILE>' but none was supplied\n\n"
       "For more information, try '--help'.\n",
       kErr,
       2},
      // An unknown option after one waiting for its value is reported as unknown.
      {{"s", "fetch", "--name", "--bogus"},
       error("unexpected argument '--bogus' found", kFetchUsage),
       kErr,
       2},
      {{"s", "fetch", "--name", "a", "--name", "b"},
       error("the argument '--name <name>' cannot be used multiple times", kFetchUsage),
       kErr,
       2},
      {{"s", "fetch", "--name", "a", "--level", "1", "--secret", "--secret"},
       error("the argument '--secret' cannot be used multiple times", kFetchUsage),
       kErr,
       2},
      {{"s", "fetch", "--name", "a", "--level", "1", "--force=yes"},
       error("unexpected value 'yes' for '--force' found; no more were expected", kFetchUsage),
       kErr,
       2},
      {{"s", "fetch", "--nme=a"},
       "error: unexpected argument '--nme' found\n\n  tip: a similar argument exists: '--name'\n\n"
       "Usage: tool <server> fetch --name <name>\n\nFor more information, try '--help'.\n",
       kErr,
       2},
      // Of several similar options the tip offers the closest only: '--heel'
      // is similar to '--level' too, '--onare' to '--force'.
      {{"s", "fetch", "--heel"},
       "error: unexpected argument '--heel' found\n\n  tip: a similar argument exists: '--help'\n\n"
       "Usage: " +
           kFetchUsage + "\n\nFor more information, try '--help'.\n",
       kErr,
       2},
      {{"s", "fetch", "--onare=a"},
       "error: unexpected argument '--onare' found\n\n  tip: a similar argument exists: "
       "'--name'\n\n"
       "Usage: tool <server> fetch --name <name>\n\nFor more information, try '--help'.\n",
       kErr,
       2},
      // Hidden options are never suggested.
      {{"s", "fetch", "--secre"},
       error("unexpected argument '--secre' found", kFetchUsage),
       kErr,
       2},
      {{"s", "fetch", "-x"}, error("unexpected argument '-x' found", kFetchUsage), kErr, 2},
      {{"s", "fetch", "-V"}, error("unexpected argument '-V' found", kFetchUsage), kErr, 2},
      {{"s", "fetch", "extra"}, error("unexpected argument 'extra' found", kFetchUsage), kErr, 2},
      {{"s", "fetch", "help"}, error("unexpected argument 'help' found", kFetchUsage), kErr, 2},
      // Required and required-unless, listed with the arguments given.
      {{"s", "fetch", "--force", "--output", "o"},
       error("the following required arguments were not provided:\n  --name <name>",
             "tool <server> fetch --name <name> --force --output <FILE>"),
       kErr,
       2},
      {{"s", "fetch", "--name", "a"},
       error("the following required arguments were not provided:\n  --level <level>",
             "tool <server> fetch --name <name> --level <level>"),
       kErr,
       2},
      {{"s", "put"},
       error("the following required arguments were not provided:\n  <FILE>",
             "tool <server> put <FILE>"),
       kErr,
       2},
      {{"s", "put", "a", "b"},
       error("unexpected argument 'b' found", "tool <server> put <FILE>"),
       kErr,
       2},
      // Text must be UTF-8; a path may be any bytes.
      {{"s", "fetch", "--name=\xff"},
       error("invalid UTF-8 was detected in one or more arguments", kFetchUsage),
       kErr,
       2},
      {{"\xC0\xAF", "fetch"},
       error("invalid UTF-8 was detected in one or more arguments", "tool <server> <COMMAND>"),
       kErr,
       2},
      {{"s", "fetch", "--na\xffme"},
       "error: unexpected argument '--na\xEF\xBF\xBDme' found\n\n"
       "  tip: a similar argument exists: '--name'\n\n"
       "Usage: tool <server> fetch --name <name>\n\nFor more information, try '--help'.\n",
       kErr,
       2},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Wraps each word in brackets, so empty words and embedded spaces can be seen in the failure
    // trace.
    for (const std::string& word : c.words) {
      shown += " [" + word + "]";
    }
    SCOPED_TRACE("command line:" + shown);
    auto result = run(c.words);
    // Every case, help and version included, must come back as an Outcome and never as Matches.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, c.text);
    EXPECT_EQ(result.error().stream, c.stream);
    EXPECT_EQ(result.error().status, c.status);
  }
}

TEST_F(ParserTest, ProgramNameIsTheFileNameOfTheFirstWord) {
  const Command root = tool_grammar();
  // "s" fills the server positional, yet no subcommand is given, so parsing fails. The error names
  // "other-name", the file name of the first word.
  const std::vector<std::string> words = {"./bin/other-name", "s"};
  auto result = parse(root, words);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text,
            "error: 'other-name' requires a subcommand but one was not provided\n"
            "  [subcommands: fetch, put, help]\n\nUsage: other-name <server> <COMMAND>\n\n"
            "For more information, try '--help'.\n");
  // The version names the command itself.
  const std::vector<std::string> version = {"./bin/other-name", "-V"};
  // The version text still says "tool", the name given to the root Command, not the name taken
  // from the path.
  EXPECT_EQ(parse(root, version).error().text, "tool 1.2.3\n");
}

TEST_F(ParserTest, YieldsTypedValues) {
  // The empty "--name=" is a value that text accepts. The non-UTF-8 output word is allowed because
  // output is a path. --level may be left out because --output is present.
  auto result = run({"srv", "fetch", "--name=", "--output", "o\xff", "--force", "--secret"});
  ASSERT_TRUE(result.has_value()) << result.error().text;
  const Matches& root = *result;
  EXPECT_EQ(root.get<std::string>("server").value(), "srv");
  const SubcommandMatches* sub = root.subcommand();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->name, "fetch");
  const Matches& fetch = sub->matches;
  EXPECT_EQ(fetch.get<std::string>("name").value(), "");
  // The path keeps the raw byte, with no UTF-8 check or replacement.
  EXPECT_EQ(fetch.get<std::filesystem::path>("output").value()->native(), "o\xff");
  // An argument that is defined but not given yields an empty optional, not an error. contains
  // tells present from absent.
  EXPECT_EQ(fetch.get<std::string>("level").value(), std::nullopt);
  EXPECT_EQ(fetch.get<bool>("force").value(), true);
  EXPECT_TRUE(fetch.contains("secret"));
  EXPECT_FALSE(fetch.contains("level"));
  // Asking for a defined argument with the wrong type yields WrongType, and a name the grammar
  // never defined yields UndefinedArgument.
  EXPECT_EQ(fetch.get<std::string>("output").error(), LookupError::WrongType);
  EXPECT_EQ(fetch.get<std::string>("nothing").error(), LookupError::UndefinedArgument);
  // fetch has no subcommands of its own, so its matches report none.
  EXPECT_EQ(fetch.subcommand(), nullptr);
}

TEST_F(ParserTest, ValueWordsAreTakenAsTheyAre) {
  // A lone "-" and words equal to subcommand names are values after an option.
  auto result = run({"s", "fetch", "--name", "fetch", "--output", "-", "--level", ""});
  ASSERT_TRUE(result.has_value()) << result.error().text;
  const Matches& fetch = result->subcommand()->matches;
  EXPECT_EQ(fetch.get<std::string>("name").value(), "fetch");
  EXPECT_EQ(fetch.get<std::filesystem::path>("output").value()->native(), "-");
  // An empty word after --level is taken as its value, unlike the refused empty value of the path
  // option --output.
  EXPECT_EQ(fetch.get<std::string>("level").value(), "");
}

TEST_F(ParserTest, EnvironmentIsReadWhenTheArgumentIsDefined) {
  // The value is read while tool_grammar builds the Arg. The change made after building is never
  // seen, neither in the matches nor in the help text.
  env_.set("TOOL_SERVER", "from-env");
  const Command root = tool_grammar();
  env_.set("TOOL_SERVER", "changed later");
  const std::vector<std::string> words = {"tool", "put", "f"};
  auto result = parse(root, words);
  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(result->get<std::string>("server").value(), "from-env");
  // The command line wins over the environment.
  const std::vector<std::string> given = {"tool", "cli", "put", "f"};
  // A server word on the command line takes the place of the environment value.
  EXPECT_EQ(parse(root, given)->get<std::string>("server").value(), "cli");
  // Help shows the value read.
  const std::vector<std::string> help = {"tool", "-h"};
  EXPECT_NE(parse(root, help).error().text.find("  <server>  [env: TOOL_SERVER=from-env]\n"),
            std::string::npos);
}

TEST_F(ParserTest, EmptyEnvironmentValueIsAValue) {
  // An empty environment value still counts as given, so the required server positional is
  // satisfied with "".
  env_.set("TOOL_SERVER", "");
  const Command root = tool_grammar();
  const std::vector<std::string> words = {"tool", "put", "f"};
  auto result = parse(root, words);
  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(result->get<std::string>("server").value(), "");
}

TEST_F(ParserTest, EnvironmentValueMustBeUtf8) {
  env_.set("TOOL_SERVER", "\xff");
  const Command root = tool_grammar();
  const std::vector<std::string> words = {"tool", "put", "f"};
  // A non-UTF-8 environment value is refused with the same message, usage line and status as a
  // non-UTF-8 command-line word.
  EXPECT_EQ(parse(root, words).error(),
            (Outcome{error("invalid UTF-8 was detected in one or more arguments",
                           "tool <server> <COMMAND>"),
                     kErr, 2}));
}

TEST_F(ParserTest, EnvironmentDisplayHookShapesHelp) {
  env_.set("TOOL_SERVER", "secret");
  Command root = tool_grammar();
  // front() is the server positional, the only Arg added to the root. The hook only changes how
  // the value is shown in help: six characters become six asterisks.
  root.args().front().env_display(
      [](std::string_view value) { return std::string(value.size(), '*'); });
  const std::vector<std::string> help = {"tool", "-h"};
  EXPECT_NE(parse(root, help).error().text.find("  <server>  [env: TOOL_SERVER=******]\n"),
            std::string::npos);
  // The value itself is untouched.
  const std::vector<std::string> words = {"tool", "put", "f"};
  EXPECT_EQ(parse(root, words)->get<std::string>("server").value(), "secret");
}

TEST_F(ParserTest, ColoursOnlyTheStreamsAllowed) {
  // Styling takes one flag for standard output and one for standard error. Help goes to standard
  // output, so {false, true} leaves it plain, while error text goes to standard error and {true,
  // false} leaves it without escapes.
  const auto help_plain = run({"-h"}, Styling{false, true});
  EXPECT_EQ(help_plain.error().text, kRootHelp);
  const auto error_plain = run({"s", "fech"}, Styling{true, false});
  EXPECT_EQ(error_plain.error().text.find('\x1b'), std::string::npos);

  const auto coloured = run({"s", "fech"}, Styling{false, true});
  // With colour, the label, the offending word, the tip, the usage heading and --help each get
  // their own escape sequence and are reset afterwards.
  EXPECT_EQ(coloured.error().text,
            "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mfech\x1b[0m'\n\n"
            "  \x1b[32mtip:\x1b[0m a similar subcommand exists: '\x1b[32mfetch\x1b[0m'\n\n"
            "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mtool\x1b[0m <server> <COMMAND>\n\n"
            "For more information, try '\x1b[1m--help\x1b[0m'.\n");
}

}  // namespace
}  // namespace platform::args
