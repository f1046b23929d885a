// The command line of the built program, run as a user runs it: help,
// version and usage errors with their exact texts and exit statuses.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/run_process.hpp"

namespace {

struct Case {
  std::string name;
  std::vector<std::string> args;
  std::optional<std::string> zendral_url;  // none: unset
  std::string out;
  std::string err;
  int status;
};

const std::string kTryHelp = "\n\nFor more information, try '--help'.\n";

std::string usage_error(const std::string& message, const std::string& usage) {
  return "error: " + message + "\n\nUsage: brivet-zendral <zendral-url> " + usage + kTryHelp;
}

std::string root_help(const std::string& env_value) {
  return "CLI to communicate with the korvo brivet Zendral API\n"
         "\n"
         "Usage: brivet-zendral <zendral-url> <COMMAND>\n"
         "\n"
         "Commands:\n"
         "  config     Read and update prover runtime configuration.\n"
         "  intents    Submit and retrieve signed user intents.\n"
         "  proposals  Submit agent proposals for open intents.\n"
         "  templates  Upload and delete compiled templates.\n"
         "  help       Print this message or the help of the given subcommand(s)\n"
         "\n"
         "Arguments:\n"
         "  <zendral-url>  [env: ZENDRAL_URL=" +
         env_value +
         "]\n"
         "\n"
         "Options:\n"
         "  -h, --help     Print help\n"
         "  -V, --version  Print version\n";
}

const std::string kConfigShortHelp =
    "Read and update prover runtime configuration.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> config <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  get   Get the prover's runtime configuration.\n"
    "  put   Set the prover's runtime configuration.\n"
    "  help  Print this message or the help of the given subcommand(s)\n"
    "\n"
    "Options:\n"
    "  -h, --help  Print help (see more with '--help')\n";

const std::string kConfigLongHelp =
    "Read and update prover runtime configuration.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> config <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  get   Get the prover's runtime configuration.\n"
    "  put   Set the prover's runtime configuration.\n"
    "  help  Print this message or the help of the given subcommand(s)\n"
    "\n"
    "Options:\n"
    "  -h, --help\n"
    "          Print help (see a summary with '-h')\n";

const std::string kIntentsShortHelp =
    "Submit and retrieve signed user intents.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> intents <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  get     Get a stored intent by its ID.\n"
    "  submit  Submit a signed intent.\n"
    "  help    Print this message or the help of the given subcommand(s)\n"
    "\n"
    "Options:\n"
    "  -h, --help  Print help (see more with '--help')\n";

const std::string kIntentsLongHelp =
    "Submit and retrieve signed user intents.\n"
    "\n"
    "An intent encodes what a user wants to happen, parameterized against a compiled template.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> intents <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  get     Get a stored intent by its ID.\n"
    "  submit  Submit a signed intent.\n"
    "  help    Print this message or the help of the given subcommand(s)\n"
    "\n"
    "Options:\n"
    "  -h, --help\n"
    "          Print help (see a summary with '-h')\n";

const std::string kTemplatesShortHelp =
    "Upload and delete compiled templates.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> templates <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  delete  Delete a stored template by its ID.\n"
    "  submit  Compile and store a template from its source.\n"
    "  help    Print this message or the help of the given subcommand(s)\n"
    "\n"
    "Options:\n"
    "  -h, --help  Print help (see more with '--help')\n";

const std::string kProposalsLongHelp =
    "Submit agent proposals for open intents.\n"
    "\n"
    "Submitting a proposal triggers ZK proof generation to verify the solution satisfies the "
    "policy defined by the intent and the corresponding template.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> proposals <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  submit  Submit a proposal for a pending intent, triggering the korvo brivet pipeline.\n"
    "  help    Print this message or the help of the given subcommand(s)\n"
    "\n"
    "Options:\n"
    "  -h, --help\n"
    "          Print help (see a summary with '-h')\n";

const std::string kConfigPutHelp =
    "Set the prover's runtime configuration.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> config put [OPTIONS]\n"
    "\n"
    "Options:\n"
    "      --evidence-extractor-url <evidence-extractor-url>  Base URL of the evidence extractor "
    "service.\n"
    "      --json-body <JSON-FILE>                            Path to a file that contains the "
    "full json body.\n"
    "  -h, --help                                             Print help (see more with "
    "'--help')\n";

const std::string kIntentsSubmitHelp =
    "Submit a signed intent.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> intents submit --json-body <JSON-FILE>\n"
    "\n"
    "Options:\n"
    "      --json-body <JSON-FILE>  Path to a file that contains the full json body.\n"
    "  -h, --help                   Print help (see more with '--help')\n";

const std::string kIntentsGetLongHelp =
    "Get a stored intent by its ID.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> intents get --intent-id <intent-id>\n"
    "\n"
    "Options:\n"
    "      --intent-id <intent-id>\n"
    "          Intent ID\n"
    "\n"
    "  -h, --help\n"
    "          Print help (see a summary with '-h')\n";

const std::string kProposalsSubmitShortHelp =
    "Submit a proposal for a pending intent, triggering the korvo brivet pipeline.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> proposals submit [OPTIONS]\n"
    "\n"
    "Options:\n"
    "      --intent-id <intent-id>\n"
    "      --url <url>              URL pointing to the proposed solution payload that the "
    "Zendral will fetch\n"
    "                               and verify.\n"
    "      --json-body <JSON-FILE>  Path to a file that contains the full json body.\n"
    "  -h, --help                   Print help (see more with '--help')\n";

const std::string kProposalsSubmitLongHelp =
    "Submit a proposal for a pending intent, triggering the korvo brivet pipeline.\n"
    "\n"
    "The intent and its template must exist and the intent must not yet have a proposal. "
    "Evidence will be extracted from the proposed solution (URL) which is validated against "
    "the template and intent. Upon success, a proof is generated.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> proposals submit [OPTIONS]\n"
    "\n"
    "Options:\n"
    "      --intent-id <intent-id>\n"
    "\n"
    "      --url <url>\n"
    "          URL pointing to the proposed solution payload that the Zendral will fetch\n"
    "          and verify.\n"
    "\n"
    "      --json-body <JSON-FILE>\n"
    "          Path to a file that contains the full json body.\n"
    "\n"
    "  -h, --help\n"
    "          Print help (see a summary with '-h')\n";

const std::string kTemplatesSubmitLongHelp =
    "Compile and store a template from its source.\n"
    "\n"
    "The compiled template is content-addressed by its SHA-256 hash, so submitting the same "
    "source twice returns the same template ID.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> templates submit <FILE>\n"
    "\n"
    "Arguments:\n"
    "  <FILE>\n"
    "          Path to template file, or - for stdin\n"
    "\n"
    "Options:\n"
    "  -h, --help\n"
    "          Print help (see a summary with '-h')\n";

const std::string kTemplatesDeleteHelp =
    "Delete a stored template by its ID.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> templates delete --template-id <template-id>\n"
    "\n"
    "Options:\n"
    "      --template-id <template-id>  Template ID\n"
    "  -h, --help                       Print help (see more with '--help')\n";

const std::string kConfigGetHelp =
    "Get the prover's runtime configuration.\n"
    "\n"
    "Usage: brivet-zendral <zendral-url> config get\n"
    "\n"
    "Options:\n"
    "  -h, --help  Print help (see more with '--help')\n";

const std::string kUrl = "http://localhost:8080";
const std::string kRootUsage = "<COMMAND>";
const std::string kInvalidUtf8 = "invalid UTF-8 was detected in one or more arguments";
const std::string kMissing = "the following required arguments were not provided:\n  ";

std::string value_required(const std::string& shown) {
  return "error: a value is required for '" + shown + "' but none was supplied" + kTryHelp;
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
  const std::vector<Case> cases = {
      // Help and version at the root; the variable's current value is shown.
      {"root short help, variable unset", {"-h"}, std::nullopt, root_help(""), "", 0},
      {"root long help is the same", {"--help"}, kUrl, root_help(kUrl), "", 0},
      {"help subcommand, variable empty", {"help"}, "", root_help(""), "", 0},
      {"password masked in help",
       {"-h"},
       "https://alice:s3cret@example.com:8443/api",
       root_help("https://alice:***@example.com:8443/api"),
       "",
       0},
      {"user name alone shown as is",
       {"-h"},
       "http://alice@example.com/",
       root_help("http://alice@example.com/"),
       "",
       0},
      {"version", {"-V"}, std::nullopt, "brivet-zendral 0.4.1\n", "", 0},
      {"long version after the base URL",
       {kUrl, "--version"},
       std::nullopt,
       "brivet-zendral 0.4.1\n",
       "",
       0},
      // Tags.
      {"config -h", {kUrl, "config", "-h"}, std::nullopt, kConfigShortHelp, "", 0},
      {"config --help", {kUrl, "config", "--help"}, std::nullopt, kConfigLongHelp, "", 0},
      {"intents -h, first paragraph",
       {kUrl, "intents", "-h"},
       std::nullopt,
       kIntentsShortHelp,
       "",
       0},
      {"intents --help, both paragraphs",
       {kUrl, "intents", "--help"},
       std::nullopt,
       kIntentsLongHelp,
       "",
       0},
      {"help intents is the long help", {"help", "intents"}, std::nullopt, kIntentsLongHelp, "", 0},
      {"templates lists delete, submit, help",
       {kUrl, "templates", "-h"},
       std::nullopt,
       kTemplatesShortHelp,
       "",
       0},
      {"proposals --help", {kUrl, "proposals", "--help"}, std::nullopt, kProposalsLongHelp, "", 0},
      // Operations: help needs no base URL and no required option.
      {"config get -h", {"config", "get", "-h"}, std::nullopt, kConfigGetHelp, "", 0},
      {"config put -h hides the template flag",
       {kUrl, "config", "put", "-h"},
       std::nullopt,
       kConfigPutHelp,
       "",
       0},
      {"intents submit -h",
       {kUrl, "intents", "submit", "-h"},
       std::nullopt,
       kIntentsSubmitHelp,
       "",
       0},
      {"intents get --help",
       {kUrl, "intents", "get", "--help"},
       std::nullopt,
       kIntentsGetLongHelp,
       "",
       0},
      {"proposals submit -h, help text with a line feed",
       {kUrl, "proposals", "submit", "-h"},
       std::nullopt,
       kProposalsSubmitShortHelp,
       "",
       0},
      {"proposals submit --help",
       {kUrl, "proposals", "submit", "--help"},
       std::nullopt,
       kProposalsSubmitLongHelp,
       "",
       0},
      {"templates help submit",
       {kUrl, "templates", "help", "submit"},
       std::nullopt,
       kTemplatesSubmitLongHelp,
       "",
       0},
      {"templates delete -h",
       {kUrl, "templates", "delete", "-h"},
       std::nullopt,
       kTemplatesDeleteHelp,
       "",
       0},
      {"version only at the root",
       {kUrl, "config", "-V"},
       std::nullopt,
       "",
       usage_error("unexpected argument '-V' found", "config <COMMAND>"),
       2},
      {"help of an unknown subcommand",
       {"help", "intents", "list"},
       std::nullopt,
       "",
       usage_error("unrecognized subcommand 'list'", "intents <COMMAND>"),
       2},

      // Missing pieces; the missing tag is reported before the missing base URL.
      {"nothing at all",
       {},
       std::nullopt,
       "",
       "error: 'brivet-zendral' requires a subcommand but one was not provided\n"
       "  [subcommands: config, intents, proposals, templates, help]\n\n"
       "Usage: brivet-zendral <zendral-url> <COMMAND>" +
           kTryHelp,
       2},
      {"no base URL, variable unset",
       {"config", "get"},
       std::nullopt,
       "",
       usage_error(kMissing + "<zendral-url>", kRootUsage),
       2},
      {"no operation",
       {kUrl, "config"},
       std::nullopt,
       "",
       "error: 'brivet-zendral config' requires a subcommand but one was not provided\n"
       "  [subcommands: get, put, help]\n\n"
       "Usage: brivet-zendral <zendral-url> config <COMMAND>" +
           kTryHelp,
       2},
      {"a base URL named like a tag is the tag",
       {"config"},
       kUrl,
       "",
       "error: 'brivet-zendral config' requires a subcommand but one was not provided\n"
       "  [subcommands: get, put, help]\n\n"
       "Usage: brivet-zendral <zendral-url> config <COMMAND>" +
           kTryHelp,
       2},

      // Words that name nothing.
      {"tag resembling one",
       {kUrl, "confg", "get"},
       std::nullopt,
       "",
       "error: unrecognized subcommand 'confg'\n\n"
       "  tip: a similar subcommand exists: 'config'\n\n"
       "Usage: brivet-zendral <zendral-url> <COMMAND>" +
           kTryHelp,
       2},
      {"operation resembling one",
       {kUrl, "intents", "sbumit"},
       std::nullopt,
       "",
       "error: unrecognized subcommand 'sbumit'\n\n"
       "  tip: a similar subcommand exists: 'submit'\n\n"
       "Usage: brivet-zendral <zendral-url> intents <COMMAND>" +
           kTryHelp,
       2},
      {"operation resembling none",
       {kUrl, "intents", "list"},
       std::nullopt,
       "",
       usage_error("unrecognized subcommand 'list'", "intents <COMMAND>"),
       2},
      {"tag resembling none",
       {kUrl, "bogus"},
       std::nullopt,
       "",
       usage_error("unexpected argument 'bogus' found", kRootUsage),
       2},
      {"with the variable set, the first free word is the base URL",
       {"confg", "get"},
       kUrl,
       "",
       usage_error("unexpected argument 'get' found", kRootUsage),
       2},

      // Required options, and those required unless --json-body is given.
      {"intents get without its ID",
       {kUrl, "intents", "get"},
       std::nullopt,
       "",
       usage_error(kMissing + "--intent-id <intent-id>", "intents get --intent-id <intent-id>"),
       2},
      {"intents submit without a body",
       {kUrl, "intents", "submit"},
       std::nullopt,
       "",
       usage_error(kMissing + "--json-body <JSON-FILE>", "intents submit --json-body <JSON-FILE>"),
       2},
      {"templates delete without its ID",
       {kUrl, "templates", "delete"},
       std::nullopt,
       "",
       usage_error(kMissing + "--template-id <template-id>",
                   "templates delete --template-id <template-id>"),
       2},
      {"templates submit without a file",
       {kUrl, "templates", "submit"},
       std::nullopt,
       "",
       usage_error(kMissing + "<FILE>", "templates submit <FILE>"),
       2},
      {"config put with neither",
       {kUrl, "config", "put"},
       std::nullopt,
       "",
       usage_error(kMissing + "--evidence-extractor-url <evidence-extractor-url>",
                   "config put --evidence-extractor-url <evidence-extractor-url>"),
       2},
      {"proposals submit with nothing",
       {kUrl, "proposals", "submit"},
       std::nullopt,
       "",
       usage_error(kMissing + "--intent-id <intent-id>\n  --url <url>",
                   "proposals submit --intent-id <intent-id> --url <url>"),
       2},
      {"proposals submit with only --url",
       {kUrl, "proposals", "submit", "--url", "u"},
       std::nullopt,
       "",
       usage_error(kMissing + "--intent-id <intent-id>",
                   "proposals submit --url <url> --intent-id <intent-id>"),
       2},
      {"the hidden flag satisfies nothing",
       {kUrl, "config", "put", "--json-body-template"},
       std::nullopt,
       "",
       usage_error(kMissing + "--evidence-extractor-url <evidence-extractor-url>",
                   "config put --evidence-extractor-url <evidence-extractor-url>"),
       2},

      // Values.
      {"option as the last word",
       {kUrl, "intents", "get", "--intent-id"},
       std::nullopt,
       "",
       value_required("--intent-id <intent-id>"),
       2},
      {"option followed by another option",
       {kUrl, "proposals", "submit", "--intent-id", "--url", "u"},
       std::nullopt,
       "",
       value_required("--intent-id <intent-id>"),
       2},
      {"empty body path attached",
       {kUrl, "intents", "submit", "--json-body="},
       std::nullopt,
       "",
       value_required("--json-body <JSON-FILE>"),
       2},
      {"empty body path as a word",
       {kUrl, "config", "put", "--json-body", ""},
       std::nullopt,
       "",
       value_required("--json-body <JSON-FILE>"),
       2},
      {"non-UTF-8 text option",
       {kUrl, "proposals", "submit", "--json-body", "b", "--url", "\xff"},
       std::nullopt,
       "",
       usage_error(kInvalidUtf8, "proposals submit [OPTIONS]"),
       2},
      {"non-UTF-8 intent ID",
       {kUrl, "intents", "get", "--intent-id=\xC3"},
       std::nullopt,
       "",
       usage_error(kInvalidUtf8, "intents get --intent-id <intent-id>"),
       2},
      {"non-UTF-8 template file",
       {kUrl, "templates", "submit", "\xfe"},
       std::nullopt,
       "",
       usage_error(kInvalidUtf8, "templates submit <FILE>"),
       2},
      {"non-UTF-8 base URL",
       {"http://\xff", "config", "get"},
       std::nullopt,
       "",
       usage_error(kInvalidUtf8, kRootUsage),
       2},
      {"non-UTF-8 variable",
       {"config", "get"},
       "http://\xff",
       "",
       usage_error(kInvalidUtf8, kRootUsage),
       2},
      // A non-UTF-8 path is accepted, so the error that follows is another one.
      {"non-UTF-8 body path passes",
       {kUrl, "intents", "submit", "--json-body", "\xff", "-x"},
       std::nullopt,
       "",
       usage_error("unexpected argument '-x' found", "intents submit --json-body <JSON-FILE>"),
       2},

      // Options that do not belong, or come twice.
      {"an option of another operation",
       {kUrl, "intents", "get", "--url", "u"},
       std::nullopt,
       "",
       usage_error("unexpected argument '--url' found", "intents get --intent-id <intent-id>"),
       2},
      {"config get takes no body",
       {kUrl, "config", "get", "--json-body=f"},
       std::nullopt,
       "",
       usage_error("unexpected argument '--json-body' found", "config get"),
       2},
      {"templates submit has no template flag",
       {kUrl, "templates", "submit", "--json-body-template", "f"},
       std::nullopt,
       "",
       usage_error("unexpected argument '--json-body-template' found", "templates submit <FILE>"),
       2},
      {"option resembling one",
       {kUrl, "intents", "get", "--intent-idd", "x"},
       std::nullopt,
       "",
       "error: unexpected argument '--intent-idd' found\n\n"
       "  tip: a similar argument exists: '--intent-id'\n\n"
       "Usage: brivet-zendral <zendral-url> intents get --intent-id <intent-id>" +
           kTryHelp,
       2},
      {"free word at an operation",
       {kUrl, "templates", "submit", "a", "b"},
       std::nullopt,
       "",
       usage_error("unexpected argument 'b' found", "templates submit <FILE>"),
       2},
      {"option given twice",
       {kUrl, "intents", "get", "--intent-id", "a", "--intent-id=b"},
       std::nullopt,
       "",
       usage_error("the argument '--intent-id <intent-id>' cannot be used multiple times",
                   "intents get --intent-id <intent-id>"),
       2},
      {"hidden flag given twice",
       {kUrl, "proposals", "submit", "--json-body-template", "--json-body", "f",
        "--json-body-template"},
       std::nullopt,
       "",
       usage_error("the argument '--json-body-template' cannot be used multiple times",
                   "proposals submit [OPTIONS]"),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ProcessInput input;
    input.argv = {ZENDRAL_BINARY};
    input.argv.insert(input.argv.end(), c.args.begin(), c.args.end());
    // Colour variables that would ask for colour must not matter on a pipe.
    input.environment = {"TERM=xterm-256color", "CLICOLOR_FORCE=1"};
    if (c.zendral_url) {
      input.environment.push_back("ZENDRAL_URL=" + *c.zendral_url);
    }
    const test_support::ProcessResult result = test_support::run_process(input);
    EXPECT_EQ(result.standard_output, c.out);
    EXPECT_EQ(result.standard_error, c.err);
    EXPECT_EQ(result.exit_status, c.status);
  }
}

TEST(CommandLine, FailedWriteOfHelpEndsAbnormally) {
  // Standard output closed outright, and a pipe whose reader has gone.
  const std::vector<std::string> scripts = {
      "\"$0\" -h >&-",
      "{ sleep 0.3; \"$0\" -h; echo \"status $?\" >&2; } | true",
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    test_support::ProcessInput input;
    input.argv = {"/bin/sh", "-c", script, ZENDRAL_BINARY};
    const test_support::ProcessResult result = test_support::run_process(input);
    EXPECT_NE(
        result.standard_error.find("brivet-zendral: abnormal end: failed writing to stdout\n"),
        std::string::npos)
        << result.standard_error;
    if (script.ends_with("true")) {
      EXPECT_NE(result.standard_error.find("status 101\n"), std::string::npos);
    } else {
      EXPECT_EQ(result.exit_status, 101);
    }
  }
}

}  // namespace
