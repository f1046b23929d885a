#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace platform::args {

namespace detail {
class Parser;
}

struct SubcommandMatches;

/// Why a parsed value could not be handed out.
enum class LookupError {
  UndefinedArgument,  ///< the command defines no argument with that id
  WrongType,          ///< the argument is stored as another type
};

/// The text of a lookup error, naming the argument id.
[[nodiscard]] std::string describe(LookupError error, std::string_view id);

/// The parsed arguments of one command, and the chosen subcommand's.
class Matches {
 public:
  Matches();
  ~Matches();
  Matches(Matches&&) noexcept;
  Matches& operator=(Matches&&) noexcept;
  Matches(const Matches&) = delete;
  Matches& operator=(const Matches&) = delete;

  /// Whether the argument `id` was given (on the command line or by the
  /// environment).
  [[nodiscard]] bool contains(std::string_view id) const;

  /// The value of the argument `id` as a `T`, the type it was defined with:
  /// none when it was not given; for a flag (`T` = bool) true when given.
  template <class T>
  [[nodiscard]] std::expected<std::optional<T>, LookupError> get(std::string_view id) const {
    const Slot* slot = find(id);
    if (slot == nullptr) {
      return std::unexpected(LookupError::UndefinedArgument);
    }
    if (slot->type != std::type_index(typeid(T))) {
      return std::unexpected(LookupError::WrongType);
    }
    std::optional<T> value;
    if (slot->present) {
      if constexpr (std::is_same_v<T, bool>) {
        value.emplace(true);
      } else {
        value.emplace(slot->values.front());
      }
    }
    return value;
  }

  /// The chosen subcommand, or null when none was given.
  [[nodiscard]] const SubcommandMatches* subcommand() const { return subcommand_.get(); }

 private:
  friend class detail::Parser;

  struct Slot {
    std::string id;
    std::type_index type;
    std::vector<std::string> values;
    bool present = false;
  };

  [[nodiscard]] const Slot* find(std::string_view id) const;

  std::vector<Slot> slots_;
  // Slots in the order they were first given, to show them in usage lines.
  std::vector<std::size_t> given_order_;
  std::unique_ptr<SubcommandMatches> subcommand_;
};

/// A chosen subcommand: its name and its parsed arguments.
struct SubcommandMatches {
  std::string name;
  Matches matches;
};

}  // namespace platform::args
