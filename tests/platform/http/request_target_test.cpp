/*
 * Checks that RequestTarget::of keeps the URL without its fragment as the address. The target is
 * the whole URL only for http URLs sent through an HTTP proxy, matched in any letter case or given
 * with no scheme; otherwise it is just the path and query.
 */
#include "platform/http/request_target.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::http {
namespace {

TEST(RequestTarget, AbsoluteFormOnlyForHttpThroughAnHttpProxy) {
  struct Case {
    std::string url;
    std::optional<std::string> proxy;
    RequestTarget expected;
  };
  const std::vector<Case> cases = {
      {"http://h:81/a/b?q=1#f", std::nullopt, {"http://h:81/a/b?q=1", "/a/b?q=1"}},
      {"http://h/a?q#f", "http://p:3128", {"http://h/a?q", "http://h/a?q"}},
      {"http://h/a", "HTTPS://p", {"http://h/a", "http://h/a"}},
      // Without a scheme the proxy is an HTTP proxy.
      {"http://h/a", "p:3128", {"http://h/a", "http://h/a"}},
      // SOCKS proxies and https tunnels carry the request to the server as it is.
      {"http://h/a?q", "socks5://p:1080", {"http://h/a?q", "/a?q"}},
      {"http://h/a", "socks5h://p", {"http://h/a", "/a"}},
      {"http://h/a", "SOCKS4://p", {"http://h/a", "/a"}},
      {"https://h/a?q#f", "http://p:3128", {"https://h/a?q", "/a?q"}},
      {"https://h/", std::nullopt, {"https://h/", "/"}},
  };
  for (const auto& c : cases) {
    // Names the URL and proxy, so a failing row can be identified.
    SCOPED_TRACE(c.url + " via " + c.proxy.value_or("nothing"));
    const auto url = url::Url::parse(c.url);
    ASSERT_TRUE(url);
    const RequestTarget target = RequestTarget::of(*url, c.proxy);
    EXPECT_EQ(target.address, c.expected.address);
    EXPECT_EQ(target.target, c.expected.target);
  }
}

}  // namespace
}  // namespace platform::http
