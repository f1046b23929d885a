/*
 * Turns an ApiError into text, one way per kind of error held in the `kind_` variant. `display`
 * visits the variant and puts each kind's fixed leading text before that kind's detail. The
 * InvalidResponsePayload kind is instead built in pieces by `write_display`, and `display`
 * collects those pieces into a string. For every other kind, `write_display` hands the whole
 * `display` text to the sink at once. `display_alternate` adds the cause chain from `causes` after
 * the display text.
 */
#include "api/api_error.hpp"

#include <string_view>

#include "api/debug_form.hpp"
#include "api/status_display.hpp"
#include "api/types/debug_form.hpp"

namespace api {
namespace {

// The leading text of each kind's display text.
constexpr std::string_view kInvalidRequest = "Invalid Request: ";
constexpr std::string_view kCommunicationError = "Communication Error: ";
constexpr std::string_view kInvalidResponseUpgrade = "Invalid Response Upgrade: ";
constexpr std::string_view kErrorStatus = "Error Response: ";
constexpr std::string_view kInvalidResponseBodyBytes = "Invalid Response Body Bytes: ";
// The opening parenthesis is closed by the "): " that `write_display` sends after the body's debug
// form.
constexpr std::string_view kInvalidResponsePayload = "Invalid Response Payload (";
constexpr std::string_view kUnexpectedResponse = "Unexpected Response: ";
constexpr std::string_view kOther = "Error: ";

// Merges several lambdas into one visitor for `std::visit`: each kind calls the lambda whose
// parameter matches it, and in `causes` the generic `auto` lambda takes every kind not listed.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelt out for compilers without deduction for aggregates (clang before 17).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string concat(std::string_view head, std::string_view tail) {
  std::string out;
  // Reserving the summed size lets both appends fit without a second allocation.
  out.reserve(head.size() + tail.size());
  out += head;
  out += tail;
  return out;
}

std::string error_status_display(const ApiResponse<types::ErrorResponse>& response) {
  // The result reads "Error Response: status: S; headers: H; value: V", with each part in its own
  // debug or status form.
  std::string out(kErrorStatus);
  out += "status: ";
  out += status_display(response.status());
  out += "; headers: ";
  out += header_map_debug(response.headers());
  out += "; value: ";
  out += types::debug_form(response.value());
  return out;
}

}  // namespace

const ApiResponse<types::ErrorResponse>* ApiError::error_response() const {
  const auto* status = std::get_if<ErrorStatus>(&kind_);
  // Null unless the held kind is ErrorStatus.
  return status == nullptr ? nullptr : &status->response;
}

std::string ApiError::display() const {
  // This kind is handled before the visit, whose lambda for it returns an empty string.
  // `write_display` calls back into `display` only for other kinds, so the two never call each
  // other in a loop.
  if (std::holds_alternative<InvalidResponsePayload>(kind_)) {
    std::string out;
    write_display([&](std::string_view piece) { out += piece; });
    return out;
  }
  return std::visit(Overloaded{
                        [](const InvalidRequest& k) { return concat(kInvalidRequest, k.missing); },
                        [](const CommunicationError& k) {
                          return concat(kCommunicationError, k.error.display());
                        },
                        [](const InvalidResponseUpgrade& k) {
                          return concat(kInvalidResponseUpgrade, k.error.display());
                        },
                        [](const ErrorStatus& k) { return error_status_display(k.response); },
                        [](const InvalidResponseBodyBytes& k) {
                          return concat(kInvalidResponseBodyBytes, k.error.display());
                        },
                        // Formed in pieces by write_display, above.
                        [](const InvalidResponsePayload&) { return std::string(); },
                        [](const UnexpectedResponse& k) {
                          return concat(kUnexpectedResponse, response_debug(k.response));
                        },
                        [](const Other& k) { return concat(kOther, k.message); },
                    },
                    kind_);
}

void ApiError::write_display(const std::function<void(std::string_view)>& sink) const {
  const auto* payload = std::get_if<InvalidResponsePayload>(&kind_);
  if (payload == nullptr) {
    sink(display());
    return;
  }
  sink(kInvalidResponsePayload);
  write_byte_string_debug(payload->body, sink);
  sink("): ");
  sink(payload->error.message);
  // The position text follows the message directly, with no separator added here.
  sink(payload->error.position_text());
}

std::string ApiError::display_alternate() const {
  std::string out = display();
  // The held error's own text is already in the display text; only its
  // causes follow.
  const std::vector<std::string> chain = causes();
  // Take a chain {A, B, C}: the result is display + ": B: C". A kind whose chain is empty or has
  // one entry leaves the display text unchanged.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    out += ": ";
    out += chain[i];
  }
  return out;
}

std::vector<std::string> ApiError::causes() const {
  // Entry 0 is the HTTP error's own display, followed by its causes in order. `display_alternate`
  // relies on this order.
  const auto http_chain = [](const platform::http::Error& error) {
    std::vector<std::string> chain{error.display()};
    chain.insert(chain.end(), error.causes().begin(), error.causes().end());
    return chain;
  };
  return std::visit(Overloaded{
                        [&](const CommunicationError& k) { return http_chain(k.error); },
                        [&](const InvalidResponseUpgrade& k) { return http_chain(k.error); },
                        [&](const InvalidResponseBodyBytes& k) { return http_chain(k.error); },
                        [](const InvalidResponsePayload& k) {
                          // Only the reading error's text, and no further causes, so
                          // `display_alternate` adds nothing for this kind.
                          return std::vector<std::string>{k.error.display()};
                        },
                        [](const auto&) { return std::vector<std::string>{}; },
                    },
                    kind_);
}

}  // namespace api
