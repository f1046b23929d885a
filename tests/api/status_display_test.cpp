/*
 * Checks that status_display writes the numeric code, a space, and then either the registered
 * reason phrase or "<unknown status code>".
 */
#include "api/status_display.hpp"

#include <gtest/gtest.h>

namespace api {
namespace {

TEST(StatusDisplay, CodeThenRegisteredPhraseOrUnknown) {
  struct Case {
    std::uint16_t status;
    const char* expected;
  };
  // The cases cover both ends of the registered range (100 and 511), plus codes without a phrase
  // inside it (299, 306, 418) and above it (999).
  const Case cases[] = {
      {100, "100 Continue"},
      {200, "200 OK"},
      {400, "400 Bad Request"},
      {404, "404 Not Found"},
      {409, "409 Conflict"},
      {413, "413 Content Too Large"},  // the registry's current names for 413 and 422
      {422, "422 Unprocessable Content"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {511, "511 Network Authentication Required"},
      {299, "299 <unknown status code>"},
      {306, "306 <unknown status code>"},  // listed as unused, without a phrase
      {418, "418 <unknown status code>"},
      {999, "999 <unknown status code>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status_display(c.status), c.expected) << c.status;
  }
}

}  // namespace
}  // namespace api
