#include "api/builder.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "api/client.hpp"
#include "api/types/json_form.hpp"
#include "platform/http/client.hpp"
#include "platform/url/url.hpp"

namespace api::builder {
namespace {

using platform::http::Method;
using platform::http::RequestBuilder;

// Missing-value texts of the inputs that are not body fields: the input's name
// and "was not initialized".
constexpr std::string_view kMissingIntentId = "intent_id was not initialized";
constexpr std::string_view kMissingTemplateId = "template_id was not initialized";
constexpr std::string_view kMissingBody = "body was not initialized";

// Fixed request values, the same for every operation.
constexpr std::string_view kAcceptName = "Accept";
constexpr std::string_view kAcceptValue = "application/json";
constexpr std::string_view kContentTypeName = "Content-Type";
constexpr std::string_view kJsonContentType = "application/json";
constexpr std::string_view kTextContentType = "text/plain";
constexpr std::string_view kApiVersionName = "api-version";
// The version of the Zendral API this client speaks, sent on every request.
// It equals the program's version today, but is a fact of its own: a release
// that changes nothing in the API keeps it, so it is not taken from the
// program's version.
constexpr std::string_view kApiVersion = "0.4.1";

constexpr std::uint16_t kOk = 200;

/// One row of the operation table.
struct Operation {
  std::string_view name;
  Method method;
  std::string_view path;  // a path parameter, where there is one, follows it
  std::span<const std::uint16_t> error_statuses;  // documented, with ErrorResponse bodies
};

constexpr std::uint16_t k500[] = {500};
constexpr std::uint16_t k400500[] = {400, 500};
constexpr std::uint16_t k404500[] = {404, 500};
constexpr std::uint16_t k400500503[] = {400, 500, 503};
constexpr std::uint16_t k400409500503[] = {400, 409, 500, 503};

constexpr Operation kConfigGet{"config_get", Method::Get, "/config", k500};
constexpr Operation kConfigPut{"config_put", Method::Put, "/config", k400500};
constexpr Operation kIntentsGet{"intents_get", Method::Get, "/intents/", k404500};
constexpr Operation kIntentsSubmit{"intents_submit", Method::Post, "/intents", k400500503};
constexpr Operation kProposalsSubmit{"proposals_submit", Method::Post, "/proposals", k400409500503};
constexpr Operation kTemplatesDelete{"templates_delete", Method::Delete, "/templates/", k404500};
constexpr Operation kTemplatesSubmit{"templates_submit", Method::Post, "/templates", k400500};

template <class Answer>
using Result = std::expected<ApiResponse<Answer>, ApiError>;

template <class T>
Input<T> missing(std::string_view text) {
  return std::unexpected(std::string(text));
}

ApiError invalid_request(std::string missing_text) {
  return ApiError(ApiError::InvalidRequest{std::move(missing_text)});
}

/// The path segment that carries an ID. Beyond the path-segment encode set,
/// a backslash is encoded too: an http(s) URL parser reads it as a slash,
/// which would split the ID into two segments. The IDs "." and ".." cannot be
/// sent at all: the parser removes such a segment (with its parent for ".."),
/// so the request would go to another resource, for a DELETE too.
std::expected<std::string, ApiError> path_segment(std::string_view input_name,
                                                  std::string_view id) {
  if (id == "." || id == "..") {
    return std::unexpected(invalid_request(std::string(input_name) + " \"" + std::string(id) +
                                           "\" cannot be sent as a path segment"));
  }
  std::string encoded = platform::url::percent_encode(id, platform::url::EncodeSet::PathSegment);
  std::string segment;
  segment.reserve(encoded.size());
  for (const char c : encoded) {
    if (c == '\\') {
      segment += "%5C";
    } else {
      segment += c;
    }
  }
  return segment;
}

/// Sets a JSON body written compact.
template <class T>
auto json_body(const T& value) {
  return [&value](RequestBuilder& request) {
    std::string bytes = types::serialize(value);
    if (!request.has_header(kContentTypeName)) {
      request.header(std::string(kContentTypeName), std::string(kJsonContentType));
    }
    request.body(std::move(bytes));
  };
}

/// Sets the bytes as they are, as plain text with no character set named.
auto text_body(std::string& bytes) {
  return [&bytes](RequestBuilder& request) {
    request.header(std::string(kContentTypeName), std::string(kTextContentType));
    request.body(std::move(bytes));
  };
}

void no_body(RequestBuilder&) {}

/// Turns the final answer into the operation's result by its exact status.
template <class Answer>
Result<Answer> dispatch(const Operation& operation, platform::http::Response answer) {
  const std::uint16_t status = answer.status();
  if (status == kOk) {
    if constexpr (std::is_void_v<Answer>) {
      return ApiResponse<void>::without_value(std::move(answer));
    } else {
      return ApiResponse<Answer>::from_answer(std::move(answer));
    }
  }
  if (std::ranges::find(operation.error_statuses, status) != operation.error_statuses.end()) {
    auto decoded = ApiResponse<types::ErrorResponse>::from_answer(std::move(answer));
    if (!decoded) {
      return std::unexpected(std::move(decoded.error()));
    }
    return std::unexpected(ApiError(ApiError::ErrorStatus{std::move(*decoded)}));
  }
  // Undocumented, other 2xx included: the body is left unread.
  return std::unexpected(ApiError(ApiError::UnexpectedResponse{std::move(answer)}));
}

/// The part of every send that follows the resolution of its inputs: URL,
/// headers, body, one execution, dispatch. Nothing is tried again.
template <class Answer, class SetBody>
Result<Answer> perform(const Client& client, const Operation& operation, std::string_view segment,
                       SetBody&& set_body) {
  // The base URL is used exactly as given: no slash added or removed; an
  // encoded ID follows the collection path as one segment.
  std::string url_text = client.base_url();
  url_text += operation.path;
  url_text += segment;

  RequestBuilder request(operation.method, url_text);
  request.header(std::string(kAcceptName), std::string(kAcceptValue));
  std::forward<SetBody>(set_body)(request);
  // The API version goes last, after the body's own headers.
  request.header(std::string(kApiVersionName), std::string(kApiVersion));

  std::expected<platform::http::Request, platform::http::Error> built = std::move(request).build();
  if (!built) {
    return std::unexpected(ApiError(ApiError::CommunicationError{std::move(built.error())}));
  }
  std::expected<platform::http::Response, platform::http::Error> answer =
      client.execute(std::move(*built), operation.name);
  if (!answer) {
    return std::unexpected(ApiError(ApiError::CommunicationError{std::move(answer.error())}));
  }
  return dispatch<Answer>(operation, std::move(*answer));
}

}  // namespace

Result<types::RuntimeConfigResponse> ConfigGet::send() && {
  return perform<types::RuntimeConfigResponse>(*client_, kConfigGet, "", no_body);
}

ConfigPut ConfigPut::body(types::UpdateRuntimeConfigRequest value) && {
  body_ = types::builder::UpdateRuntimeConfigRequest(std::move(value));
  return std::move(*this);
}

Result<types::RuntimeConfigResponse> ConfigPut::send() && {
  auto body = types::try_from(std::move(body_));
  if (!body) {
    return std::unexpected(invalid_request(std::move(body.error())));
  }
  return perform<types::RuntimeConfigResponse>(*client_, kConfigPut, "", json_body(*body));
}

IntentsGet::IntentsGet(const Client& client)
    : client_(&client), intent_id_(missing<IntentId>(kMissingIntentId)) {}

IntentsGet IntentsGet::intent_id(IntentId value) && {
  intent_id_ = std::move(value);
  return std::move(*this);
}

Result<types::BaseSignedMessage> IntentsGet::send() && {
  if (!intent_id_) {
    return std::unexpected(invalid_request(std::move(intent_id_.error())));
  }
  auto segment = path_segment("intent_id", intent_id_->value());
  if (!segment) {
    return std::unexpected(std::move(segment.error()));
  }
  return perform<types::BaseSignedMessage>(*client_, kIntentsGet, *segment, no_body);
}

IntentsSubmit IntentsSubmit::body(types::BaseSignedMessage value) && {
  body_ = types::builder::BaseSignedMessage(std::move(value));
  return std::move(*this);
}

Result<void> IntentsSubmit::send() && {
  auto body = types::try_from(std::move(body_));
  if (!body) {
    return std::unexpected(invalid_request(std::move(body.error())));
  }
  return perform<void>(*client_, kIntentsSubmit, "", json_body(*body));
}

ProposalsSubmit ProposalsSubmit::body(types::Proposal value) && {
  body_ = types::builder::Proposal(std::move(value));
  return std::move(*this);
}

Result<void> ProposalsSubmit::send() && {
  auto body = types::try_from(std::move(body_));
  if (!body) {
    return std::unexpected(invalid_request(std::move(body.error())));
  }
  return perform<void>(*client_, kProposalsSubmit, "", json_body(*body));
}

TemplatesDelete::TemplatesDelete(const Client& client)
    : client_(&client), template_id_(missing<TemplateId>(kMissingTemplateId)) {}

TemplatesDelete TemplatesDelete::template_id(TemplateId value) && {
  template_id_ = std::move(value);
  return std::move(*this);
}

Result<void> TemplatesDelete::send() && {
  if (!template_id_) {
    return std::unexpected(invalid_request(std::move(template_id_.error())));
  }
  auto segment = path_segment("template_id", template_id_->value());
  if (!segment) {
    return std::unexpected(std::move(segment.error()));
  }
  return perform<void>(*client_, kTemplatesDelete, *segment, no_body);
}

TemplatesSubmit::TemplatesSubmit(const Client& client)
    : client_(&client), body_(missing<std::string>(kMissingBody)) {}

TemplatesSubmit TemplatesSubmit::body(std::string&& bytes) && {
  body_ = std::move(bytes);
  return std::move(*this);
}

Result<types::CreateTemplateResponse> TemplatesSubmit::send() && {
  if (!body_) {
    return std::unexpected(invalid_request(std::move(body_.error())));
  }
  return perform<types::CreateTemplateResponse>(*client_, kTemplatesSubmit, "", text_body(*body_));
}

}  // namespace api::builder
