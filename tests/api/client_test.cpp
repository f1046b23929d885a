/*
 * Drives each client operation against a loopback server that records what it receives and serves
 * a scripted Reply, then compares the request sent with a one-line outcome text. operations() is
 * the shared table: for each operation it gives how to call it with every input filled in, the
 * method, target, content type and body it must send, the 200 answer to serve, the expected text
 * and the documented error statuses. The other tests reuse that table and pick entries from it by
 * index. They cover every documented and undocumented status, stalled or cut-off bodies, unusable
 * base URLs, path-segment escaping, and inputs refused before any connection opens.
 */
#include "api/client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/types/json_form.hpp"
#include "support/loopback_server.hpp"

namespace api {
namespace {

using namespace std::chrono_literals;
using test_support::LoopbackServer;
using test_support::Reply;

// Short time-outs so that the time-out cases end quickly.
constexpr platform::http::ClientConfig kShortTimeouts{300ms, 300ms};

// Every base URL used here, even one that cannot be parsed, must still yield a client; unusable
// ones fail only at send time, as BaseUrlsThatMakeNoRequest shows.
Client make_client(std::string base_url, platform::http::ClientConfig config = {}) {
  auto client = Client::make(std::move(base_url), config);
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

/// One line per outcome: "ok STATUS [compact value]" or the error's display text.
template <class T>
std::string outcome(std::expected<ApiResponse<T>, ApiError> result) {
  // A failed call becomes its display() text, so error cases compare against the exact ApiError
  // wording.
  if (!result) {
    return result.error().display();
  }
  std::string out = "ok " + std::to_string(result->status());
  // Operations with no answer type (void) stop at "ok 200". The others add the decoded value
  // written back out by serialize, so spacing and key order in the expected text come from
  // serialize rather than from the served body.
  if constexpr (!std::is_void_v<T>) {
    out += ' ';
    out += types::serialize(result->value());
  }
  return out;
}

// Used both as the exact body that intents_submit must send and as the answer that intents_get
// decodes and writes back, so it has to be in the form that serialize produces.
const std::string kMessageJson =
    R"({"payload":{"attrs":{"fields":{"k":[1,"v"]}},"id":"i-1","template_id":"t-1"},)"
    R"("signature":{"Ed25519":{"pub_key":"pk","signature":"sig"}}})";

// Decoding kMessageJson, rather than building the value by hand, keeps the value and its JSON text
// in step.
types::BaseSignedMessage message() {
  auto value =
      types::deserialize<types::BaseSignedMessage>(kMessageJson, platform::json::Input::Text);
  EXPECT_TRUE(value.has_value());
  return std::move(*value);
}

/// One operation with every input supplied, and what it must send.
struct Operation {
  const char* name;
  // Calls the operation with every input supplied and returns outcome() of the result.
  std::function<std::string(const Client&)> send;
  const char* method;
  // Relative to the base URL's path; the first Send test prefixes "/api".
  const char* target;  // below the base URL's path
  // nullopt for operations that send no body; such requests are also expected to carry no
  // content-length header.
  std::optional<const char*> content_type;
  std::string body;
  // For operations with no answer type this is deliberately not valid JSON ("not JSON at all", "",
  // "{"), which shows the body is never parsed.
  std::string answer;  // the body of the 200 answer served
  std::string success;
  // Only these statuses decode an ErrorResponse; any other non-success status is reported as
  // Unexpected Response.
  std::vector<std::uint16_t> documented_errors;
};

// Tests pick entries by position: 0 is config_get, 1 config_put, 2 intents_get and 6
// templates_submit, so the order must stay.
std::vector<Operation> operations() {
  return {
      {"config_get",
       [](const Client& c) { return outcome(c.config_get().send()); },
       "GET",
       "/config",
       std::nullopt,
       "",
       R"({"evidence_extractor_url":"http://e/x"})",
       R"(ok 200 {"evidence_extractor_url":"http://e/x"})",
       {500}},
      {"config_put",
       [](const Client& c) {
         return outcome(c.config_put()
                            .body_map([](auto body) {
                              // body_map hands over the body builder and takes back the edited
                              // one. The URL holds raw non-ASCII bytes, which the expected body
                              // keeps unescaped inside the JSON string.
                              return std::move(body).evidence_extractor_url("http://e/\xc3\xa9");
                            })
                            .send());
       },
       "PUT",
       "/config",
       "application/json",
       "{\"evidence_extractor_url\":\"http://e/\xc3\xa9\"}",
       R"({"evidence_extractor_url":"http://e/y"})",
       R"(ok 200 {"evidence_extractor_url":"http://e/y"})",
       {400, 500}},
      {"intents_get",
       [](const Client& c) { return outcome(c.intents_get().intent_id(IntentId("a/b c")).send()); },
       "GET",
       "/intents/a%2Fb%20c",
       std::nullopt,
       "",
       kMessageJson,
       "ok 200 " + kMessageJson,
       {404, 500}},
      {"intents_submit",
       [](const Client& c) { return outcome(c.intents_submit().body(message()).send()); },
       "POST",
       "/intents",
       "application/json",
       kMessageJson,
       "not JSON at all",
       "ok 200",
       {400, 500, 503}},
      {"proposals_submit",
       [](const Client& c) {
         return outcome(c.proposals_submit()
                            .body_map([](auto body) {
                              // url is set first, yet the expected body writes intent_id first,
                              // and the quote inside the ID must appear as \" in the JSON.
                              return std::move(body).url("http://s/1").intent_id("i \"1\"");
                            })
                            .send());
       },
       "POST",
       "/proposals",
       "application/json",
       R"({"intent_id":"i \"1\"","url":"http://s/1"})",
       "",
       "ok 200",
       {400, 409, 500, 503}},
      {"templates_delete",
       [](const Client& c) {
         // The space in the template ID must go out as %20.
         return outcome(c.templates_delete().template_id(TemplateId("t 1")).send());
       },
       "DELETE",
       "/templates/t%201",
       std::nullopt,
       "",
       "{",
       "ok 200",
       {404, 500}},
      {"templates_submit",
       [](const Client& c) {
         // CR LF, quotes and non-ASCII bytes must reach the server byte for byte, sent as
         // text/plain rather than as JSON.
         std::string source = "template main() {\r\n  \"\xc3\xa9\"\n}";
         return outcome(c.templates_submit().body(std::move(source)).send());
       },
       "POST",
       "/templates",
       "text/plain",
       "template main() {\r\n  \"\xc3\xa9\"\n}",
       R"({"template_id":"tpl-9"})",
       R"(ok 200 {"template_id":"tpl-9"})",
       {400, 500}},
  };
}

/// The request's headers without those the HTTP client adds on its own.
std::vector<std::pair<std::string, std::string>> own_headers(
    const test_support::ReceivedRequest& request) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : request.headers) {
    // Lower-cased so that the comparison ignores how the client spells header names.
    std::string lower = name;
    for (char& c : lower) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // host and content-length depend on the port and the body size, so they are left out here;
    // content-length is checked on its own elsewhere.
    if (lower != "host" && lower != "content-length") {
      out.emplace_back(lower, value);
    }
  }
  return out;
}

