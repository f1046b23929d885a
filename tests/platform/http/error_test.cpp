#include "platform/http/error.hpp"

#include <gtest/gtest.h>

#include "platform/http/header_map.hpp"

namespace platform::http {
namespace {

TEST(Error, DisplayTextsOfEveryKind) {
  struct Case {
    Error error;
    std::string display;
    std::string alternate;
  };
  const std::vector<Case> cases = {
      {Error(Error::Kind::Builder, std::nullopt), "builder error", "builder error"},
      {Error(Error::Kind::Builder, "foo:8080/config"), "builder error for url (foo:8080/config)",
       "builder error for url (foo:8080/config)"},
      {Error(Error::Kind::Request, "http://h.test/x", {"operation timed out"}),
       "error sending request for url (http://h.test/x)",
       "error sending request for url (http://h.test/x): operation timed out"},
      {Error(Error::Kind::Redirect, "http://h.test/10"),
       "error following redirect for url (http://h.test/10)",
       "error following redirect for url (http://h.test/10)"},
      {Error(Error::Kind::Decode, std::nullopt,
             {"request or response body error", "operation timed out"}),
       "error decoding response body",
       "error decoding response body: request or response body error: operation timed out"},
      {Error(Error::Kind::Body, std::nullopt), "request or response body error",
       "request or response body error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.display_alternate(), c.alternate);
  }
}

TEST(HeaderMap, GroupsValuesByNameInOrderOfFirstAppearance) {
  HeaderMap map;
  EXPECT_TRUE(map.entries().empty());
  map.append("Set-Cookie", "a");
  map.append("Date", "d");
  map.append("SET-COOKIE", "b");
  map.append("X-Bytes", std::string("\x00\xe9", 2));
  map.append("set-cookie", "c");
  map.append("date", "e");
  EXPECT_EQ(map.entries(),
            (std::vector<HeaderMap::Entry>{{"set-cookie", "a"},
                                           {"set-cookie", "b"},
                                           {"set-cookie", "c"},
                                           {"date", "d"},
                                           {"date", "e"},
                                           {"x-bytes", std::string("\x00\xe9", 2)}}));
}

}  // namespace
}  // namespace platform::http
