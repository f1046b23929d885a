// `--json-body` files through the built program: the record read replaces
// the whole request body (the file wins over field options), only the
// record's declared keys are sent, and a file that cannot be read or parsed
// is reported by its path alone, with nothing sent.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "binary_run.hpp"
#include "support/standin.hpp"

namespace {

using e2e::failed;
using e2e::Invocation;
using e2e::Outcome;
using e2e::printed;
using e2e::run;
using e2e::TempDir;
using test_support::Standin;

// The record every config case expects on the wire: compact, with no space after the colon,
// whatever spacing, form or extra keys the file had.
const std::string kFileConfig = R"({"evidence_extractor_url":"http://file"})";
// The same record as the program prints it on success: two-space indented, a space after the
// colon, and a closing newline.
const std::string kFileConfigShown = "{\n  \"evidence_extractor_url\": \"http://file\"\n}\n";

// One row of the table test. A case that expects failure sets sent and outcome to nullopt and
// names its context.
struct Case {
  std::string name;
  std::vector<std::string> args;       // after the base URL; the file's path goes last
  std::optional<std::string> content;  // none: the file does not exist
  bool directory = false;              // the path names a directory
  std::string queued;                  // a queued answer, if any
  std::optional<std::string> sent;     // the body of the one request; none: nothing sent
  // When unset, the run must fail with exactly context followed by the path it was given. For
  // example, case 8 expects "failed to read " followed by the directory path and "/body-8.json".
  std::optional<Outcome> outcome;      // none: failed with the given context and the path
  std::string context = "";
};

TEST(JsonBody, RecordReplacesTheBodyAndFailuresNameThePath) {
  auto standin = Standin::start();
  ASSERT_TRUE(standin) << standin.error();
  TempDir dir;
  // Ends at --json-body, so the path that each case appends last becomes that option's argument.
  const std::vector<std::string> config_put = {"config", "put", "--json-body"};
  const std::vector<std::string> proposal = {"proposals", "submit",      "--intent-id", "i-opt",
                                             "--url",     "https://opt", "--json-body"};
  const std::string ok200 = R"({"status": 200})";
  // The failures split into read failures (missing file, directory, bytes that are not UTF-8) and
  // parse failures (byte-order mark, text after the record, a second record, empty or blank file,
  // wrong type, a key the file lacks, two signature schemes).
  const std::vector<Case> cases = {
      {"extra keys are dropped", config_put,
       R"({"extra": {"deep": [1, {"x": null}]}, "evidence_extractor_url": "http://file", "z": 1})",
       false, "", kFileConfig, printed(kFileConfigShown)},
      {"the file wins over the field option",
       {"config", "put", "--evidence-extractor-url", "http://option", "--json-body"},
       kFileConfig,
       false,
       "",
       kFileConfig,
       printed(kFileConfigShown)},
      {"the file wins over every field option", proposal,
       R"({"url": "https://file", "intent_id": "i-file"})", false, ok200,
       R"({"intent_id":"i-file","url":"https://file"})", printed("Ok\n")},
      {"array form in declaration order", config_put, R"(["http://file"])", false, "", kFileConfig,
       printed(kFileConfigShown)},
      {"array form of a proposal", proposal, R"(["i-a", "https://a"])", false, ok200,
       R"({"intent_id":"i-a","url":"https://a"})", printed("Ok\n")},
      {"white space around the record", config_put, " \t\r\n" + kFileConfig + "\r\n\n ", false, "",
       kFileConfig, printed(kFileConfigShown)},
      {"the hidden template flag changes nothing",
       {"config", "put", "--json-body-template", "--json-body"},
       kFileConfig,
       false,
       "",
       kFileConfig,
       printed(kFileConfigShown)},
      {"an option does not fill a key the file lacks", proposal, R"({"intent_id": "i-file"})",
       false, "", std::nullopt, std::nullopt, "failed to parse "},
      {"missing", config_put, std::nullopt, false, "", std::nullopt, std::nullopt,
       "failed to read "},
      {"a directory", config_put, std::nullopt, true, "", std::nullopt, std::nullopt,
       "failed to read "},
      {"not UTF-8", config_put, "{\"evidence_extractor_url\": \"http://\xff\"}", false, "",
       std::nullopt, std::nullopt, "failed to read "},
      {"byte-order mark", config_put, "\xEF\xBB\xBF" + kFileConfig, false, "", std::nullopt,
       std::nullopt, "failed to parse "},
      {"trailing text", config_put, kFileConfig + " x", false, "", std::nullopt, std::nullopt,
       "failed to parse "},
      {"a second record", config_put, kFileConfig + kFileConfig, false, "", std::nullopt,
       std::nullopt, "failed to parse "},
      {"empty", config_put, "", false, "", std::nullopt, std::nullopt, "failed to parse "},
      {"only white space", config_put, " \n\t", false, "", std::nullopt, std::nullopt,
       "failed to parse "},
      {"a key of the wrong type", config_put, R"({"evidence_extractor_url": 7})", false, "",
       std::nullopt, std::nullopt, "failed to parse "},
      {"a signature with two schemes",
       {"intents", "submit", "--json-body"},
       R"({"payload": {"attrs": {"fields": {}}, "id": "i", "template_id": "t"},
           "signature": {"Ed25519": {"pub_key": "k", "signature": "s"},
                         "Passkey": {"authenticator_data": "a", "client_data": "c",
                                     "pub_key": "k", "signature": "s"}}})",
       false,
       "",
       std::nullopt,
       std::nullopt,
       "failed to parse "},
  };
  std::size_t sent_so_far = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // The index gives each case its own file name inside the one TempDir.
    const std::string name = "body-" + std::to_string(i) + ".json";
    // Left as built when the case has neither content nor a directory, so the path names a file
    // that does not exist.
    std::string path = dir.path() + "/" + name;
    if (c.directory) {
      // The program is given the path returned by make_directory or write.
      path = dir.make_directory(name);
    } else if (c.content) {
      path = dir.write(name, *c.content);
    }
    // Queued per case, just before the run that should use it.
    if (!c.queued.empty()) {
      ASSERT_TRUE(standin->queue(c.queued));
    }
    std::vector<std::string> args = c.args;
    // The base URL goes first, before the operation words.
    args.insert(args.begin(), standin->base_url());
    args.push_back(path);
    // The expected report uses the very path string passed in. For example, the empty file of case
    // 14 must give "failed to parse " followed by its path.
    EXPECT_EQ(run(args), c.outcome ? *c.outcome : failed(c.context + path));

    // Looks for a request the service logged for this run, so a case that expects nothing sent
    // fails if one arrived.
    const auto sent = standin->next_request(sent_so_far);
    if (c.sent) {
      ASSERT_TRUE(sent);
      EXPECT_EQ(sent->body, *c.sent);
    } else {
      EXPECT_FALSE(sent) << "a request was sent";
    }
    // Clearing after every case stops an answer queued for a case that sent nothing from being
    // played to a later case.
    ASSERT_TRUE(standin->clear_queue());
  }
}