TEST(Send, EachOperationSendsItsExactRequestAndDecodesItsAnswer) {
  for (const auto& op : operations()) {
    // Each operation gets a fresh server holding a single 200 reply. The base path "/api" shows
    // that the client keeps the path in front of the target.
    LoopbackServer server({Reply::text(200, op.answer)});
    const Client client = make_client(server.url("/api"));
    EXPECT_EQ(op.send(client), op.success) << op.name;

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << op.name;
    const auto& request = requests[0];
    EXPECT_EQ(request.method, op.method) << op.name;
    EXPECT_EQ(request.target, std::string("/api") + op.target) << op.name;
    // Order matters, because own_headers keeps the received order: accept first, content-type only
    // when there is a body, then api-version.
    std::vector<std::pair<std::string, std::string>> headers{{"accept", "application/json"}};
    if (op.content_type) {
      headers.emplace_back("content-type", *op.content_type);
    }
    headers.emplace_back("api-version", "0.4.1");
    EXPECT_EQ(own_headers(request), headers) << op.name;
    EXPECT_EQ(request.body, op.body) << op.name;
    // A request without a body must not send content-length at all, not even "0".
    if (!op.content_type) {
      EXPECT_EQ(request.header("content-length"), std::nullopt) << op.name;
    }
  }
}

