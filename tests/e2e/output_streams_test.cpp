// Standard output and standard error that cannot be written: the operation
// has already succeeded or failed at the service, and the program ends
// abnormally instead of pretending that its answer or report was shown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binary_run.hpp"
#include "support/standin.hpp"

namespace {

using e2e::abnormal;
using e2e::failed;
using e2e::Invocation;
using e2e::Outcome;
using e2e::run;
using test_support::OutputMode;
using test_support::Standin;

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

}  // namespace
