#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "platform/http/error.hpp"
#include "platform/http/header_map.hpp"

namespace platform::http {

class Transfer;

/// An answer whose status and headers are in; its body is read on demand.
/// Releasing it unread closes the transfer without reading further.
class Response {
 public:
  /// The answer that `transfer` holds, its final head complete; `url` is
  /// the final URL after redirects, serialised.
  Response(std::unique_ptr<Transfer> transfer, std::string url);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  [[nodiscard]] std::uint16_t status() const;
  /// The final URL after redirects, serialised.
  [[nodiscard]] const std::string& url() const { return url_; }
  [[nodiscard]] const HeaderMap& headers() const;

  /// Reads the whole body; a failure is an Error of kind Decode without URL.
  [[nodiscard]] std::expected<std::string, Error> read_body() &&;

 private:
  std::unique_ptr<Transfer> transfer_;
  std::string url_;
};

}  // namespace platform::http
