#include "api/api_response.hpp"

#include <string>

#include "api/api_error.hpp"
#include "api/types/json_form.hpp"
#include "platform/json/error.hpp"

namespace api {

template <class T>
std::expected<ApiResponse<T>, ApiError> ApiResponse<T>::from_answer(
    platform::http::Response answer) {
  const std::uint16_t status = answer.status();
  platform::http::HeaderMap headers = answer.headers();
  std::expected<std::string, platform::http::Error> body = std::move(answer).read_body();
  if (!body) {
    return std::unexpected(ApiError(ApiError::InvalidResponseBodyBytes{std::move(body.error())}));
  }
  std::expected<T, platform::json::Error> value =
      types::deserialize<T>(*body, platform::json::Input::Bytes);
  if (!value) {
    return std::unexpected(
        ApiError(ApiError::InvalidResponsePayload{std::move(*body), std::move(value.error())}));
  }
  return ApiResponse(status, std::move(headers), std::move(*value));
}

template class ApiResponse<types::RuntimeConfigResponse>;
template class ApiResponse<types::BaseSignedMessage>;
template class ApiResponse<types::CreateTemplateResponse>;
template class ApiResponse<types::ErrorResponse>;

ApiResponse<void> ApiResponse<void>::without_value(platform::http::Response answer) {
  return ApiResponse(answer.status(), answer.headers());
}

}  // namespace api
