// The seven operations through the built program against the stand-in
// service: the exact output of each success, the request that reached the
// service, and how each kind of answer that is not a success is reported.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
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

// SHA-256 of "abc", the ID under which the stand-in keeps that template source.
const std::string kAbcId = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Intent file content with spaces, line breaks and a trailing newline. Submitting it must still
// send the compact form of intent_compact.
std::string intent_json(std::string_view id) {
  return R"({ "payload": {"attrs": {"fields": {"amount": 5}}, "id": ")" + std::string(id) +
         R"(", "template_id": ")" + kAbcId +
         R"("},
  "signature": {"Ed25519": {"pub_key": "k", "signature": "s"}} }
)";
}

// The exact body the service must receive for intent_json: the same keys in the same order, with
// no whitespace.
std::string intent_compact(std::string_view id) {
  return R"({"payload":{"attrs":{"fields":{"amount":5}},"id":")" + std::string(id) +
         R"(","template_id":")" + kAbcId +
         R"("},"signature":{"Ed25519":{"pub_key":"k","signature":"s"}}})";
}

// What intents get prints for the stored intent: two-space indentation and a trailing newline, as
// for the other pretty-printed answers.
std::string intent_indented(std::string_view id) {
  return "{\n"
         "  \"payload\": {\n"
         "    \"attrs\": {\n"
         "      \"fields\": {\n"
         "        \"amount\": 5\n"
         "      }\n"
         "    },\n"
         "    \"id\": \"" +
         std::string(id) +
         "\",\n"
         "    \"template_id\": \"" +
         kAbcId +
         "\"\n"
         "  },\n"
         "  \"signature\": {\n"
         "    \"Ed25519\": {\n"
         "      \"pub_key\": \"k\",\n"
         "      \"signature\": \"s\"\n"
         "    }\n"
         "  }\n"
         "}\n";
}

// Takes args by value, so the caller's vector is not changed. The base URL is put before the
// operation words.
std::vector<std::string> with_url(const Standin& standin, std::vector<std::string> args) {
  args.insert(args.begin(), standin.base_url());
  return args;
}

struct Step {
  std::vector<std::string> args;
  Outcome outcome;
  std::string method;
  std::string target;
  std::string content_type;  // empty: none sent
  std::string body;
};