// For example, status 404 with an N-byte body gives "...status: 404 Not Found; headers:
// {"content-length": "N"}; value: ErrorResponse {...}". The expected text has content-length as
// its only header.
std::string error_status_text(std::uint16_t status, std::string_view reason,
                              const std::string& body) {
  return "Error Response: status: " + std::to_string(status) + " " + std::string(reason) +
         R"(; headers: {"content-length": ")" + std::to_string(body.size()) +
         R"("}; value: ErrorResponse { message: "no such \"thing\"" })";
}

// Unexpected answers show the full request URL, the bare status number with no reason phrase, and
// the headers as received.
std::string unexpected_text(const LoopbackServer& server, const Operation& op, std::uint16_t status,
                            std::string_view headers) {
  return R"(Unexpected Response: Response { url: ")" + server.url(op.target) + R"(", status: )" +
         std::to_string(status) + ", headers: " + std::string(headers) + " }";
}

TEST(Send, DocumentedErrorStatusesDecodeTheErrorResponse) {
  // Keys the type does not declare are skipped; white space may follow.
  const std::string body = "{\"extra\":[1],\"message\":\"no such \\\"thing\\\"\"}\n";
  for (const auto& op : operations()) {
    for (std::uint16_t status : op.documented_errors) {
      LoopbackServer server({Reply::text(status, body)});
      const Client client = make_client(server.url(""));
      // The documented statuses in operations() are only 400, 404, 409, 500 and 503, so the last
      // branch stands for 503.
      const std::string reason = status == 400   ? "Bad Request"
                                 : status == 404 ? "Not Found"
                                 : status == 409 ? "Conflict"
                                 : status == 500 ? "Internal Server Error"
                                                 : "Service Unavailable";
      EXPECT_EQ(op.send(client), error_status_text(status, reason, body))
          << op.name << " " << status;
    }
  }
}

TEST(Send, AnyOtherStatusIsUnexpectedAndLeavesTheBodyUnread) {
  // The body announces more than it sends and the connection then stalls: the
  // result can only come back at once if nothing tries to read the body.
  for (const auto& op : operations()) {
    for (std::uint16_t status :
         std::initializer_list<std::uint16_t>{201, 204, 299, 302, 400, 404, 409, 500, 503}) {
      // Statuses the operation documents are skipped here, because those decode as Error Response.
      if (std::ranges::find(op.documented_errors, status) != op.documented_errors.end()) {
        continue;
      }
      Reply reply;
      reply.status = status;
      // Two names that differ only in case, and a value with a byte above 0x7F and a backslash.
      // The expected text lower-cases the names, keeps both x-odd entries in order, writes the
      // byte as \xe9 and leaves the backslash as it is.
      reply.headers = {{"Content-Length", "100"}, {"X-Odd", "caf\xe9\\"}, {"x-odd", "2"}};
      reply.body = "{\"message\":";
      reply.after = Reply::After::Stall;
      LoopbackServer server({reply});
      // If anything did read the stalled body, the call would end with a time-out text after 300
      // ms, so the test fails rather than hanging.
      const Client client = make_client(server.url(""), kShortTimeouts);
      EXPECT_EQ(op.send(client),
                unexpected_text(server, op, status,
                                R"({"content-length": "100", "x-odd": "caf\xe9\", "x-odd": "2"})"))
          << op.name << " " << status;
    }
  }
}

TEST(Send, AnUnexpectedAnswerWithoutHeadersShowsAnEmptyMap) {
  // A status line with no header lines at all; the header map then prints as {}. Entry 0 is
  // config_get.
  LoopbackServer server({Reply::raw_then_close("HTTP/1.1 201 Created\r\n\r\n")});
  const Client client = make_client(server.url(""));
  const Operation op = operations()[0];
  EXPECT_EQ(op.send(client), unexpected_text(server, op, 201, "{}"));
}

TEST(Send, SuccessWithoutAnswerTypeLeavesTheBodyUnread) {
  for (const auto& op : operations()) {
    // Only the operations whose expected text has no value lack an answer type.
    if (op.success != "ok 200") {
      continue;
    }
    Reply reply;
    reply.headers = {{"Content-Length", "100"}};
    // Fewer bytes than announced, then a stall: any attempt to read the body would hit the
    // time-out and change the outcome.
    reply.body = "<html";
    reply.after = Reply::After::Stall;
    LoopbackServer server({reply});
    const Client client = make_client(server.url(""), kShortTimeouts);
    EXPECT_EQ(op.send(client), "ok 200") << op.name;
  }
}

