/*
 * Checks how ApiError renders each of its kinds, how it exposes a decoded error answer and how it
 * lists its causes. The short text stops at the top message, while the alternate text adds the
 * held Error's causes after ": ", so the two differ only where such causes exist. Cases sit in
 * tables that are run in one loop, and each failure is tagged with the case name. The HTTP errors
 * are built directly from an Error kind, an optional URL and a cause list, so no request is ever
 * sent.
 */
#include "api/api_error.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace api {
namespace {

using platform::http::Error;

// Two headers appended in a fixed order; the expected texts below list them in that same order, so
// the error's header display keeps the insertion order. The length is only a header value shown
// verbatim.
platform::http::HeaderMap json_headers() {
  platform::http::HeaderMap headers;
  headers.append("content-type", "application/json");
  headers.append("content-length", "28");
  return headers;
}

// Wraps a decoded ErrorResponse, together with the given status and headers, in the ErrorStatus
// kind, which is the shape a documented error status takes.
ApiError error_status(std::uint16_t status, platform::http::HeaderMap headers,
                      std::string message) {
  return ApiError(ApiError::ErrorStatus{
      ApiResponse<types::ErrorResponse>(status, std::move(headers), {std::move(message)})});
}

// The texts of every kind except UnexpectedResponse, which needs a live answer
// and is covered where requests are sent.
TEST(ApiError, DisplayAndAlternateTexts) {
  // Each row pairs one error with the exact texts expected from display() and from
  // display_alternate().
  struct Case {
    const char* name;
    ApiError error;
    const char* display;
    const char* alternate;
  };
  // A Request error with a URL and three causes: display() shows only "error sending request for
  // url (...)", while the alternate text chains all three causes after it, each after ": ".
  const Error refused(
      Error::Kind::Request, "http://127.0.0.1:9/config",
      {"client error (Connect)", "tcp connect error", "Connection refused (os error 111)"});
  // A Decode error without a URL, so neither text has a "for url (...)" part; only the alternate
  // text adds the two causes.
  const Error timed_out_body(Error::Kind::Decode, std::nullopt,
                             {"request or response body error", "operation timed out"});
  const Case cases[] = {
      {"invalid request", ApiError(ApiError::InvalidRequest{"no value supplied for url"}),
       "Invalid Request: no value supplied for url", "Invalid Request: no value supplied for url"},
      {"builder error without url",
       ApiError(ApiError::CommunicationError{Error(Error::Kind::Builder, std::nullopt)}),
       "Communication Error: builder error", "Communication Error: builder error"},
      {"builder error with url",
       ApiError(ApiError::CommunicationError{Error(Error::Kind::Builder, "localhost:8080/config")}),
       "Communication Error: builder error for url (localhost:8080/config)",
       "Communication Error: builder error for url (localhost:8080/config)"},
      {"connection refused", ApiError(ApiError::CommunicationError{refused}),
       "Communication Error: error sending request for url (http://127.0.0.1:9/config)",
       "Communication Error: error sending request for url (http://127.0.0.1:9/config): client "
       "error (Connect): tcp connect error: Connection refused (os error 111)"},
      {"too many redirects",
       ApiError(ApiError::CommunicationError{Error(Error::Kind::Redirect, "http://h/r10")}),
       "Communication Error: error following redirect for url (http://h/r10)",
       "Communication Error: error following redirect for url (http://h/r10)"},
      {"upgrade",
       ApiError(ApiError::InvalidResponseUpgrade{Error(Error::Kind::Request, "http://h/", {"c"})}),
       "Invalid Response Upgrade: error sending request for url (http://h/)",
       "Invalid Response Upgrade: error sending request for url (http://h/): c"},
      {"body time-out", ApiError(ApiError::InvalidResponseBodyBytes{timed_out_body}),
       "Invalid Response Body Bytes: error decoding response body",
       "Invalid Response Body Bytes: error decoding response body: request or response body "
       "error: operation timed out"},
      {"empty body",
       ApiError(ApiError::InvalidResponsePayload{"", {"EOF while parsing a value", 1, 0}}),
       R"(Invalid Response Payload (b""): EOF while parsing a value at line 1 column 0)",
       R"(Invalid Response Payload (b""): EOF while parsing a value at line 1 column 0)"},
      {"html body",
       ApiError(
           ApiError::InvalidResponsePayload{"<html>caf\xc3\xa9</html>", {"expected value", 1, 1}}),
       R"(Invalid Response Payload (b"<html>caf\xc3\xa9</html>"): expected value at line 1 column 1)",
       R"(Invalid Response Payload (b"<html>caf\xc3\xa9</html>"): expected value at line 1 column 1)"},
      {"second line",
       ApiError(ApiError::InvalidResponsePayload{"{\"message\":\"a\"}\n\"x",
                                                 {"trailing characters", 2, 1}}),
       R"(Invalid Response Payload (b"{\"message\":\"a\"}\n\"x"): trailing characters at line 2 column 1)",
       R"(Invalid Response Payload (b"{\"message\":\"a\"}\n\"x"): trailing characters at line 2 column 1)"},
      {"error status", error_status(404, json_headers(), "no such intent"),
       R"(Error Response: status: 404 Not Found; headers: {"content-type": "application/json", )"
       R"("content-length": "28"}; value: ErrorResponse { message: "no such intent" })",
       R"(Error Response: status: 404 Not Found; headers: {"content-type": "application/json", )"
       R"("content-length": "28"}; value: ErrorResponse { message: "no such intent" })"},
      {"error status, escaped message", error_status(599, {}, "say \"no\"\nplease"),
       R"(Error Response: status: 599 <unknown status code>; headers: {}; value: )"
       R"(ErrorResponse { message: "say \"no\"\nplease" })",
       R"(Error Response: status: 599 <unknown status code>; headers: {}; value: )"
       R"(ErrorResponse { message: "say \"no\"\nplease" })"},
      {"other", ApiError(ApiError::Other{"anything"}), "Error: anything", "Error: anything"},
  };
  // Both texts are checked for every row, and the name streamed after << tells which row failed.
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display) << c.name;
    EXPECT_EQ(c.error.display_alternate(), c.alternate) << c.name;
  }
}

