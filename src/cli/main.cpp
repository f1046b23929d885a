#include <csignal>
#include <string>
#include <vector>

#include "cli/file_io.hpp"
#include "cli/main_body.hpp"

int main(int argc, char** argv) {
  // A closed pipe must surface as a failed write, never as a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  cli::hold_closed_standard_descriptors();
  const std::vector<std::string> words(argv, argv + argc);
  return cli::main_body(words);
}