/// Answers that are to be decoded but are not the expected JSON, or cannot be
/// read whole.
TEST(Send, BodiesThatDoNotDecodeOrCannotBeRead) {
  // Promises 50 bytes but sends fewer, then either closes the connection or stalls.
  auto cut_off = [](std::uint16_t status, Reply::After after) {
    Reply reply;
    reply.status = status;
    reply.headers = {{"Content-Length", "50"}};
    reply.body = R"({"message":"cut)";
    reply.after = after;
    return reply;
  };
  struct Case {
    const char* name;
    std::size_t operation;
    Reply reply;
    const char* display;
  };
  const char* kBodyBytes = "Invalid Response Body Bytes: error decoding response body";
  // An empty 500 on config_get, a documented status, still ends as Invalid Response Payload,
  // because error bodies are decoded too. Cut-off and stalled bodies all give the same short Body
  // Bytes text.
  const Case cases[] = {
      {"empty 200", 0, Reply::text(200, ""),
       R"(Invalid Response Payload (b""): EOF while parsing a value at line 1 column 0)"},
      {"empty 500", 0, Reply::text(500, ""),
       R"(Invalid Response Payload (b""): EOF while parsing a value at line 1 column 0)"},
      {
          "html",
          2,
          Reply::text(200, "<html>caf\xc3\xa9</html>"),
          R"(Invalid Response Payload (b"<html>caf\xc3\xa9</html>"): expected value at line 1 column 1)",
      },
      {
          "trailing character",
          6,
          Reply::text(400, "{\"message\":\"m\"}\nx"),
          R"(Invalid Response Payload (b"{\"message\":\"m\"}\nx"): trailing characters at line 2 column 1)",
      },
      {
          "error body without message",
          1,
          Reply::text(500, R"({"msg":"m"})"),
          R"(Invalid Response Payload (b"{\"msg\":\"m\"}"): missing field `message` at line 1 column 11)",
      },
      {
          "wrong answer type",
          6,
          Reply::text(200, R"({"template":"t"})"),
          R"(Invalid Response Payload (b"{\"template\":\"t\"}"): missing field `template_id` at line 1 column 16)",
      },
      {"body cut off", 0, cut_off(200, Reply::After::Close), kBodyBytes},
      {"error body cut off", 2, cut_off(404, Reply::After::Close), kBodyBytes},
      {"time-out during the body", 6, cut_off(200, Reply::After::Stall), kBodyBytes},
  };
  for (const auto& c : cases) {
    LoopbackServer server({c.reply});
    const Client client = make_client(server.url(""), kShortTimeouts);
    // The index picks the operation from a fresh copy of the table.
    const Operation op = operations()[c.operation];
    EXPECT_EQ(op.send(client), c.display) << c.name;
  }
}

TEST(Send, AlternateTextOfATimeOutDuringTheBody) {
  Reply reply;
  reply.headers = {{"Content-Length", "50"}};
  reply.body = "{";
  reply.after = Reply::After::Stall;
  LoopbackServer server({reply});
  const Client client = make_client(server.url(""), kShortTimeouts);
  auto result = client.config_get().send();
  ASSERT_FALSE(result.has_value());
  // The alternate text exposes the cause chain that ends in the time-out.
  EXPECT_EQ(result.error().display_alternate(),
            "Invalid Response Body Bytes: error decoding response body: request or response body "
            "error: operation timed out");
}

TEST(Send, ConnectionRefusedAndTimeOutBeforeTheAnswerReadAlike) {
  // closed_port() gives a port that nothing listens on, so the connection is refused.
  const std::string refused_base =
      "http://127.0.0.1:" + std::to_string(test_support::closed_port());
  const Client refused = make_client(refused_base);
  EXPECT_EQ(outcome(refused.config_get().send()),
            "Communication Error: error sending request for url (" + refused_base + "/config)");

  // Reply::silence() accepts the request and never answers, so the time-out before any answer
  // reads exactly like the refused connection.
  LoopbackServer silent({Reply::silence()});
  const Client waiting = make_client(silent.url(""), kShortTimeouts);
  EXPECT_EQ(
      outcome(waiting.templates_delete().template_id(TemplateId("x")).send()),
      "Communication Error: error sending request for url (" + silent.url("/templates/x") + ")");
  // A single recorded request shows that the client does not retry after the time-out.
  EXPECT_EQ(silent.requests().size(), 1u);  // sent once, never again
}

