#include "platform/http/request_target.hpp"

#include <string_view>

#include "platform/text/ascii.hpp"

namespace platform::http {

namespace {

// The URL as sent on the wire: never with a fragment.
std::string without_fragment(const url::Url& url) {
  const std::string& href = url.href();
  if (!url.fragment()) {
    return href;
  }
  return href.substr(0, href.size() - url.fragment()->size() - 1);
}

std::string origin_form(const url::Url& url) {
  std::string target(url.path());
  if (const auto query = url.query()) {
    target += '?';
    target += *query;
  }
  return target;
}

// Whether requests for an http URL through `proxy` carry the absolute URL
// as their target (true for HTTP and HTTPS proxies, false for SOCKS).
bool forwards_absolute_form(std::string_view proxy) {
  const auto separator = proxy.find("://");
  if (separator == std::string_view::npos) {
    return true;
  }
  const auto scheme = proxy.substr(0, separator);
  return text::equals_ignoring_ascii_case(scheme, "http") ||
         text::equals_ignoring_ascii_case(scheme, "https");
}

}  // namespace

RequestTarget RequestTarget::of(const url::Url& url, const std::optional<std::string>& proxy) {
  std::string address = without_fragment(url);
  if (proxy && url.scheme() == "http" && forwards_absolute_form(*proxy)) {
    std::string target = address;
    return {std::move(address), std::move(target)};
  }
  return {std::move(address), origin_form(url)};
}

}  // namespace platform::http
