// Checks the stand-in service itself through raw HTTP, so that the end-to-end cases of the
// binary can trust what it answers and what its request log says was sent.

#include "support/standin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using test_support::api_request;
using test_support::HeaderList;
using test_support::parse_answer;
using test_support::raw_exchange;
using test_support::RawAnswer;
using test_support::Standin;

// SHA-256 of "abc".
constexpr std::string_view kAbcId =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Sends one raw request and parses the answer. On a connection or parse failure it records a
// nonfatal failure and returns an empty RawAnswer, so the caller's own comparisons also fail
// instead of the test stopping.
RawAnswer send(const Standin& standin, const std::string& request) {
  auto bytes = raw_exchange(standin.port(), request);
  EXPECT_TRUE(bytes) << bytes.error();
  if (!bytes) {
    return {};
  }
  auto answer = parse_answer(*bytes);
  EXPECT_TRUE(answer) << answer.error();
  return answer ? *answer : RawAnswer{};
}

// The compact intent body naming the given template, the same text that intents get answers with.
std::string intent(std::string_view id, std::string_view template_id) {
  return R"({"payload":{"attrs":{"fields":{"amount":5}},"id":")" + std::string(id) +
         R"(","template_id":")" + std::string(template_id) +
         R"("},"signature":{"Ed25519":{"pub_key":"k","signature":"s"}}})";
}

// One request with its expected status and exact answer body; an empty answer means no body came
// back.
struct Step {
  std::string method;
  std::string target;
  std::string content_type;
  std::string body;
  int status;
  std::string answer;
};