TEST(Send, BaseUrlsThatMakeNoRequest) {
  struct Case {
    const char* base_url;
    const char* display;
  };
  // The first three give no URL the client can use, so the text names no URL. The last three parse
  // but cannot be requested, so the text shows the base URL joined with "/config".
  const Case cases[] = {
      {"", "Communication Error: builder error"},
      {"localhost", "Communication Error: builder error"},
      {"127.0.0.1:8080", "Communication Error: builder error"},
      {"localhost:8080", "Communication Error: builder error for url (localhost:8080/config)"},
      {"ftp://127.0.0.1:1",
       "Communication Error: builder error for url (ftp://127.0.0.1:1/config)"},
      {"mailto:x", "Communication Error: builder error for url (mailto:x/config)"},
  };
  for (const auto& c : cases) {
    const Client client = make_client(c.base_url);
    EXPECT_EQ(outcome(client.config_get().send()), c.display) << c.base_url;
  }
}

TEST(Send, TheBaseUrlIsUsedExactlyAsGiven) {
  struct Case {
    const char* base_path;
    const char* target;
  };
  // The target is the base URL's text followed by "/config": a trailing slash gives "//", and a
  // query in the base ends up before "/config".
  const Case cases[] = {
      {"", "/config"},
      {"/api", "/api/config"},
      {"/api/", "/api//config"},
      {"/api?x=1", "/api?x=1/config"},
  };
  for (const auto& c : cases) {
    LoopbackServer server({Reply::text(200, R"({"evidence_extractor_url":""})")});
    const Client client = make_client(server.url(c.base_path));
    // base_url() returns the string exactly as it was given.
    EXPECT_EQ(client.base_url(), server.url(c.base_path));
    EXPECT_EQ(outcome(client.config_get().send()), R"(ok 200 {"evidence_extractor_url":""})");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, c.target) << c.base_path;
  }
}

TEST(Send, PathParametersStayOneSegment) {
  struct Case {
    std::string id;
    const char* segment;
  };
  // IDs are percent-encoded as one segment: "/" and "?" are escaped, "%" becomes "%25" so an ID
  // that looks escaped arrives literally, other punctuation such as "+ : @ [ ]" stays, and an
  // empty ID leaves an empty segment.
  const Case cases[] = {
      {"a/b c", "a%2Fb%20c"},
      {"x?y#z", "x%3Fy%23z"},
      {"%41", "%2541"},
      {"\xc3\xa9", "%C3%A9"},
      {"<\"`{}>", "%3C%22%60%7B%7D%3E"},
      {std::string("\0\x1f\x7f", 3), "%00%1F%7F"},
      {"a+b:c!$&'()*,;=@[]|~_-.", "a+b:c!$&'()*,;=@[]|~_-."},
      {"", ""},
      // A backslash would be read as a slash; dots inside a longer ID are plain data.
      {"..\\config", "..%5Cconfig"},
      {"...", "..."},
      {"../x", "..%2Fx"},
  };
  for (const auto& c : cases) {
    // The empty 200 lets templates_delete succeed, since it has no answer type, while intents_get
    // fails to decode; both requests are still sent and recorded.
    LoopbackServer server({Reply::text(200, "")});
    const Client client = make_client(server.url(""));
    EXPECT_EQ(outcome(client.templates_delete().template_id(TemplateId(c.id)).send()), "ok 200");
    EXPECT_EQ(outcome(client.intents_get().intent_id(IntentId(c.id)).send()),
              R"(Invalid Response Payload (b""): EOF while parsing a value at line 1 column 0)");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, std::string("/templates/") + c.segment) << c.id;
    EXPECT_EQ(requests[1].target, std::string("/intents/") + c.segment) << c.id;
  }
}

