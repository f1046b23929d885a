/*
 * Checks colour_wanted, which decides from a terminal flag and an environment lookup whether
 * output is coloured. Each case supplies only its own variables, and a name absent from its map
 * reads as null. The cases show a set order: a pipe or file is never coloured, a non-empty
 * NO_COLOR then wins, CLICOLOR_FORCE not "0" overrides a dumb or missing TERM and CLICOLOR=0, and
 * CLICOLOR=0 alone turns colour off.
 */
#include "platform/args/styling.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace platform::args {
namespace {

struct Case {
  bool terminal;
  std::map<std::string, std::string> env;
  bool colour;
};

TEST(Styling, ColourFollowsTerminalAndEnvironment) {
  const std::vector<Case> cases = {
      // Never into a pipe or a file, whatever the environment asks.
      {false, {{"TERM", "xterm"}}, false},
      {false, {{"CLICOLOR_FORCE", "1"}}, false},
      {false, {{"CI", "1"}, {"CLICOLOR", "1"}}, false},
      // On a terminal.
      {true, {{"TERM", "xterm-256color"}}, true},
      {true, {}, false},
      {true, {{"TERM", "dumb"}}, false},
      {true, {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, false},
      {true, {{"TERM", "xterm"}, {"NO_COLOR", ""}}, true},
      {true, {{"TERM", "xterm"}, {"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, false},
      {true, {{"TERM", "dumb"}, {"CLICOLOR_FORCE", "1"}}, true},
      {true, {{"TERM", "dumb"}, {"CLICOLOR_FORCE", "0"}}, false},
      {true, {{"TERM", "xterm"}, {"CLICOLOR", "0"}}, false},
      {true, {{"TERM", "xterm"}, {"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "1"}}, true},
      {true, {{"CLICOLOR", "1"}}, true},
      {true, {{"CI", ""}}, true},
  };
  for (const Case& c : cases) {
    // The returned pointer points into c.env, which outlives each call to colour_wanted made in
    // this iteration.
    const EnvLookup env = [&](const char* name) -> const char* {
      const auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    };
    // Describes the case in the failure message, since the table rows have no names.
    std::string shown = c.terminal ? "terminal" : "pipe";
    for (const auto& [name, value] : c.env) {
      shown += " " + name + "=" + value;
    }
    EXPECT_EQ(colour_wanted(c.terminal, env), c.colour) << shown;
  }
}

}  // namespace
}  // namespace platform::args
