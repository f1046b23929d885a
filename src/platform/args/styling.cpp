/*
 * Decides for each stream whether output may be coloured, from its terminal state and from
 * environment variables read through a lookup function; detect binds that lookup to the process
 * environment.
 */
#include "platform/args/styling.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace platform::args {

bool colour_wanted(bool is_terminal, const EnvLookup& env) {
  if (!is_terminal) {
    return false;
  }
  const auto value = [&](const char* name) -> const char* { return env(name); };
  const char* no_colour = value("NO_COLOR");
  if (no_colour != nullptr && *no_colour != '\0') {
    return false;
  }
  const char* force = value("CLICOLOR_FORCE");
  if (force != nullptr && std::string_view(force) != "0") {
    return true;
  }
  // Read only after CLICOLOR_FORCE, so CLICOLOR set to "0" cannot override a forcing value.
  const char* clicolor = value("CLICOLOR");
  if (clicolor != nullptr && std::string_view(clicolor) == "0") {
    return false;
  }
  const char* term = value("TERM");
  const bool term_has_colour = term != nullptr && std::string_view(term) != "dumb";
  // With TERM unset or "dumb" and neither CLICOLOR nor CI set, a terminal still gets no colour.
  return term_has_colour || clicolor != nullptr || value("CI") != nullptr;
}

Styling Styling::detect() {
  const EnvLookup env = [](const char* name) { return std::getenv(name); };
  // isatty yields 1 only for a terminal; any other result counts as not a terminal.
  return Styling{colour_wanted(::isatty(STDOUT_FILENO) == 1, env),
                 colour_wanted(::isatty(STDERR_FILENO) == 1, env)};
}

}  // namespace platform::args