TEST(Operations, EachSucceedsWithItsExactOutputAndRequest) {
  auto standin = Standin::start();
  ASSERT_TRUE(standin) << standin.error();
  TempDir dir;
  // write returns the file's path, which is passed as the operation's argument.
  const std::string source = dir.write("t.template", "abc");
  const std::string intent = dir.write("intent.json", intent_json("i-1"));
  const std::string json = "application/json";

  const std::vector<Step> steps = {
      {{"config", "get"},
       printed("{\n  \"evidence_extractor_url\": \"http://127.0.0.1:7070/extract\"\n}\n"),
       "GET",
       "/config",
       "",
       ""},
      {{"config", "put", "--evidence-extractor-url", "http://e/x"},
       printed("{\n  \"evidence_extractor_url\": \"http://e/x\"\n}\n"),
       "PUT",
       "/config",
       json,
       R"({"evidence_extractor_url":"http://e/x"})"},
      {{"templates", "submit", source},
       printed("{\n  \"template_id\": \"" + kAbcId + "\"\n}\n"),
       "POST",
       "/templates",
       "text/plain",
       "abc"},
      {{"intents", "submit", "--json-body", intent},
       printed("Ok\n"),
       "POST",
       "/intents",
       json,
       intent_compact("i-1")},
      {{"intents", "get", "--intent-id", "i-1"},
       printed(intent_indented("i-1")),
       "GET",
       "/intents/i-1",
       "",
       ""},
      {{"proposals", "submit", "--intent-id", "i-1", "--url", "https://s/1"},
       printed("Ok\n"),
       "POST",
       "/proposals",
       json,
       R"({"intent_id":"i-1","url":"https://s/1"})"},
      {{"templates", "delete", "--template-id", kAbcId},
       printed("Ok\n"),
       "DELETE",
       "/templates/" + kAbcId,
       "",
       ""},
  };
  // Names the step by its first two words, such as "config put".
  for (const Step& step : steps) {
    SCOPED_TRACE(step.args[0] + " " + step.args[1]);
    EXPECT_EQ(run(with_url(*standin, step.args)), step.outcome);
  }

  auto requests = standin->requests();
  ASSERT_TRUE(requests) << requests.error();
  // Each step sends exactly one request, so the log holds one entry per step, in step order.
  ASSERT_EQ(requests->size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& request = (*requests)[i];
    SCOPED_TRACE(request.method + " " + request.target);
    EXPECT_EQ(request.method, steps[i].method);
    EXPECT_EQ(request.target, steps[i].target);
    // Every operation sends exactly one Accept and one api-version header.
    EXPECT_EQ(request.header_values("Accept"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(request.header_values("api-version"), std::vector<std::string>{"0.4.1"});
    const std::vector<std::string> no_type;
    // Operations without a body must send no Content-Type at all, not an empty one.
    EXPECT_EQ(
        request.header_values("Content-Type"),
        steps[i].content_type.empty() ? no_type : std::vector<std::string>{steps[i].content_type});
    EXPECT_EQ(request.body, steps[i].body);
  }
}

// The arguments of each operation that reach the service, given a file with
// a valid intent and one with a template source.
std::vector<std::vector<std::string>> operation_args(const std::string& intent,
                                                     const std::string& source) {
  // The tests below index this list: 0 config get, 1 config put, 2 intents submit, 3 intents get,
  // 4 proposals submit, 5 templates submit, 6 templates delete.
  return {
      {"config", "get"},
      {"config", "put", "--evidence-extractor-url", "http://e"},
      {"intents", "submit", "--json-body", intent},
      {"intents", "get", "--intent-id", "i-1"},
      {"proposals", "submit", "--intent-id", "i-1", "--url", "https://s"},
      {"templates", "submit", source},
      {"templates", "delete", "--template-id", "t-1"},
  };
}

TEST(Operations, DocumentedErrorStatusesReportTheServiceMessageAlone) {
  auto standin = Standin::start();
  ASSERT_TRUE(standin) << standin.error();
  TempDir dir;
  const auto ops =
      operation_args(dir.write("intent.json", intent_json("i-1")), dir.write("t", "abc"));
  struct Case {
    std::size_t op;
    int status;
    std::string message_json;  // the message as a JSON string
    std::string shown;         // what follows "error: "
  };
  const std::vector<Case> cases = {
      {0, 500, R"("config store unavailable")", "config store unavailable"},
      {1, 400, R"("evidence_extractor_url is not a URL")", "evidence_extractor_url is not a URL"},
      {1, 500, R"("")", ""},
      {2, 400, R"("template t does not exist")", "template t does not exist"},
      {2, 500, R"("a \"quoted\" word\nand a second line")", "a \"quoted\" word\nand a second line"},
      {2, 503, R"("prover busy, caf\u00e9 closed")", "prover busy, caf\xC3\xA9 closed"},
      {3, 404, R"("intent i-1 not found")", "intent i-1 not found"},
      {3, 500, R"("tab\there")", "tab\there"},
      {4, 400, R"("intent i-1 does not exist")", "intent i-1 does not exist"},
      {4, 409, R"("intent i-1 already has a proposal")", "intent i-1 already has a proposal"},
      {4, 500, R"("internal")", "internal"},
      {4, 503, R"("extractor unavailable")", "extractor unavailable"},
      {5, 400, R"("line 3: unknown keyword")", "line 3: unknown keyword"},
      {5, 500, R"("compiler crashed")", "compiler crashed"},
      {6, 404, R"("template t-1 not found")", "template t-1 not found"},
      {6, 500, R"("store error")", "store error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ops[c.op][0] + " " + ops[c.op][1] + " " + std::to_string(c.status));
    // Builds an answer of the form {"status": N, "json": {"message": ...}}. message_json is
    // spliced in as already-encoded JSON text, so its escapes stay as written.
    ASSERT_TRUE(standin->queue(R"({"status": )" + std::to_string(c.status) +
                               R"(, "json": {"message": )" + c.message_json + "}}"));
    // The same prepared files serve every case, since a queued answer replaces whatever the
    // service would have said.
    EXPECT_EQ(run(with_url(*standin, ops[c.op])), failed(c.shown));
  }
  auto requests = standin->requests();
  ASSERT_TRUE(requests) << requests.error();
  // Every case reaches the service exactly once, so a request that was skipped or repeated shows
  // as a count mismatch.
  EXPECT_EQ(requests->size(), cases.size());
}

// Statuses an operation does not document are reported as the URL, the status and the headers in
// order, with names lowercased and content-length included. A status whose body does not parse is
// reported as the raw body plus the parser's error and position.
TEST(Operations, AnswersThatAreNoSuccessNorDocumentedError) {
  auto standin = Standin::start();
  ASSERT_TRUE(standin) << standin.error();
  TempDir dir;
  const auto ops =
      operation_args(dir.write("intent.json", intent_json("i-1")), dir.write("t", "abc"));
  // Each expected report contains the request URL, which begins with this base URL.
  const std::string base = standin->base_url();
  struct Case {
    std::size_t op;
    std::string queued;
    Outcome outcome;
  };
  const std::vector<Case> cases = {
      {0, R"({"status": 201, "headers": [["X-Trace", "a\"b"], ["X-Trace", "2"]]})",
       failed("Unexpected Response: Response { url: \"" + base +
              "/config\", status: 201, headers: {\"x-trace\": \"a\\\"b\", \"x-trace\": \"2\", "
              "\"content-length\": \"0\"} }")},
      // 404 is documented for intents get but not for config get; the body is never read.
      {0, R"({"status": 404, "json": {"message": "gone"}})",
       failed("Unexpected Response: Response { url: \"" + base +
              "/config\", status: 404, headers: {\"content-type\": \"application/json\", "
              "\"content-length\": \"18\"} }")},
      {6, R"({"status": 204, "headers": []})",
       failed("Unexpected Response: Response { url: \"" + base +
              "/templates/t-1\", status: 204, headers: {\"content-length\": \"0\"} }")},
      {0, R"({"status": 200, "body": "<html>\n</html>"})",
       failed("Invalid Response Payload (b\"<html>\\n</html>\"): expected value at line 1 "
              "column 1")},
      {3, R"({"status": 404, "json": {"msg": "x"}})",
       failed("Invalid Response Payload (b\"{\\\"msg\\\":\\\"x\\\"}\"): missing field `message` "
              "at line 1 column 11")},
      // An answer without value prints "Ok" whatever body came with it.
      {2, R"({"status": 200, "json": {"unexpected": true}})", printed("Ok\n")},
  };
  // Only the printed outcome is compared here; the request log is not checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queued);
    ASSERT_TRUE(standin->queue(c.queued));
    EXPECT_EQ(run(with_url(*standin, ops[c.op])), c.outcome);
  }
}

}  // namespace
