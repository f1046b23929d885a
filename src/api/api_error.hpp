#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "api/api_response.hpp"
#include "api/types/records.hpp"
#include "platform/http/client.hpp"
#include "platform/http/error.hpp"
#include "platform/json/error.hpp"

namespace api {

/// The failure of one operation: exactly one of eight kinds.
class ApiError {
 public:
  /// An input of the request builder that was never supplied.
  struct InvalidRequest {
    std::string missing;  // the input's missing-value text
  };
  /// The request could not be built, or executing it failed before the
  /// final answer's status and headers were in.
  struct CommunicationError {
    platform::http::Error error;
  };
  /// A connection upgrade failed. No operation asks for an upgrade, so
  /// nothing in this program makes this kind; it is kept, with its display
  /// text, so that the client's failures keep one complete set for callers
  /// that match on them and for an operation that may one day upgrade.
  struct InvalidResponseUpgrade {
    platform::http::Error error;
  };
  /// A documented error status whose body decoded.
  struct ErrorStatus {
    ApiResponse<types::ErrorResponse> response;
  };
  /// The body of an answer to be decoded could not be read whole.
  struct InvalidResponseBodyBytes {
    platform::http::Error error;
  };
  /// The body as read, and why it is not the expected JSON.
  struct InvalidResponsePayload {
    std::string body;
    platform::json::Error error;
  };
  /// A status the operation does not document; the body is left unread.
  struct UnexpectedResponse {
    platform::http::Response response;
  };
  /// Any other failure. Nothing in this program makes one; like
  /// InvalidResponseUpgrade it keeps the set of failures complete.
  struct Other {
    std::string message;
  };

  using Kind =
      std::variant<InvalidRequest, CommunicationError, InvalidResponseUpgrade, ErrorStatus,
                   InvalidResponseBodyBytes, InvalidResponsePayload, UnexpectedResponse, Other>;

  template <class K>
  requires std::is_constructible_v<Kind, K&&>
  explicit ApiError(K&& kind) : kind_(std::forward<K>(kind)) {}

  /// The held kind K, or null when another kind is held: how a caller tells
  /// the kinds apart (the program itself needs only error_response()).
  template <class K>
  [[nodiscard]] const K* get_if() const {
    return std::get_if<K>(&kind_);
  }

  /// The decoded error answer of ErrorStatus; null for every other kind.
  [[nodiscard]] const ApiResponse<types::ErrorResponse>* error_response() const;

  /// The kind's own text, without a line end.
  [[nodiscard]] std::string display() const;
  /// The same text handed to `sink` in pieces as it is formed: a report
  /// that holds a huge answer body needs no second copy of it.
  void write_display(const std::function<void(std::string_view)>& sink) const;
  /// The display text, then ": " and the text of each cause of the held
  /// error in turn: the error's whole account, for a caller that logs it.
  /// The program's own report shows display() alone.
  [[nodiscard]] std::string display_alternate() const;
  /// The display texts of the cause chain, outermost first: the held HTTP
  /// client's or JSON reader's error and its own causes; empty for the kinds
  /// without a cause.
  [[nodiscard]] std::vector<std::string> causes() const;

 private:
  Kind kind_;
};

// The front end's error value holds one and is returned by value through
// every layer above the client: moving it must not throw.
static_assert(std::is_nothrow_move_constructible_v<ApiError>);

}  // namespace api
