#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "platform/http/error.hpp"
#include "platform/http/header_map.hpp"
#include "platform/http/request.hpp"

namespace platform::http {

/// Which answers send the client elsewhere, and what it sends there.
class RedirectPolicy {
 public:
  /// Redirects followed in a row; one more fails the exchange.
  static constexpr int kMaxRedirects = 10;

  /// Whether an answer with `status` and `headers` is a redirect to follow:
  /// 301, 302, 303, 307 or 308 with a Location.
  [[nodiscard]] static bool applies(std::uint16_t status, const HeaderMap& headers);

  /// Turns `request` into the request for the redirect target of an answer
  /// with `status` and `headers` (one that applies), after `followed`
  /// redirects so far; `request_url` is the exchange's first URL. Fails as
  /// the exchange then fails: a Location that is not a URL, one redirect too
  /// many, a target the client does not speak.
  [[nodiscard]] static std::expected<void, Error> follow(Request& request, std::uint16_t status,
                                                         const HeaderMap& headers, int followed,
                                                         const std::string& request_url);
};

}  // namespace platform::http
