#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http/client.hpp"
#include "support/loopback_server.hpp"
#include "support/scoped_environment.hpp"

namespace platform::http {
namespace {

using test_support::LoopbackServer;
using test_support::ReceivedRequest;
using test_support::Reply;
using test_support::ScopedEnvironment;

class RedirectTest : public ::testing::Test {
 protected:
  ScopedEnvironment environment_{ScopedEnvironment::proxy_variables()};
  Client client_ = std::move(*Client::build({.connect_timeout = std::chrono::milliseconds(5000),
                                             .timeout = std::chrono::milliseconds(5000)}));

  std::expected<Response, Error> send(RequestBuilder builder) const {
    auto request = std::move(builder).build();
    if (!request) {
      return std::unexpected(request.error());
    }
    return client_.execute(std::move(*request));
  }
};

// Answers /n with a redirect to /n+1 up to /limit, which answers 200.
LoopbackServer::Handler chain(int limit, std::uint16_t status = 302) {
  return [=](const ReceivedRequest& request) {
    const int n = std::stoi(request.target.substr(1));
    if (n >= limit) {
      return Reply::text(200, "end " + std::to_string(n));
    }
    return Reply::redirect(status, "/" + std::to_string(n + 1));
  };
}

TEST_F(RedirectTest, TenRedirectsAreFollowed) {
  LoopbackServer server(chain(10));
  auto response = send(RequestBuilder(Method::Get, server.url("/0")));
  ASSERT_TRUE(response) << response.error().display();
  EXPECT_EQ(response->status(), 200);
  EXPECT_EQ(response->url(), server.url("/10"));
  EXPECT_EQ(response->headers().entries(),
            (std::vector<HeaderMap::Entry>{{"content-length", "6"}}));
  EXPECT_EQ(std::move(*response).read_body(), "end 10");
  EXPECT_EQ(server.requests().size(), 11u);
}

TEST_F(RedirectTest, AnEleventhRedirectFailsWithTheUrlThatAnsweredIt) {
  LoopbackServer server(chain(11));
  auto response = send(RequestBuilder(Method::Get, server.url("/0")));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind(), Error::Kind::Redirect);
  EXPECT_EQ(response.error().display(),
            "error following redirect for url (" + server.url("/10") + ")");
  EXPECT_EQ(server.requests().size(), 11u);
}

TEST_F(RedirectTest, MethodsAndBodiesFollowTheStatus) {
  struct Case {
    std::uint16_t status;
    Method method;
    std::string sent;
    std::string then;
    bool body_kept;
  };
  const std::vector<Case> cases = {
      {301, Method::Post, "POST", "GET", false},        {302, Method::Post, "POST", "GET", false},
      {303, Method::Post, "POST", "GET", false},        {307, Method::Post, "POST", "POST", true},
      {308, Method::Post, "POST", "POST", true},        {301, Method::Put, "PUT", "PUT", true},
      {302, Method::Delete, "DELETE", "DELETE", false}, {303, Method::Put, "PUT", "GET", false},
      {303, Method::Delete, "DELETE", "GET", false},    {307, Method::Put, "PUT", "PUT", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.sent);
    LoopbackServer server({Reply::redirect(c.status, "/next"), Reply::text(200, "")});
    RequestBuilder builder(c.method, server.url("/first"));
    builder.header("Accept", "application/json");
    if (c.method != Method::Delete) {
      builder.header("Content-Type", "application/json").body(R"({"k":"v"})");
    }
    auto response = send(std::move(builder));
    ASSERT_TRUE(response) << response.error().display();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, c.sent);
    EXPECT_EQ(requests[1].method, c.then);
    EXPECT_EQ(requests[1].target, "/next");
    EXPECT_EQ(requests[1].header("Accept"), "application/json");
    if (c.body_kept) {
      EXPECT_EQ(requests[1].body, R"({"k":"v"})");
      EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    } else {
      EXPECT_EQ(requests[1].body, "");
    }
    if (c.then == "GET") {
      EXPECT_EQ(requests[1].header("Content-Type"), std::nullopt);
      EXPECT_EQ(requests[1].header("Content-Length"), std::nullopt);
    }
  }
}

