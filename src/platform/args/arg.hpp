#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

namespace platform::args {

/// How the word given to an argument is checked before it is stored.
enum class ValueKind {
  Text,  ///< any valid UTF-8, the empty text included
  Path,  ///< any bytes but the empty value
};

/// What an argument does when it occurs on the command line.
enum class ArgAction {
  Set,      ///< takes one value; may occur once
  Flag,     ///< takes no value; may occur once; only its presence counts
  Append,   ///< takes one value per occurrence, any number of times
  Help,     ///< shows help
  Version,  ///< shows the version
};

/// Turns an environment value into the text that help shows for it (to keep
/// secrets out of help screens, for instance).
using EnvDisplay = std::string (*)(std::string_view value);

/// One argument of a command: an option when it has a long or a short name,
/// a positional argument otherwise. By default it takes a text value.
class Arg {
 public:
  /// An argument stored and looked up under `id`.
  explicit Arg(std::string id);

  /// Makes it an option `--name`.
  Arg& long_name(std::string name);
  /// Makes it an option `-c`.
  Arg& short_name(char name);
  /// The placeholder shown for its value; the id is shown when there is none.
  Arg& value_name(std::string name);
  Arg& help(std::string text);
  /// The word must be given on the command line (or by the environment).
  Arg& required(bool on = true);
  /// Required unless the argument `id` is present.
  Arg& required_unless_present(std::string id);
  /// Shown in no help and no usage, still accepted.
  Arg& hide(bool on = true);
  /// Falls back to the environment variable `name`, whose value is read now,
  /// once; help shows the name and the value read.
  Arg& env(std::string name);
  /// How help shows the environment value (the value itself by default).
  Arg& env_display(EnvDisplay display);
  /// A value of kind `kind`, stored and read back as a `T` (constructed from
  /// the value's bytes as a std::string).
  template <class T>
  Arg& value_type(ValueKind kind) {
    kind_ = kind;
    type_ = std::type_index(typeid(T));
    return *this;
  }
  /// A text value, read back as std::string.
  Arg& text() { return value_type<std::string>(ValueKind::Text); }
  /// A path value, read back as std::filesystem::path (its bytes unchanged).
  Arg& path() { return value_type<std::filesystem::path>(ValueKind::Path); }
  /// No value: only presence counts; read back as bool.
  Arg& flag();
  Arg& action(ArgAction action);

  [[nodiscard]] const std::string& id() const { return id_; }
  [[nodiscard]] const std::string& long_name() const { return long_; }
  [[nodiscard]] char short_name() const { return short_; }
  [[nodiscard]] bool is_positional() const { return long_.empty() && short_ == '\0'; }
  [[nodiscard]] bool takes_value() const;
  /// The value name, or the id when none is set.
  [[nodiscard]] const std::string& shown_value_name() const;
  [[nodiscard]] const std::optional<std::string>& help() const { return help_; }
  [[nodiscard]] bool is_required() const { return required_; }
  [[nodiscard]] const std::optional<std::string>& required_unless() const {
    return required_unless_;
  }
  [[nodiscard]] bool is_hidden() const { return hidden_; }
  [[nodiscard]] const std::optional<std::string>& env_name() const { return env_name_; }
  [[nodiscard]] const std::optional<std::string>& env_value() const { return env_value_; }
  /// The environment value as help shows it (empty when unset).
  [[nodiscard]] std::string shown_env_value() const;
  [[nodiscard]] ValueKind kind() const { return kind_; }
  [[nodiscard]] std::type_index type() const { return type_; }
  [[nodiscard]] ArgAction action() const { return action_; }

 private:
  std::string id_;
  std::string long_;
  char short_ = '\0';
  std::string value_name_;
  std::optional<std::string> help_;
  bool required_ = false;
  std::optional<std::string> required_unless_;
  bool hidden_ = false;
  std::optional<std::string> env_name_;
  std::optional<std::string> env_value_;
  EnvDisplay env_display_ = nullptr;
  ValueKind kind_ = ValueKind::Text;
  std::type_index type_ = std::type_index(typeid(std::string));
  ArgAction action_ = ArgAction::Set;
};

}  // namespace platform::args
