// The template source of templates submit, from a file or from standard
// input: sent byte for byte as it was read, or refused before anything is sent.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "binary_run.hpp"
#include "support/standin.hpp"

namespace {

using e2e::failed;
using e2e::Invocation;
using e2e::Outcome;
using e2e::printed;
using e2e::run;
using e2e::TempDir;
using test_support::Standin;

const std::string kCreated = R"({"status": 200, "json": {"template_id": "t-9"}})";
const std::string kCreatedShown = "{\n  \"template_id\": \"t-9\"\n}\n";

struct Case {
  std::string name;
  std::string file;                        // the argument after "submit"
  std::optional<std::string> stdin_bytes;  // none: standard input closed
  Outcome outcome;
  std::optional<std::string> sent;  // the body of the one request; none: nothing sent
};

TEST(TemplateSource, SentByteForByteOrRefusedBeforeSending) {
  auto standin = Standin::start();
  ASSERT_TRUE(standin) << standin.error();
  TempDir dir;
  const std::string bom_crlf = "\xEF\xBB\xBFtemplate t {\r\n  input a: u64\r\n}";
  std::string large;
  for (int i = 0; large.size() < 3'000'000; ++i) {
    large += "require x" + std::to_string(i) + " == \xC3\xA9\n";
  }
  dir.write("bom-crlf.template", bom_crlf);
  dir.write("-", "dash file");
  dir.write("overlong.template", "abc\xC0\x80");
  dir.write("truncated.template", "abc\xE2\x82");
  dir.make_directory("dir");
  const std::vector<Case> cases = {
      {"file with byte-order mark and CR LF", "bom-crlf.template", "", printed(kCreatedShown),
       bom_crlf},
      {"standard input with byte-order mark and CR LF", "-", bom_crlf, printed(kCreatedShown),
       bom_crlf},
      {"large standard input", "-", large, printed(kCreatedShown), large},
      {"a file called - by a longer path", "./-", "not this", printed(kCreatedShown), "dash file"},
      {"standard input not UTF-8", "-", "ok so far \xFF",
       failed("stream did not contain valid UTF-8"), std::nullopt},
      {"file with an overlong form", "overlong.template", "",
       failed("stream did not contain valid UTF-8"), std::nullopt},
      {"file ending inside a character", "truncated.template", "",
       failed("stream did not contain valid UTF-8"), std::nullopt},
      {"missing file", "missing.template", "", failed("No such file or directory (os error 2)"),
       std::nullopt},
      {"a directory", "dir", "", failed("Is a directory (os error 21)"), std::nullopt},
      {"standard input closed", "-", std::nullopt, failed("Bad file descriptor (os error 9)"),
       std::nullopt},
  };
  std::size_t sent_so_far = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(standin->queue(kCreated));
    EXPECT_EQ(run(Invocation{
                  .args = {standin->base_url(), "templates", "submit", c.file},
                  .standard_input = c.stdin_bytes,
                  .working_directory = dir.path(),
              }),
              c.outcome);
    const auto sent = standin->next_request(sent_so_far);
    if (c.sent) {
      ASSERT_TRUE(sent);
      EXPECT_EQ(sent->header_values("Content-Type"), std::vector<std::string>{"text/plain"});
      EXPECT_TRUE(sent->body == *c.sent) << "the body sent differs";
    } else {
      EXPECT_FALSE(sent) << "a request was sent";
    }
    ASSERT_TRUE(standin->clear_queue());
  }
}

TEST(TemplateSource, EmptyStandardInputIsSentAsAnEmptyBody) {
  auto standin = Standin::start();
  ASSERT_TRUE(standin) << standin.error();
  // The stand-in's own answer to an empty source.
  EXPECT_EQ(run(Invocation{.args = {standin->base_url(), "templates", "submit", "-"},
                           .standard_input = ""}),
            failed("template source is empty"));
  auto requests = standin->requests();
  ASSERT_TRUE(requests) << requests.error();
  ASSERT_EQ(requests->size(), 1u);
  EXPECT_EQ(requests->front().body, "");
  EXPECT_EQ(requests->front().header_values("Content-Length"), std::vector<std::string>{"0"});
}

}  // namespace