// error_response() gives a pointer to the held answer; it is non-null only for the ErrorStatus
// kind, and its status, headers and message are the ones passed to error_status().
TEST(ApiError, ErrorStatusGivesAccessToTheDecodedAnswer) {
  const ApiError error = error_status(409, json_headers(), "intent already has a proposal");
  const ApiResponse<types::ErrorResponse>* response = error.error_response();
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->status(), 409);
  // A fresh map built by json_headers() compares equal to the stored one, so the headers come back
  // as they were given.
  EXPECT_EQ(response->headers(), json_headers());
  EXPECT_EQ(response->value().message, "intent already has a proposal");

  // Any other kind gives a null pointer rather than an empty answer.
  EXPECT_EQ(ApiError(ApiError::Other{"x"}).error_response(), nullptr);
}

// causes() starts with the held Error's own message and then lists its cause chain in order.
TEST(ApiError, CausesFollowTheHeldError) {
  const ApiError error(ApiError::InvalidResponseBodyBytes{
      Error(Error::Kind::Decode, std::nullopt,
            {"request or response body error", "operation timed out"})});
  EXPECT_EQ(error.causes(),
            (std::vector<std::string>{"error decoding response body",
                                      "request or response body error", "operation timed out"}));
  // A payload error yields one entry: the parser message with its line and column appended.
  EXPECT_EQ(ApiError(ApiError::InvalidResponsePayload{"x", {"expected value", 1, 1}}).causes(),
            std::vector<std::string>{"expected value at line 1 column 1"});
  // A kind that holds no Error and no parse failure has no causes at all.
  EXPECT_TRUE(ApiError(ApiError::InvalidRequest{"t"}).causes().empty());
}

}  // namespace
}  // namespace api
