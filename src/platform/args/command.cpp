#include "platform/args/command.hpp"

#include <utility>

namespace platform::args {

Command::Command(std::string name) : name_(std::move(name)) {}

Command& Command::name(std::string name) {
  name_ = std::move(name);
  return *this;
}

Command& Command::version(std::string version) {
  version_ = std::move(version);
  return *this;
}

Command& Command::about(std::optional<std::string> text) {
  about_ = std::move(text);
  return *this;
}

Command& Command::long_about(std::optional<std::string> text) {
  long_about_ = std::move(text);
  return *this;
}

Command& Command::subcommand_required(bool on) {
  subcommand_required_ = on;
  return *this;
}

Command& Command::disable_help_flag(bool on) {
  help_flag_disabled_ = on;
  return *this;
}

Command& Command::arg(Arg arg) {
  args_.push_back(std::move(arg));
  return *this;
}

Command& Command::subcommand(Command command) {
  subcommands_.push_back(std::move(command));
  return *this;
}

}  // namespace platform::args