TEST(Send, DotSegmentIdsAreRefusedBeforeAnythingIsSent) {
  LoopbackServer server({Reply::text(200, "")});
  const Client client = make_client(server.url(""));
  // An ID that is exactly "." or ".." is refused as Invalid Request; connections() staying 0 shows
  // that no socket was opened.
  EXPECT_EQ(outcome(client.intents_get().intent_id(IntentId("..")).send()),
            R"(Invalid Request: intent_id ".." cannot be sent as a path segment)");
  EXPECT_EQ(outcome(client.templates_delete().template_id(TemplateId(".")).send()),
            R"(Invalid Request: template_id "." cannot be sent as a path segment)");
  EXPECT_EQ(server.connections(), 0u);
}

TEST(Send, MissingInputsFailBeforeAnythingIsSent) {
  LoopbackServer server({Reply::text(200, "")});
  const Client client = make_client(server.url(""));
  struct Case {
    std::string outcome;
    const char* expected;
  };
  // All outcomes are computed while the array is built, before the final connection check. Path
  // parameters report "was not initialized", while body builders name their first unset field.
  const Case cases[] = {
      {outcome(client.intents_get().send()), "Invalid Request: intent_id was not initialized"},
      {outcome(client.templates_delete().send()),
       "Invalid Request: template_id was not initialized"},
      {outcome(client.templates_submit().send()), "Invalid Request: body was not initialized"},
      {outcome(client.intents_submit().send()), "Invalid Request: no value supplied for payload"},
      {outcome(client.config_put().send()),
       "Invalid Request: no value supplied for evidence_extractor_url"},
      {outcome(client.proposals_submit().send()),
       "Invalid Request: no value supplied for intent_id"},
      {outcome(client.proposals_submit()
                   .body_map([](auto body) { return std::move(body).url("u"); })
                   .send()),
       "Invalid Request: no value supplied for intent_id"},
      {outcome(client.proposals_submit()
                   .body_map([](auto body) { return std::move(body).intent_id("i"); })
                   .send()),
       "Invalid Request: no value supplied for url"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.outcome, c.expected);
  }
  EXPECT_EQ(server.connections(), 0u);
}

TEST(Send, WholeBodiesAndFieldEditsCombineInCallOrder) {
  LoopbackServer server({Reply::text(200, "")});
  const Client client = make_client(server.url(""));
  // body() replaces every field, while body_map edits one field; whichever call comes later wins.
  auto set_url = [](auto body) { return std::move(body).url("edited"); };
  // body after body_map replaces every field; body_map after body edits one.
  EXPECT_EQ(
      outcome(
          client.proposals_submit().body_map(set_url).body(types::Proposal{"i", "whole"}).send()),
      "ok 200");
  EXPECT_EQ(
      outcome(
          client.proposals_submit().body(types::Proposal{"i", "whole"}).body_map(set_url).send()),
      "ok 200");
  // The later body() wins with "b". The empty answer then fails to decode, but the request has
  // already been sent.
  EXPECT_EQ(
      outcome(client.config_put()
                  .body_map([](auto body) { return std::move(body).evidence_extractor_url("a"); })
                  .body(types::UpdateRuntimeConfigRequest{"b"})
                  .send()),
      R"(Invalid Response Payload (b""): EOF while parsing a value at line 1 column 0)");
  // An empty text/plain body is still sent, with content-length "0".
  EXPECT_EQ(outcome(client.templates_submit().body("").send()),
            R"(Invalid Response Payload (b""): EOF while parsing a value at line 1 column 0)");
  // The second intent_id call replaces the first one, so the target ends in "b".
  EXPECT_EQ(outcome(client.intents_get().intent_id(IntentId("a")).intent_id(IntentId("b")).send()),
            R"(Invalid Response Payload (b""): EOF while parsing a value at line 1 column 0)");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].body, R"({"intent_id":"i","url":"whole"})");
  EXPECT_EQ(requests[1].body, R"({"intent_id":"i","url":"edited"})");
  EXPECT_EQ(requests[2].body, R"({"evidence_extractor_url":"b"})");
  EXPECT_EQ(requests[3].body, "");
  EXPECT_EQ(requests[3].header("content-type"), "text/plain");
  EXPECT_EQ(requests[3].header("content-length"), "0");
  EXPECT_EQ(requests[4].target, "/intents/b");
}

}  // namespace
}  // namespace api
