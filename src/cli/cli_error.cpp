/*
 * Renders a CliError as text by visiting its kind. display gives only the top-level text, which
 * for a context is its message and not its cause. causes gives one entry for a context, the
 * ApiError's own list for an ApiError, and nothing for a system or UTF-8 error.
 */
#include "cli/cli_error.hpp"

#include <string_view>

namespace cli {

namespace {

constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// Merges several lambdas into one visitor, so std::visit calls the overload that matches the
// alternative held.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelt out for compilers without deduction for aggregates (clang before 17).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string InvalidUtf8::display() const {
  return std::string(kInvalidUtf8);
}

CliError CliError::context(std::string message, Cause cause) {
  return CliError(Context{std::move(message), std::move(cause)});
}

std::string CliError::display() const {
  return std::visit(Overloaded{
                        [](const api::ApiError& e) { return e.display(); },
                        [](const SystemError& e) { return e.display(); },
                        [](const InvalidUtf8& e) { return e.display(); },
                        [](const Context& c) { return c.message; },
                    },
                    kind_);
}

std::vector<std::string> CliError::causes() const {
  return std::visit(Overloaded{
                        [](const api::ApiError& e) { return e.causes(); },
                        [](const SystemError&) { return std::vector<std::string>{}; },
                        [](const InvalidUtf8&) { return std::vector<std::string>{}; },
                        [](const Context& c) {
                          // Lists only the single wrapped cause's display text; nothing beneath
                          // that cause is listed.
                          return std::vector<std::string>{
                              std::visit([](const auto& e) { return e.display(); }, c.cause)};
                        },
                    },
                    kind_);
}

}  // namespace cli
