#include "platform/args/arg.hpp"

#include <cstdlib>
#include <utility>

#include "platform/text/utf8.hpp"

namespace platform::args {

Arg::Arg(std::string id) : id_(std::move(id)) {}

Arg& Arg::long_name(std::string name) {
  long_ = std::move(name);
  return *this;
}

Arg& Arg::short_name(char name) {
  short_ = name;
  return *this;
}

Arg& Arg::value_name(std::string name) {
  value_name_ = std::move(name);
  return *this;
}

Arg& Arg::help(std::string text) {
  help_ = std::move(text);
  return *this;
}

Arg& Arg::required(bool on) {
  required_ = on;
  return *this;
}

Arg& Arg::required_unless_present(std::string id) {
  required_unless_ = std::move(id);
  return *this;
}

Arg& Arg::hide(bool on) {
  hidden_ = on;
  return *this;
}

Arg& Arg::env(std::string name) {
  const char* value = std::getenv(name.c_str());
  env_value_ = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  env_name_ = std::move(name);
  return *this;
}

Arg& Arg::env_display(EnvDisplay display) {
  env_display_ = display;
  return *this;
}

Arg& Arg::flag() {
  action_ = ArgAction::Flag;
  type_ = std::type_index(typeid(bool));
  return *this;
}

Arg& Arg::action(ArgAction action) {
  action_ = action;
  if (action == ArgAction::Flag) {
    type_ = std::type_index(typeid(bool));
  }
  return *this;
}

bool Arg::takes_value() const {
  return action_ == ArgAction::Set || action_ == ArgAction::Append;
}

const std::string& Arg::shown_value_name() const {
  return value_name_.empty() ? id_ : value_name_;
}

std::string Arg::shown_env_value() const {
  if (!env_value_) {
    return {};
  }
  return text::to_utf8_lossy(env_display_ != nullptr ? env_display_(*env_value_) : *env_value_);
}

}  // namespace platform::args
