/*
 * Builds a client whose configuration and proxy selector sit in one shared state, then executes a
 * request on a single Transfer. Each pass exchanges a head and, if the redirect policy does not
 * apply to it, hands the transfer to a Response; otherwise the policy is asked to follow and the
 * loop runs again.
 */
#include "platform/http/client.hpp"

#include <string>
#include <utility>

#include "platform/http/proxy_selector.hpp"
#include "platform/http/redirect_policy.hpp"
#include "platform/http/transfer.hpp"

namespace platform::http {

struct Client::Shared {
  ClientConfig config;
  ProxySelector proxies;
};

std::expected<Client, Error> Client::build(ClientConfig config) {
  // A failed check becomes the sole cause of a Builder error, which carries no URL.
  if (auto supported = check_transfer_support(); !supported) {
    return std::unexpected(
        Error(Error::Kind::Builder, std::nullopt, {std::move(supported.error())}));
  }
  auto shared = std::make_shared<Shared>();
  shared->config = config;
  shared->proxies = ProxySelector::from_environment();
  return Client(std::move(shared));
}

std::expected<Response, Error> Client::execute(Request request) const {
  const std::string request_url = request.url.href();
  auto transfer = std::make_unique<Transfer>(std::move(request),
                                             Transfer::Clock::now() + shared_->config.timeout);
  for (int followed = 0;; ++followed) {
    if (auto exchanged = transfer->exchange_head(shared_->config.connect_timeout, shared_->proxies);
        !exchanged) {
      // The error names the URL first requested, not the hop that failed.
      return std::unexpected(
          Error(Error::Kind::Request, request_url, {std::move(exchanged.error())}));
    }
    const AnswerHead& head = transfer->head();
    if (!RedirectPolicy::applies(head.status(), head.headers())) {
      // The URL is read before the transfer is moved into the Response.
      std::string url = transfer->request().url.href();
      return Response(std::move(transfer), std::move(url));
    }
    const std::uint16_t status = head.status();
    // The redirect's own body is not wanted: when the next hop starts, a
    // connection still carrying it is dropped (one on which it ended is kept
    // for reuse).
    if (auto next = RedirectPolicy::follow(transfer->request(), status, head.headers(), followed,
                                           request_url);
        !next) {
      return std::unexpected(std::move(next.error()));
    }
  }
}

}  // namespace platform::http
