/*
 * Serves an answer's status and headers from the transfer's head, and reads its body once.
 * read_body consumes the transfer, and it turns a failed read into a Decode error whose causes are
 * the body-error text and the transfer's own message.
 */
#include "platform/http/response.hpp"

#include <string_view>
#include <utility>

#include "platform/http/transfer.hpp"

namespace platform::http {

namespace {

constexpr std::string_view kBodyError = "request or response body error";

}  // namespace

Response::Response(std::unique_ptr<Transfer> transfer, std::string url)
    : transfer_(std::move(transfer)), url_(std::move(url)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

std::uint16_t Response::status() const {
  return transfer_->head().status();
}

const HeaderMap& Response::headers() const {
  return transfer_->head().headers();
}

std::expected<std::string, Error> Response::read_body() && {
  // Moving the transfer into a local releases it when the read ends, whether it succeeds or fails;
  // after that the Response holds no transfer, so status() and headers() must not be called.
  const auto transfer = std::move(transfer_);
  auto body = transfer->read_body();
  if (!body) {
    return std::unexpected(Error(Error::Kind::Decode, std::nullopt,
                                 {std::string(kBodyError), std::move(body.error())}));
  }
  return std::move(*body);
}

}  // namespace platform::http
