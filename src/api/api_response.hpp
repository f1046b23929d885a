#pragma once

#include <cstdint>
#include <expected>
#include <utility>

#include "platform/http/client.hpp"
#include "platform/http/header_map.hpp"

namespace api {

class ApiError;

/// The answer of one operation: status, a copy of the headers taken before
/// the body was read, and the decoded body. ApiResponse<void> carries no value.
template <class T>
class ApiResponse {
 public:
  ApiResponse(std::uint16_t status, platform::http::HeaderMap headers, T value)
      : status_(status), headers_(std::move(headers)), value_(std::move(value)) {}

  /// Takes the status, copies the headers, reads the whole body and decodes it
  /// as one JSON document of type T. Fails with
  /// ApiError::InvalidResponseBodyBytes or ApiError::InvalidResponsePayload.
  /// Defined for RuntimeConfigResponse, BaseSignedMessage,
  /// CreateTemplateResponse and ErrorResponse.
  [[nodiscard]] static std::expected<ApiResponse, ApiError> from_answer(
      platform::http::Response answer);

  [[nodiscard]] std::uint16_t status() const { return status_; }
  [[nodiscard]] const platform::http::HeaderMap& headers() const { return headers_; }
  [[nodiscard]] const T& value() const { return value_; }

 private:
  std::uint16_t status_;
  platform::http::HeaderMap headers_;
  T value_;
};

/// The answer of an operation without an answer body. It keeps the status
/// and headers as every ApiResponse does, for the output policy; the
/// program's policy prints "Ok" and reads neither.
template <>
class ApiResponse<void> {
 public:
  ApiResponse(std::uint16_t status, platform::http::HeaderMap headers)
      : status_(status), headers_(std::move(headers)) {}

  /// Takes the status, copies the headers and releases the answer without
  /// reading any of its body.
  [[nodiscard]] static ApiResponse without_value(platform::http::Response answer);

  [[nodiscard]] std::uint16_t status() const { return status_; }
  [[nodiscard]] const platform::http::HeaderMap& headers() const { return headers_; }

 private:
  std::uint16_t status_;
  platform::http::HeaderMap headers_;
};

}  // namespace api
