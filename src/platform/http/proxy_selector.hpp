#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url/url.hpp"

namespace platform::http {

/// The hosts that go without a proxy: the comma-separated entries of a
/// NO_PROXY value. An entry is `*` (every host), an IP address, a CIDR block,
/// or a host name that matches itself and its subdomains (a leading "." or
/// "*." is allowed and ignored).
class NoProxy {
 public:
  NoProxy() = default;
  /// Reads the entries of `value`; entries that are empty are skipped.
  [[nodiscard]] static NoProxy parse(std::string_view value);

  /// Whether `host` (a serialised URL host; IPv6 in brackets) skips the proxy.
  [[nodiscard]] bool matches(std::string_view host) const;

 private:
  struct Block {
    unsigned char bytes[16] = {};
    bool v6 = false;
    unsigned prefix = 0;
  };
  bool all_ = false;
  std::vector<Block> blocks_;
  std::vector<std::string> domains_;
};

/// The proxies that the environment names for HTTP and HTTPS URLs.
class ProxySelector {
 public:
  /// Reads HTTP_PROXY, HTTPS_PROXY, ALL_PROXY and NO_PROXY, each in upper case
  /// and, where that is unset or empty, in lower case. When REQUEST_METHOD is
  /// set the process runs as a CGI script, where HTTP_PROXY may come from a
  /// client's request header, so no proxy is used at all.
  [[nodiscard]] static ProxySelector from_environment();

  /// The proxy to use for `url`, as written in the environment; nothing for a
  /// direct connection.
  [[nodiscard]] std::optional<std::string> proxy_for(const url::Url& url) const;

 private:
  std::optional<std::string> http_;
  std::optional<std::string> https_;
  NoProxy no_proxy_;
};

}  // namespace platform::http
