#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "cli/abnormal_end.hpp"
#include "cli/command_tree.hpp"
#include "platform/args/parser.hpp"

int main(int argc, char** argv) {
  // A closed pipe must surface as a failed write, never as a silent death.
  std::signal(SIGPIPE, SIG_IGN);

  const cli::CommandTree tree = cli::build_command_tree();
  const std::vector<std::string> words(argv, argv + argc);
  auto parsed = platform::args::parse(tree.root, words, platform::args::Styling::detect());
  if (!parsed) {
    const platform::args::Outcome& outcome = parsed.error();
    const bool to_stdout = outcome.stream == platform::args::Stream::StandardOutput;
    cli::write_or_abort(to_stdout ? STDOUT_FILENO : STDERR_FILENO, outcome.text);
    return outcome.status;
  }
  return 0;
}
