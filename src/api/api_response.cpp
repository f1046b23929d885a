/*
 * Turns a final HTTP answer into a typed ApiResponse. The status and headers are taken first; then
 * the body is read whole and decoded as JSON of type T. A read failure becomes
 * InvalidResponseBodyBytes and a decode failure becomes InvalidResponsePayload. The explicit
 * instantiations below mean from_answer links only for the four listed answer types, while
 * ApiResponse<void> keeps status and headers and never reads the body.
 */
#include "api/api_response.hpp"

#include <memory>
#include <string>

#include "api/api_error.hpp"
#include "api/types/json_form.hpp"
#include "platform/json/error.hpp"

namespace api {

template <class T>
std::expected<ApiResponse<T>, ApiError> ApiResponse<T>::from_answer(
    platform::http::Response answer) {
  const std::uint16_t status = answer.status();
  // Copied here because read_body on the next line consumes the moved answer.
  platform::http::HeaderMap headers = answer.headers();
  std::expected<std::string, platform::http::Error> body = std::move(answer).read_body();
  if (!body) {
    return std::unexpected(ApiError(ApiError::InvalidResponseBodyBytes{std::move(body.error())}));
  }
  // The decoded value indexes the body's own bytes: the body is handed over,
  // not copied.
  auto shared = std::make_shared<std::string>(std::move(*body));
  std::expected<T, platform::json::Error> value =
      types::deserialize<T>(*shared, platform::json::Input::Bytes, types::ReadOptions{shared});
  if (!value) {
    // Nothing read holds the body any more.
    return std::unexpected(
        ApiError(ApiError::InvalidResponsePayload{std::move(*shared), std::move(value.error())}));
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
