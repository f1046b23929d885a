// A program of another project that runs the client's front end: the cli
// layer linked as a library, with everything it needs below it.
#include <string>
#include <vector>

#include "cli/main_body.hpp"
#include "cli/program_version.hpp"

int main() {
  // The generated version header reaches this project too.
  static_assert(!cli::kProgramVersion.empty());
  const std::vector<std::string> words{"zendral_consumer", "--version"};
  return cli::main_body(words);
}
