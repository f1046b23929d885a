// Standard output and standard error that cannot be written: the operation
// has already succeeded or failed at the service, and the program ends
// abnormally instead of pretending that its answer or report was shown. One
// that is only slow to be read is waited for.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "binary_run.hpp"
#include "support/loopback_server.hpp"
#include "support/standin.hpp"

namespace {

using e2e::abnormal;
using e2e::failed;
using e2e::Invocation;
using e2e::Outcome;
using e2e::printed;
using e2e::run;
using test_support::LoopbackServer;
using test_support::OutputMode;
using test_support::Reply;
using test_support::Standin;
using namespace std::chrono_literals;

struct Case {
  std::string name;
  std::vector<std::string> operation;
  OutputMode out;
  OutputMode err;
  Outcome outcome;
};

TEST(OutputStreams, AFailedPrintEndsAbnormally) {
  auto standin = Standin::start();
  ASSERT_TRUE(standin) << standin.error();
  const std::vector<std::string> config_get = {"config", "get"};
  const std::vector<std::string> delete_missing = {"templates", "delete", "--template-id", "t"};
  const std::vector<Case> cases = {
      {"standard output closed", config_get, OutputMode::Closed, OutputMode::Captured,
       abnormal("failed printing to stdout: Bad file descriptor (os error 9)")},
      {"standard output's reader gone", config_get, OutputMode::ReaderGone, OutputMode::Captured,
       abnormal("failed printing to stdout: Broken pipe (os error 32)")},
      // Failures print nothing on standard output, so its state does not matter.
      {"a failure with standard output closed", delete_missing, OutputMode::Closed,
       OutputMode::Captured, failed("template t not found")},
      {"a failure with standard error closed",
       delete_missing,
       OutputMode::Captured,
       OutputMode::Closed,
       {"", "", 101}},
      {"a failure with standard error's reader gone",
       delete_missing,
       OutputMode::Captured,
       OutputMode::ReaderGone,
       {"", "", 101}},
      {"a success with standard error closed",
       config_get,
       OutputMode::Captured,
       OutputMode::Closed,
       {"{\n  \"evidence_extractor_url\": \"http://127.0.0.1:7070/extract\"\n}\n", "", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Invocation invocation{.args = c.operation};
    invocation.args.insert(invocation.args.begin(), standin->base_url());
    invocation.standard_output = c.out;
    invocation.standard_error = c.err;
    EXPECT_EQ(run(invocation), c.outcome);
  }
  // Every operation reached the service before its output failed.
  auto requests = standin->requests();
  ASSERT_TRUE(requests) << requests.error();
  EXPECT_EQ(requests->size(), cases.size());
}

// "0.1.2.3." and on, cut to `size` bytes: a piece lost, repeated or moved
// shows even where the length happens to come out right.
std::string counting(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) {
    text += std::to_string(i);
    text += '.';
  }
  text.resize(size);
  return text;
}

std::string_view tail(std::string_view text) {
  return text.substr(text.size() - std::min<std::size_t>(text.size(), 200));
}

struct SlowReaderCase {
  std::string name;
  Reply reply;
  Outcome outcome;
};

// A launcher may hand the program pipes in non-blocking mode and read them
// late: a write then meets a full pipe and fails with EAGAIN. That reader is
// slow, not gone, and gets every byte. Each output here is far more than a
// pipe holds, and nothing is read for a second, longer than the program takes
// to fill the pipe (an earlier read only makes the run easier).
TEST(OutputStreams, ALateReaderOfANonBlockingPipeGetsEverything) {
  constexpr std::size_t kSize = 2U << 20;
  const std::string url = "http://e/" + counting(kSize);
  const std::string message = counting(kSize);
  const std::vector<SlowReaderCase> cases = {
      {"a large answer on standard output",
       Reply::text(200, R"({"evidence_extractor_url":")" + url + "\"}"),
       printed("{\n  \"evidence_extractor_url\": \"" + url + "\"\n}\n")},
      {"a large failure report on standard error",
       Reply::text(500, R"({"message":")" + message + "\"}"), failed(message)},
  };
  for (const SlowReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server({c.reply});
    const Outcome outcome = run(Invocation{.args = {server.url(""), "config", "get"},
                                           .standard_output = OutputMode::CapturedNonBlocking,
                                           .standard_error = OutputMode::CapturedNonBlocking,
                                           .read_delay = 1s});
    EXPECT_EQ(outcome.status, c.outcome.status) << "stderr ends: " << tail(outcome.err);
    // Compared whole, without printing megabytes on a mismatch.
    EXPECT_TRUE(outcome.out == c.outcome.out) << outcome.out.size() << " bytes on stdout";
    EXPECT_TRUE(outcome.err == c.outcome.err) << outcome.err.size() << " bytes on stderr";
  }
}

}  // namespace
