/*
 * Decides whether an answer redirects, and rewrites the request in place for the next hop. Call
 * applies first, because follow relies on it and dereferences the Location header without checking
 * it. follow resolves Location against the current URL, enforces the redirect limit and strips
 * credentials from the target. It then changes the method where the status requires and drops
 * credential headers when the origin changes.
 */
#include "platform/http/redirect_policy.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/text/ascii.hpp"
#include "platform/text/utf8.hpp"

namespace platform::http {

namespace {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Scheme, host and port are compared together; a change in any one of them counts as a new origin.
bool same_origin(const url::Url& a, const url::Url& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() &&
         a.port_or_default() == b.port_or_default();
}

void remove_headers(HeaderList& headers, std::initializer_list<std::string_view> names) {
  // Names compare ignoring ASCII case, so "cookie" is removed as well as "Cookie".
  std::erase_if(headers, [&](const auto& header) {
    return std::ranges::any_of(names, [&](std::string_view name) {
      return text::equals_ignoring_ascii_case(header.first, name);
    });
  });
}

bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

bool RedirectPolicy::applies(std::uint16_t status, const HeaderMap& headers) {
  return is_redirect(status) && headers.first("location") != nullptr;
}

std::expected<void, Error> RedirectPolicy::follow(Request& request, std::uint16_t status,
                                                  const HeaderMap& headers, int followed,
                                                  const std::string& request_url) {
  const std::string& location = *headers.first("location");
  // A Location that is not valid UTF-8 is rejected before parsing; a relative one resolves against
  // the current URL.
  const auto target =
      text::is_valid_utf8(location) ? url::Url::parse(location, &request.url) : std::nullopt;
  if (!target) {
    // This error names the exchange's first URL, not the current hop's.
    return std::unexpected(Error(Error::Kind::Builder, request_url));
  }
  // The limit is checked only after Location parses, so a bad Location is reported first; with
  // followed at 10, the eleventh redirect fails and names the current URL.
  if (followed == kMaxRedirects) {
    return std::unexpected(Error(Error::Kind::Redirect, request.url.href()));
  }
  auto next = target->without_credentials();
  if (!is_http_scheme(next.scheme())) {
    return std::unexpected(Error(Error::Kind::Builder, next.href()));
  }
  // 301 and 302 turn only POST into GET; 303 turns everything but GET (and
  // HEAD) into GET. The body and what describes it go with the old method.
  const bool to_get = ((status == 301 || status == 302) && request.method == Method::Post) ||
                      (status == 303 && request.method != Method::Get);
  // 307 and 308 never reach this branch, so they keep their method, body and body headers.
  if (to_get) {
    request.method = Method::Get;
    request.body.clear();
    request.has_body = false;
    remove_headers(request.headers,
                   {"Content-Type", "Content-Length", "Content-Encoding", "Transfer-Encoding"});
  }
  // Credentials are for the origin they were given for.
  if (!same_origin(request.url, next)) {
    remove_headers(request.headers, {"Authorization", "Cookie", "Proxy-Authorization"});
  }
  request.url = std::move(next);
  return {};
}

}  // namespace platform::http