TEST(Standin, KeepsStateAcrossTheSevenOperations) {
  auto standin = Standin::start();
  ASSERT_TRUE(standin) << standin.error();
  const std::string json = "application/json";
  const std::string text = "text/plain";
  const std::string id(kAbcId);
  // Submitting the same source twice yields the same ID both times. A second intent i-1 is
  // refused. Deleting the template succeeds even though an intent names it, and a second delete is
  // a 404. The intent path segment is percent-decoded before being echoed: %2F and %20 give "a/b
  // c", an empty segment leaves two spaces, and the lone %FF becomes U+FFFD.
  const std::vector<Step> steps = {
      {"GET", "/config", "", "", 200,
       R"({"evidence_extractor_url":"http://127.0.0.1:7070/extract"})"},
      {"PUT", "/config", json, R"({"evidence_extractor_url":"http://e","extra":1})", 200,
       R"({"evidence_extractor_url":"http://e"})"},
      {"GET", "/config", "", "", 200, R"({"evidence_extractor_url":"http://e"})"},
      {"PUT", "/config", json, "[1]", 400, R"({"message":"body: expected an object"})"},
      {"PUT", "/config", json, R"({"evidence_extractor_url":"\ud800"})", 400,
       R"({"message":"request body is not JSON: lone surrogate in a string"})"},
      {"POST", "/templates", text, "abc", 200, R"({"template_id":")" + id + R"("})"},
      {"POST", "/templates", text, "abc", 200, R"({"template_id":")" + id + R"("})"},
      {"POST", "/intents", json, intent("i-1", "nope"), 400,
       R"({"message":"template nope does not exist"})"},
      {"POST", "/intents", json, intent("i-1", id), 200, ""},
      {"POST", "/intents", json, intent("i-1", id), 400,
       R"({"message":"intent i-1 already exists"})"},
      {"GET", "/intents/i-1", "", "", 200, intent("i-1", id)},
      {"GET", "/intents/a%2Fb%20c", "", "", 404, R"({"message":"intent a/b c not found"})"},
      {"GET", "/intents/", "", "", 404, R"({"message":"intent  not found"})"},
      {"GET", "/intents/%C3%A9%FF", "", "", 404,
       "{\"message\":\"intent \xC3\xA9\xEF\xBF\xBD not found\"}"},
      {"POST", "/proposals", json, R"({"intent_id":"i-2","url":"https://s"})", 400,
       R"({"message":"intent i-2 does not exist"})"},
      {"POST", "/proposals", json, R"({"intent_id":"i-1","url":"https://s"})", 200, ""},
      {"POST", "/proposals", json, R"({"intent_id":"i-1","url":"https://s"})", 409,
       R"({"message":"intent i-1 already has a proposal"})"},
      {"DELETE", "/templates/" + id, "", "", 200, ""},
      {"DELETE", "/templates/" + id, "", "", 404,
       R"({"message":"template )" + id + R"( not found"})"},
      {"POST", "/templates", text, "", 400, R"({"message":"template source is empty"})"},
      {"POST", "/templates", text, "\xff", 400,
       R"({"message":"template source is not valid UTF-8"})"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.method + " " + step.target + " " + step.body);
    auto answer =
        send(*standin, api_request(step.method, step.target, step.content_type, step.body));
    EXPECT_EQ(answer.status, step.status);
    EXPECT_EQ(answer.body, step.answer);
  }
}

// A missing, wrong or repeated api-version, or an Accept other than application/json, gives 400
// with a message listing the values received, such as got [] when none came. An unknown method on
// a known path gives 405, and an unknown path gives 404.
TEST(Standin, RefusesRequestsThatBreakTheProtocol) {
  auto standin = Standin::start();
  ASSERT_TRUE(standin) << standin.error();
  struct Case {
    std::string request;
    int status;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"GET /config HTTP/1.1\r\nAccept: application/json\r\nConnection: close\r\n\r\n", 400,
       R"({"message":"expected exactly one api-version: 0.4.1 header, got []"})"},
      {"GET /config HTTP/1.1\r\napi-version: 0.4.0\r\nAccept: application/json\r\n"
       "Connection: close\r\n\r\n",
       400, R"({"message":"expected exactly one api-version: 0.4.1 header, got ['0.4.0']"})"},
      {"GET /config HTTP/1.1\r\napi-version: 0.4.1\r\napi-version: 0.4.1\r\n"
       "Accept: application/json\r\nConnection: close\r\n\r\n",
       400,
       R"({"message":"expected exactly one api-version: 0.4.1 header, got ['0.4.1', '0.4.1']"})"},
      {"GET /config HTTP/1.1\r\napi-version: 0.4.1\r\nAccept: */*\r\nConnection: close\r\n\r\n",
       400, R"({"message":"expected exactly one Accept: application/json header, got ['*/*']"})"},
      {api_request("GET", "/config", "application/json", "{}"), 400,
       R"({"message":"this operation takes no body and no Content-Type"})"},
      {api_request("POST", "/templates", "application/json", "abc"), 400,
       R"({"message":"expected exactly one Content-Type: text/plain header, got ['application/json']"})"},
      {api_request("PUT", "/config", "application/json", R"({"evidence_extractor_url":1})"), 400,
       R"({"message":"body: field `evidence_extractor_url` must be a string"})"},
      {api_request("POST", "/intents", "application/json", R"({"a":1,"a":2})"), 400,
       R"({"message":"request body is not JSON: duplicate key `a`"})"},
      {api_request("POST", "/config", "application/json", "{}"), 405,
       R"({"message":"method POST not allowed"})"},
      {api_request("GET", "/configs"), 404, R"({"message":"no such path /configs"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto answer = send(*standin, c.request);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.answer);
  }
}

// With a prefix, the API answers only below it. The query is cut off before matching, so
// "/api?x=1/config" is the unknown path /api. The doubled slash and the bare /config are unknown
// too.
TEST(Standin, ServesTheApiBelowItsPrefixOnly) {
  auto standin = Standin::start({.prefix = "/api"});
  ASSERT_TRUE(standin) << standin.error();
  EXPECT_EQ(standin->base_url(), "http://127.0.0.1:" + std::to_string(standin->port()) + "/api");
  EXPECT_EQ(send(*standin, api_request("GET", "/api/config")).status, 200);
  EXPECT_EQ(send(*standin, api_request("GET", "/api?x=1/config")).body,
            R"({"message":"no such path /api"})");
  EXPECT_EQ(send(*standin, api_request("GET", "/api//config")).body,
            R"({"message":"no such path /api//config"})");
  EXPECT_EQ(send(*standin, api_request("GET", "/config")).body,
            R"({"message":"no such path /config"})");
}

// Queued answers are used one per request, in queue order. "repeat": 2 makes one entry serve two
// requests.
TEST(Standin, PlaysQueuedAnswersOncePerRequestInOrder) {
  auto standin = Standin::start();
  ASSERT_TRUE(standin) << standin.error();
  ASSERT_TRUE(standin->queue(R"([
      {"status": 503, "json": {"message": "busy"}},
      {"status": 307, "headers": [["Location", "/config"]], "repeat": 2},
      {"close_mid_body": true},
      {"status": 200, "body": "abcdef", "content_length": null, "chunked": false},
      {"status": 200, "body": "abcdef", "chunked": true, "delay_mid_body": 0.05},
      {"raw_base64": "Z2FyYmFnZQ=="}
  ])"));
  const auto get = api_request("GET", "/config");
  const std::string config = R"({"evidence_extractor_url":"http://127.0.0.1:7070/extract"})";

  auto busy = send(*standin, get);
  EXPECT_EQ(busy.status, 503);
  // A json entry is sent with a JSON Content-Type and the Content-Length of its 18 bytes. Each of
  // these answers closes the connection.
  EXPECT_EQ(busy.headers, (HeaderList{{"Content-Type", "application/json"},
                                      {"Content-Length", "18"},
                                      {"Connection", "close"}}));
  EXPECT_EQ(busy.body, R"({"message":"busy"})");
  for (int i = 0; i < 2; ++i) {
    auto redirect = send(*standin, get);
    EXPECT_EQ(redirect.status, 307);
    EXPECT_EQ(
        redirect.headers,
        (HeaderList{{"Location", "/config"}, {"Content-Length", "0"}, {"Connection", "close"}}));
  }
  // close_mid_body announces the full config's 58 bytes but closes after half of them, so the body
  // read is the first 29.
  auto cut = send(*standin, get);
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(cut.headers[1], (std::pair<std::string, std::string>{"Content-Length", "58"}));
  EXPECT_EQ(cut.body, config.substr(0, config.size() / 2));

  // With content_length null and chunked false, no Content-Length is sent; the body ends only when
  // the connection closes.
  auto unframed = send(*standin, get);
  EXPECT_EQ(unframed.headers,
            (HeaderList{{"Content-Type", "application/json"}, {"Connection", "close"}}));
  EXPECT_EQ(unframed.body, "abcdef");
  // send hands back the body without decoding chunks, so the framing around abc and def shows.
  // delay_mid_body leaves these bytes unchanged.
  EXPECT_EQ(send(*standin, get).body, "3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n");
  // A raw_base64 entry sends just its bytes, with no status line. They are therefore read with
  // raw_exchange rather than send, whose parse would fail.
  auto garbage = raw_exchange(standin->port(), get);
  ASSERT_TRUE(garbage) << garbage.error();
  EXPECT_EQ(*garbage, "garbage");

  // The queue is used up: the service answers for itself again.
  EXPECT_EQ(send(*standin, get).body, config);

  // A queued entry removed by clear_queue is never played, so the next GET gets the service's own
  // 200.
  ASSERT_TRUE(standin->queue(R"({"status": 500})"));
  ASSERT_TRUE(standin->clear_queue());
  EXPECT_EQ(send(*standin, get).status, 200);
  // queue refuses these entries: an unknown key, content without a status, only an hour's delay,
  // and a header value with a character above U+00FF.
  EXPECT_FALSE(standin->queue(R"({"bogus": 1})"));
  EXPECT_FALSE(standin->queue(R"({"json": {"message": "no status"}})"));
  EXPECT_FALSE(standin->queue(R"({"delay_before_headers": 3600})"));
  EXPECT_FALSE(standin->queue(R"({"status": 200, "headers": [["X", "\u0100"]]})"));
}

TEST(Standin, LogsEachApiRequestByteForByte) {
  auto standin = Standin::start();
  ASSERT_TRUE(standin) << standin.error();
  // Built with an explicit length of 9, so the embedded NUL stays part of the body.
  const std::string body("a\0\xff\r\n\"\\b", 9);
  send(*standin, api_request("POST", "/templates", "text/plain", body));
  send(*standin,
       "GET /intents/\xC3\xA9?q=%41 HTTP/1.1\r\nX-Odd:  \x01v\xfe \r\n"
       "Connection: close\r\n\r\n");
  ASSERT_TRUE(standin->queue(R"({"status": 204})"));  // control requests are not logged

  auto requests = standin->requests();
  ASSERT_TRUE(requests) << requests.error();
  ASSERT_EQ(requests->size(), 2u);
  const auto& post = (*requests)[0];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.target, "/templates");
  EXPECT_EQ(post.version, "HTTP/1.1");
  // Headers are logged in the order sent, with names in their original case.
  EXPECT_EQ(post.headers, (HeaderList{{"Host", "127.0.0.1"},
                                      {"Accept", "application/json"},
                                      {"Content-Type", "text/plain"},
                                      {"api-version", "0.4.1"},
                                      {"Content-Length", "9"},
                                      {"Connection", "close"}}));
  // header_values matches names regardless of case.
  EXPECT_EQ(post.header_values("CONTENT-type"), std::vector<std::string>{"text/plain"});
  EXPECT_EQ(post.body, body);
  const auto& get = (*requests)[1];
  // The target is logged as sent: its raw bytes and %41 are not decoded.
  EXPECT_EQ(get.target, "/intents/\xC3\xA9?q=%41");
  // Whitespace around the value is trimmed, while the control byte and the non-UTF-8 byte inside
  // it are kept.
  EXPECT_EQ(get.headers[0], (std::pair<std::string, std::string>{"X-Odd", "\x01v\xfe"}));
  EXPECT_EQ(get.body, "");
}

}  // namespace
