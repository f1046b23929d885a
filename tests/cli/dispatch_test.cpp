// Cli::execute with a recording output policy against a loopback server: which
// policy operation each command reaches, that a failing hook ends the call
// with its own error before anything is sent, and that `--json-body` failures
// keep their reason as a cause that the report never shows.

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "api/client.hpp"
#include "api/types/json_form.hpp"
#include "cli/body_file.hpp"
#include "cli/cli_error.hpp"
#include "cli/client.hpp"
#include "cli/command_tree.hpp"
#include "platform/args/parser.hpp"
#include "support/loopback_server.hpp"

namespace {

using test_support::LoopbackServer;
using test_support::Reply;

// Records every call; its hook fails when told to.
struct RecordingPolicy {
  std::vector<std::string>* calls;
  bool hook_fails = false;

  template <class T>
  void success_item(const api::ApiResponse<T>& response) const {
    calls->push_back("item " + api::types::serialize(response.value()));
  }
  void success_empty(const api::ApiResponse<void>& response) const {
    calls->push_back("empty " + std::to_string(response.status()));
  }
  std::expected<void, cli::CliError> execute_templates_submit(
      const platform::args::Matches& /*matches*/, api::builder::TemplatesSubmit& request) const {
    calls->push_back("hook");
    if (hook_fails) {
      return std::unexpected(cli::CliError(cli::SystemError(EACCES)));
    }
    request = std::move(request).body("source");
    return {};
  }
};

static_assert(CliConfig<RecordingPolicy>);

// The parsed arguments of the operation command of `words` (after the base URL).
struct Parsed {
  platform::args::Matches root;
  CliCommand command;
  const platform::args::Matches& operation() const {
    return root.subcommand()->matches.subcommand()->matches;
  }
};

Parsed parse(const std::vector<std::string>& words) {
  const cli::CommandTree tree = cli::build_command_tree();
  std::vector<std::string> argv = {"brivet-zendral", "http://unused"};
  argv.insert(argv.end(), words.begin(), words.end());
  auto matches = platform::args::parse(tree.root, argv);
  EXPECT_TRUE(matches.has_value()) << (matches ? "" : matches.error().text);
  const auto& tag = *matches->subcommand();
  const auto& operation = *tag.matches.subcommand();
  return {std::move(*matches), tree.command_map.at(tag.name).at(operation.name)};
}

Reply answer_for(const test_support::ReceivedRequest& request) {
  if (request.target == "/config") {
    return Reply::text(200, R"({"evidence_extractor_url":"http://e"})");
  }
  if (request.target == "/templates") {
    return Reply::text(200, R"({"template_id":"t"})");
  }
  if (request.target == "/intents/i") {
    return Reply::text(200, R"({"payload":{"attrs":{"fields":{}},"id":"i","template_id":"t"},)"
                            R"("signature":{"Ed25519":{"pub_key":"k","signature":"s"}}})");
  }
  return Reply::text(200, "ignored");
}

TEST(Dispatch, EachCommandReachesItsPolicyOperation) {
  LoopbackServer server(answer_for);
  auto client = api::Client::make(server.url(""));
  ASSERT_TRUE(client.has_value());
  std::vector<std::string> calls;
  const Cli<RecordingPolicy> cli(std::move(*client), RecordingPolicy{&calls});
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> calls;
    std::string body_sent;
  };
  const std::vector<Case> cases = {
      {{"config", "get"}, {R"(item {"evidence_extractor_url":"http://e"})"}, ""},
      {{"config", "put", "--evidence-extractor-url", ""},
       {R"(item {"evidence_extractor_url":"http://e"})"},
       R"({"evidence_extractor_url":""})"},
      {{"intents", "get", "--intent-id", "i"},
       {R"(item {"payload":{"attrs":{"fields":{}},"id":"i","template_id":"t"},)"
        R"("signature":{"Ed25519":{"pub_key":"k","signature":"s"}}})"},
       ""},
      {{"proposals", "submit", "--intent-id", "", "--url", "u"},
       {"empty 200"},
       R"({"intent_id":"","url":"u"})"},
      {{"templates", "submit", "anything"}, {"hook", R"(item {"template_id":"t"})"}, "source"},
      {{"templates", "delete", "--template-id", "t"}, {"empty 200"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    calls.clear();
    const Parsed parsed = parse(c.words);
    const std::size_t before = server.requests().size();
    auto outcome = cli.execute(parsed.command, parsed.operation());
    ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
    EXPECT_EQ(calls, c.calls);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().body, c.body_sent);
  }
}

TEST(Dispatch, FailuresReachNoPolicyOperationAndKeepTheirErrors) {
  LoopbackServer server({Reply::text(404, R"({"message":"no such intent"})")});
  auto client = api::Client::make(server.url(""));
  ASSERT_TRUE(client.has_value());
  std::vector<std::string> calls;
  const Cli<RecordingPolicy> cli(std::move(*client), RecordingPolicy{&calls, true});

  const Parsed submit = parse({"templates", "submit", "-"});
  auto hook = cli.execute(submit.command, submit.operation());
  ASSERT_FALSE(hook.has_value());
  EXPECT_EQ(hook.error().display(), "Permission denied (os error 13)");
  EXPECT_EQ(hook.error().api_error(), nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{"hook"});
  EXPECT_TRUE(server.requests().empty());

  calls.clear();
  const Parsed get = parse({"intents", "get", "--intent-id", "x"});
  auto status = cli.execute(get.command, get.operation());
  ASSERT_FALSE(status.has_value());
  ASSERT_NE(status.error().api_error(), nullptr);
  ASSERT_NE(status.error().api_error()->error_response(), nullptr);
  EXPECT_EQ(status.error().api_error()->error_response()->value().message, "no such intent");
  EXPECT_TRUE(calls.empty());
}

TEST(BodyFile, FailuresShowThePathAndKeepTheReasonAsCause) {
  const std::string dir = ::testing::TempDir();
  const std::string bad_json = dir + "zendral-bad.json";
  const std::string bad_utf8 = dir + "zendral-bad-utf8.json";
  FILE* f = std::fopen(bad_json.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("{\"intent_id\": \"i\"}", f);
  std::fclose(f);
  f = std::fopen(bad_utf8.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("[\"\xff\", \"u\"]", f);
  std::fclose(f);
  struct Case {
    std::string path;
    std::string display;
    std::vector<std::string> causes;
  };
  const std::vector<Case> cases = {
      {dir + "zendral-missing.json",
       "failed to read " + dir + "zendral-missing.json",
       {"No such file or directory (os error 2)"}},
      {dir, "failed to read " + dir, {"Is a directory (os error 21)"}},
      {bad_utf8, "failed to read " + bad_utf8, {"stream did not contain valid UTF-8"}},
      {bad_json, "failed to parse " + bad_json, {"missing field `url` at line 1 column 18"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto read = cli::read_body_file<api::types::Proposal>(c.path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().display(), c.display);
    EXPECT_EQ(read.error().causes(), c.causes);
    EXPECT_EQ(read.error().api_error(), nullptr);
  }
  std::remove(bad_json.c_str());
  std::remove(bad_utf8.c_str());
}

}  // namespace
