// Runs the built program as a user runs it, for the end-to-end tests: given
// arguments, environment and standard input, it reports both output streams
// and the exit status as one value, so that a test compares all three at once.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "support/run_process.hpp"

namespace e2e {

/// What one run of the program showed the user.
struct Outcome {
  std::string out;
  std::string err;
  int status = 0;

  friend bool operator==(const Outcome&, const Outcome&) = default;
  friend void PrintTo(const Outcome& outcome, std::ostream* os) {
    *os << "{status " << outcome.status << ", stdout " << testing::PrintToString(outcome.out)
        << ", stderr " << testing::PrintToString(outcome.err) << "}";
  }
};

/// Success: the answer on standard output, nothing on standard error.
inline Outcome printed(std::string out) {
  return {std::move(out), "", 0};
}
/// A reported failure: "error: " and the text on standard error, status 1.
inline Outcome failed(std::string_view text) {
  return {"", "error: " + std::string(text) + "\n", 1};
}
/// An abnormal end: the diagnostic carrying `text`, status 101.
inline Outcome abnormal(std::string_view text) {
  return {"", "brivet-zendral: abnormal end: " + std::string(text) + "\n", 101};
}

/// One command line and its surroundings.
struct Invocation {
  /// The words after the program's path.
  std::vector<std::string> args;
  /// The value of "ZENDRAL_URL"; none: unset. Nothing else is in the environment.
  std::optional<std::string> zendral_url = std::nullopt;
  /// Further "NAME=value" entries of the environment.
  std::vector<std::string> environment = {};
  /// The bytes on standard input; none: standard input is closed.
  std::optional<std::string> standard_input = std::string();
  std::optional<std::string> working_directory = std::nullopt;
  test_support::OutputMode standard_output = test_support::OutputMode::Captured;
  test_support::OutputMode standard_error = test_support::OutputMode::Captured;
  /// Nothing of either output is read before this long has passed.
  std::chrono::milliseconds read_delay{0};
};

inline Outcome run(const Invocation& invocation) {
  test_support::ProcessInput input;
  input.argv.push_back(ZENDRAL_BINARY);
  input.argv.insert(input.argv.end(), invocation.args.begin(), invocation.args.end());
  if (invocation.zendral_url) {
    input.environment.push_back("ZENDRAL_URL=" + *invocation.zendral_url);
  }
  input.environment.insert(input.environment.end(), invocation.environment.begin(),
                           invocation.environment.end());
  input.standard_input = invocation.standard_input;
  input.working_directory = invocation.working_directory;
  input.standard_output = invocation.standard_output;
  input.standard_error = invocation.standard_error;
  input.read_delay = invocation.read_delay;
  auto result = test_support::run_process(input);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  return {std::move(result.standard_output), std::move(result.standard_error), result.exit_status};
}

/// The words as arguments, with nothing else around them.
inline Outcome run(std::vector<std::string> args) {
  return run(Invocation{.args = std::move(args)});
}

/// A fresh directory under the system's temporary directory, removed with
/// everything in it on destruction.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zendral-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
    EXPECT_FALSE(path_.empty()) << "cannot make a temporary directory";
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  [[nodiscard]] const std::string& path() const { return path_; }

  /// Writes `bytes` to the file `name` inside the directory; returns its path.
  std::string write(std::string_view name, std::string_view bytes) const {
    const std::string file = path_ + "/" + std::string(name);
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(stream.good()) << "cannot write " << file;
    return file;
  }

  /// Makes the directory `name` inside the directory; returns its path.
  std::string make_directory(std::string_view name) const {
    const std::string dir = path_ + "/" + std::string(name);
    std::filesystem::create_directory(dir);
    return dir;
  }

 private:
  std::string path_;
};

}  // namespace e2e
