#pragma once

#include <optional>
#include <string>

#include "platform/url/url.hpp"

namespace platform::http {

/// Where one request goes and how its request line names the resource.
struct RequestTarget {
  /// The URL libcurl connects to: the request URL without its fragment,
  /// which never goes on the wire.
  std::string address;
  /// The request-target of the request line: the absolute URL when an http
  /// URL goes through an HTTP or HTTPS proxy, which forwards it; otherwise
  /// the origin form, path and query (a SOCKS proxy and an https tunnel
  /// carry the request unchanged to the server itself).
  std::string target;

  /// The target of a request for `url`, sent through `proxy` (as written in
  /// the environment; a proxy without a scheme is an HTTP proxy) or directly.
  [[nodiscard]] static RequestTarget of(const url::Url& url,
                                        const std::optional<std::string>& proxy);

  friend bool operator==(const RequestTarget&, const RequestTarget&) = default;
};

}  // namespace platform::http