TEST_F(RedirectTest, ARedirectWithoutLocationOrWithAnotherStatusIsTheAnswer) {
  Reply no_location = Reply::text(302, "moved");
  Reply other = Reply::redirect(300, "/elsewhere");
  Reply not_modified = Reply::redirect(304, "/elsewhere");
  for (const auto& reply : {no_location, other, not_modified}) {
    SCOPED_TRACE(reply.status);
    LoopbackServer server({reply});
    auto response = send(RequestBuilder(Method::Get, server.url("/here")));
    ASSERT_TRUE(response) << response.error().display();
    EXPECT_EQ(response->status(), reply.status);
    EXPECT_EQ(response->url(), server.url("/here"));
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST_F(RedirectTest, CredentialsStayWithTheirOrigin) {
  // Two origins on loopback: the same address with two ports.
  LoopbackServer other({Reply::text(200, "")});
  LoopbackServer server({Reply::redirect(307, "/same"), Reply::redirect(307, other.url("/other")),
                         Reply::text(200, "")});
  const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/";
  RequestBuilder builder(Method::Get, url);
  builder.header("Cookie", "c=1").header("Proxy-Authorization", "Basic eA==").header("X-Keep", "k");
  auto response = send(std::move(builder));
  ASSERT_TRUE(response) << response.error().display();
  EXPECT_EQ(response->url(), other.url("/other"));

  const auto same = server.requests();
  ASSERT_EQ(same.size(), 2u);
  for (const auto& request : same) {
    EXPECT_EQ(request.header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    EXPECT_EQ(request.header("Cookie"), "c=1");
    EXPECT_EQ(request.header("Proxy-Authorization"), "Basic eA==");
  }
  const auto moved = other.requests();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].header_names(), (std::vector<std::string>{"host", "accept", "x-keep"}));
}

TEST_F(RedirectTest, TargetsThatCannotBeFollowed) {
  struct Case {
    std::string location;
    std::string display;  // "URL" stands for the request URL
  };
  const std::vector<Case> cases = {
      {"ftp://files.example/x", "builder error for url (ftp://files.example/x)"},
      {"file:///etc/passwd", "builder error for url (file:///etc/passwd)"},
      {"mailto:a@b.example", "builder error for url (mailto:a@b.example)"},
      {"ftp://user:pw@files.example/x", "builder error for url (ftp://files.example/x)"},
      {"http://[::1", "builder error for url (URL)"},
      {"http://exa mple.com/", "builder error for url (URL)"},
      {"\xff\xfe", "builder error for url (URL)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    LoopbackServer server({Reply::redirect(302, "/1"), Reply::redirect(301, c.location)});
    auto response = send(RequestBuilder(Method::Get, server.url("/start")));
    ASSERT_FALSE(response);
    std::string expected = c.display;
    if (const auto at = expected.find("URL"); at != std::string::npos) {
      expected.replace(at, 3, server.url("/start"));
    }
    EXPECT_EQ(response.error().kind(), Error::Kind::Builder);
    EXPECT_EQ(response.error().display(), expected);
    EXPECT_EQ(server.requests().size(), 2u);
  }
}

TEST_F(RedirectTest, RelativeTargetsResolveAgainstTheCurrentUrl) {
  LoopbackServer resolver([](const ReceivedRequest& request) {
    if (request.target == "/dir/start") {
      return Reply::redirect(302, "b/../c d?q=é");
    }
    if (request.target == "/dir/c%20d?q=%C3%A9") {
      return Reply::redirect(302, "?only");
    }
    return Reply::text(200, request.target);
  });
  auto response = send(RequestBuilder(Method::Get, resolver.url("/dir/start#frag")));
  ASSERT_TRUE(response) << response.error().display();
  EXPECT_EQ(response->url(), resolver.url("/dir/c%20d?only"));
  EXPECT_EQ(std::move(*response).read_body(), "/dir/c%20d?only");
}

TEST_F(RedirectTest, AFailureOnALaterHopNamesTheRequestUrl) {
  const std::string dead = "http://127.0.0.1:" + std::to_string(test_support::closed_port()) + "/";
  LoopbackServer server({Reply::redirect(302, dead)});
  auto response = send(RequestBuilder(Method::Get, server.url("/start")));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind(), Error::Kind::Request);
  EXPECT_EQ(response.error().display(),
            "error sending request for url (" + server.url("/start") + ")");
}

TEST_F(RedirectTest, TheTimeOutSpansEveryHop) {
  Reply slow = Reply::redirect(302, "/next");
  slow.delay = std::chrono::milliseconds(250);
  LoopbackServer server({slow});
  auto client = Client::build({.connect_timeout = std::chrono::milliseconds(5000),
                               .timeout = std::chrono::milliseconds(600)});
  ASSERT_TRUE(client);
  auto request = RequestBuilder(Method::Get, server.url("/start")).build();
  ASSERT_TRUE(request);
  auto response = client->execute(std::move(*request));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().display_alternate(),
            "error sending request for url (" + server.url("/start") + "): operation timed out");
}

}  // namespace
}  // namespace platform::http
