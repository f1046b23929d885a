#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "api/api_error.hpp"
#include "cli/system_error.hpp"
#include "platform/json/error.hpp"

namespace cli {

/// Content that was to be read as text but is not valid UTF-8.
struct InvalidUtf8 {
  /// "stream did not contain valid UTF-8".
  [[nodiscard]] std::string display() const;
  friend bool operator==(const InvalidUtf8&, const InvalidUtf8&) = default;
};

/// The front end's error value: the failure of one operation as the main body
/// reports it. It holds an `ApiError` itself, a system or UTF-8 error of its
/// own, or a context message ("failed to read " or "failed to parse " and a
/// path) with the error that caused it. Only its top-level text is ever shown; causes are kept for
/// whoever asks.
class CliError {
 public:
  /// What a context message can wrap.
  using Cause = std::variant<SystemError, InvalidUtf8, platform::json::Error>;

  /// A message that says what was being done, and why it failed.
  struct Context {
    std::string message;
    Cause cause;
  };

  using Kind = std::variant<api::ApiError, SystemError, InvalidUtf8, Context>;

  explicit CliError(api::ApiError error) noexcept : kind_(std::move(error)) {}
  explicit CliError(SystemError error) noexcept : kind_(error) {}
  explicit CliError(InvalidUtf8 error) noexcept : kind_(error) {}
  /// `message` as the top-level text, wrapping `cause`.
  [[nodiscard]] static CliError context(std::string message, Cause cause);

  /// The `ApiError` when one is held as the error itself (never through a
  /// context message); null otherwise. Its kind tells the rest.
  [[nodiscard]] const api::ApiError* api_error() const {
    return std::get_if<api::ApiError>(&kind_);
  }

  /// The error's own top-level text, without any cause.
  [[nodiscard]] std::string display() const;

  /// The display texts of the causes, outermost first; empty when there are none.
  [[nodiscard]] std::vector<std::string> causes() const;

 private:
  explicit CliError(Context context) noexcept : kind_(std::move(context)) {}

  Kind kind_;
};

}  // namespace cli