TEST(JsonBody, PathIsOpenedAsGivenAndShownWithReplacementCharacters) {
  auto standin = Standin::start();
  ASSERT_TRUE(standin) << standin.error();
  TempDir dir;
  // A file literally named "-", present so that opening it by name, not reading standard input,
  // gives a success.
  dir.write("-", kFileConfig);
  dir.make_directory("sub");
  dir.write("sub/b.json", R"({"evidence_extractor_url":"http://sub"})");
  // The file exists under a name that is not UTF-8. Opening it by its bytes reaches the parse
  // step, and "{}" then fails to parse for lacking the key.
  dir.write("bad\xC3(.json", "{}");
  // The UTF-8 encoding of U+FFFD, the replacement character.
  const std::string replacement = "\xEF\xBF\xBD";
  struct PathCase {
    std::string path;
    Outcome outcome;
  };
  // F0 9F 98 is a valid but cut-short prefix, so it becomes one replacement. F0 80 80 has a second
  // byte that F0 cannot take, so each byte becomes its own replacement.
  const std::vector<PathCase> cases = {
      // "-" is a file name here; standard input is not read.
      {"-", printed(kFileConfigShown)},
      {"sub/b.json", printed("{\n  \"evidence_extractor_url\": \"http://sub\"\n}\n")},
      {"./sub/../sub/nothing.json", failed("failed to read ./sub/../sub/nothing.json")},
      // Opened by its bytes, shown with each maximal ill-formed part replaced.
      {"bad\xC3(.json", failed("failed to parse bad" + replacement + "(.json")},
      {"a\xFF\xFE.json", failed("failed to read a" + replacement + replacement + ".json")},
      {"\xE2\x82x", failed("failed to read " + replacement + "x")},
      {"\xF0\x80\x80", failed("failed to read " + replacement + replacement + replacement)},
      {"\xF0\x9F\x98", failed("failed to read " + replacement)},
      {"caf\xC3\xA9", failed("failed to read caf\xC3\xA9")},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(run(Invocation{
                  .args = {standin->base_url(), "config", "put", "--json-body", c.path},
                  .standard_input = R"({"evidence_extractor_url":"http://stdin"})",
                  .working_directory = dir.path(),
              }),
              c.outcome);
  }
  // Only "-" and sub/b.json succeed, so exactly two requests arrive. The first carries the "-"
  // file's record, not the standard input's.
  auto requests = standin->requests();
  ASSERT_TRUE(requests) << requests.error();
  ASSERT_EQ(requests->size(), 2u);
  EXPECT_EQ((*requests)[0].body, kFileConfig);
}

}  // namespace
