#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include "cli/abnormal_end.hpp"
#include "cli/file_io.hpp"
#include "cli/main_body.hpp"

int main(int argc, char** argv) {
  // Exhausted memory throws, as may the standard library at its own limits;
  // an exception that nothing catches ends the run with status 101 like any
  // broken invariant, not with SIGABRT.
  std::set_terminate(cli::end_on_uncaught_exception);
  // A closed pipe must surface as a failed write, never as a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  cli::hold_closed_standard_descriptors();
  const std::vector<std::string> words(argv, argv + argc);
  return cli::main_body(words);
}
