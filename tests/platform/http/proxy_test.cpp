#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http/client.hpp"
#include "platform/http/proxy_selector.hpp"
#include "support/loopback_server.hpp"
#include "support/scoped_environment.hpp"
#include "support/test_authority.hpp"

namespace platform::http {
namespace {

using test_support::LoopbackProxy;
using test_support::LoopbackServer;
using test_support::Reply;
using test_support::ScopedEnvironment;

using Variables = std::vector<std::pair<std::string, std::string>>;

url::Url parse(std::string_view text) {
  return *url::Url::parse(text);
}

TEST(NoProxy, MatchesHostsAddressesAndBlocks) {
  struct Case {
    std::string no_proxy;
    std::string host;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"", "example.com", false},
      {"*", "anything.example", true},
      {"example.com", "example.com", true},
      {"example.com", "api.example.com", true},
      {"example.com", "badexample.com", false},
      {"example.com", "example.com.evil", false},
      {".example.com", "example.com", true},
      {".example.com", "a.b.example.com", true},
      {"*.example.com", "a.example.com", true},
      {"EXAMPLE.com", "example.com", true},
      {" other.test , example.com ,", "example.com", true},
      {"other.test,,", "example.com", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.0/8", "127.200.3.4", true},
      {"10.0.0.0/8", "127.0.0.1", false},
      {"192.168.1.0/25", "192.168.1.127", true},
      {"192.168.1.0/25", "192.168.1.128", false},
      {"0.0.0.0/0", "8.8.8.8", true},
      {"::1", "[::1]", true},
      {"[::1]", "[::1]", true},
      {"fd00::/8", "[fd12::5]", true},
      {"fd00::/8", "[fe80::1]", false},
      {"127.0.0.1", "[::1]", false},
      {"127.0.0.0/33", "127.0.0.1", false},
      {"localhost", "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("NO_PROXY=" + c.no_proxy + " host=" + c.host);
    EXPECT_EQ(NoProxy::parse(c.no_proxy).matches(c.host), c.matches);
  }
}

TEST(ProxySelector, ReadsTheEnvironmentUpperCaseFirst) {
  struct Case {
    std::string name;
    Variables variables;
    std::string url;
    std::optional<std::string> proxy;
  };
  const std::vector<Case> cases = {
      {"none", {}, "http://a.test/", std::nullopt},
      {"http", {{"HTTP_PROXY", "http://p:1"}}, "http://a.test/", "http://p:1"},
      {"http not for https", {{"HTTP_PROXY", "http://p:1"}}, "https://a.test/", std::nullopt},
      {"https", {{"HTTPS_PROXY", "http://p:2"}}, "https://a.test/", "http://p:2"},
      {"https not for http", {{"HTTPS_PROXY", "http://p:2"}}, "http://a.test/", std::nullopt},
      {"lower case", {{"http_proxy", "http://low:1"}}, "http://a.test/", "http://low:1"},
      {"upper wins",
       {{"HTTP_PROXY", "http://up:1"}, {"http_proxy", "http://low:1"}},
       "http://a.test/",
       "http://up:1"},
      {"empty upper falls to lower",
       {{"HTTP_PROXY", ""}, {"http_proxy", "http://low:1"}},
       "http://a.test/",
       "http://low:1"},
      {"all for both", {{"ALL_PROXY", "http://all:1"}}, "https://a.test/", "http://all:1"},
      {"all lower", {{"all_proxy", "http://all:2"}}, "http://a.test/", "http://all:2"},
      {"specific before all",
       {{"ALL_PROXY", "http://all:1"}, {"https_proxy", "http://s:1"}},
       "https://a.test/",
       "http://s:1"},
      {"no proxy",
       {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "a.test"}},
       "http://x.a.test/",
       std::nullopt},
      {"no proxy lower",
       {{"HTTP_PROXY", "http://p:1"}, {"no_proxy", "a.test"}},
       "http://a.test/",
       std::nullopt},
      {"no proxy other host",
       {{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "b.test"}},
       "http://a.test/",
       "http://p:1"},
      {"CGI",
       {{"HTTP_PROXY", "http://p:1"}, {"REQUEST_METHOD", "GET"}},
       "http://a.test/",
       std::nullopt},
      {"CGI empty",
       {{"ALL_PROXY", "http://p:1"}, {"REQUEST_METHOD", ""}},
       "http://a.test/",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvironment environment(ScopedEnvironment::proxy_variables());
    for (const auto& [name, value] : c.variables) {
      environment.set(name, value);
    }
    EXPECT_EQ(ProxySelector::from_environment().proxy_for(parse(c.url)), c.proxy);
  }
}

class ProxyTest : public ::testing::Test {
 protected:
  ScopedEnvironment environment_{ScopedEnvironment::proxy_variables()};
  LoopbackProxy proxy_;

  // A client made after the environment is set, as the program makes it.
  static std::expected<Response, Error> get(const std::string& url) {
    auto client = Client::build({.connect_timeout = std::chrono::milliseconds(5000),
                                 .timeout = std::chrono::milliseconds(5000)});
    EXPECT_TRUE(client);
    auto request = RequestBuilder(Method::Get, url).build();
    EXPECT_TRUE(request);
    return client->execute(std::move(*request));
  }
};

TEST_F(ProxyTest, HttpGoesThroughTheNamedProxyInAbsoluteForm) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(test_support::closed_port());
  const std::vector<Variables> settings = {
      {{"HTTP_PROXY", proxy_.url()}},
      {{"http_proxy", proxy_.url()}},
      {{"HTTP_PROXY", proxy_.url()}, {"http_proxy", closed}},
      {{"ALL_PROXY", proxy_.url()}},
      {{"all_proxy", proxy_.url()}, {"HTTPS_PROXY", closed}},
      {{"HTTP_PROXY", "127.0.0.1:" + std::to_string(proxy_.port())}},
  };
  std::size_t expected_lines = 0;
  for (const auto& variables : settings) {
    SCOPED_TRACE(variables.front().first + "=" + variables.front().second);
    ScopedEnvironment environment(ScopedEnvironment::proxy_variables());
    for (const auto& [name, value] : variables) {
      environment.set(name, value);
    }
    LoopbackServer server({Reply::text(200, "via proxy")});
    auto response = get(server.url("/p?q=1"));
    ASSERT_TRUE(response) << response.error().display_alternate();
    EXPECT_EQ(response->url(), server.url("/p?q=1"));
    EXPECT_EQ(std::move(*response).read_body(), "via proxy");
    const auto lines = proxy_.request_lines();
    ASSERT_EQ(lines.size(), ++expected_lines);
    EXPECT_EQ(lines.back(), "GET " + server.url("/p?q=1") + " HTTP/1.1");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/p?q=1");
  }
}

TEST_F(ProxyTest, HttpsTunnelsThroughTheProxy) {
  test_support::TestAuthority authority;
  environment_.set("SSL_CERT_FILE", authority.certificate_file()).unset("SSL_CERT_DIR");
  environment_.set("HTTPS_PROXY", proxy_.url());
  LoopbackServer server({Reply::text(200, "tunnelled")}, authority.issue({"127.0.0.1"}));
  auto response = get(server.url("/t"));
  ASSERT_TRUE(response) << response.error().display_alternate();
  EXPECT_EQ(response->headers().entries(),
            (std::vector<HeaderMap::Entry>{{"content-length", "9"}}));
  EXPECT_EQ(std::move(*response).read_body(), "tunnelled");
  EXPECT_EQ(proxy_.request_lines(),
            (std::vector<std::string>{"CONNECT 127.0.0.1:" + std::to_string(server.port()) +
                                      " HTTP/1.1"}));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/t");
}

TEST_F(ProxyTest, ExceptionsAndCgiGoDirect) {
  const std::vector<Variables> settings = {
      {{"HTTP_PROXY", proxy_.url()}, {"NO_PROXY", "127.0.0.1"}},
      {{"HTTP_PROXY", proxy_.url()}, {"no_proxy", "10.0.0.0/8, 127.0.0.0/8"}},
      {{"ALL_PROXY", proxy_.url()}, {"NO_PROXY", "*"}},
      {{"HTTP_PROXY", proxy_.url()}, {"REQUEST_METHOD", "POST"}},
  };
  for (const auto& variables : settings) {
    SCOPED_TRACE(variables.back().first + "=" + variables.back().second);
    ScopedEnvironment environment(ScopedEnvironment::proxy_variables());
    for (const auto& [name, value] : variables) {
      environment.set(name, value);
    }
    LoopbackServer server({Reply::text(200, "direct")});
    auto response = get(server.url("/d"));
    ASSERT_TRUE(response) << response.error().display_alternate();
    EXPECT_EQ(std::move(*response).read_body(), "direct");
    EXPECT_EQ(server.requests().at(0).target, "/d");
  }
  EXPECT_TRUE(proxy_.request_lines().empty());
}

TEST_F(ProxyTest, AnUnreachableProxyIsASendingErrorForTheRequestUrl) {
  environment_.set("HTTP_PROXY", "http://127.0.0.1:" + std::to_string(test_support::closed_port()));
  LoopbackServer server({Reply::text(200, "")});
  auto response = get(server.url("/u"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().display(), "error sending request for url (" + server.url("/u") + ")");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace platform::http
