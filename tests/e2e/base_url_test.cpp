// Where the base URL comes from (the command line, else "ZENDRAL_URL") and
// what becomes of its shapes: it is used verbatim as the prefix of every path.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "binary_run.hpp"
#include "support/loopback_server.hpp"
#include "support/standin.hpp"

namespace {

using e2e::failed;
using e2e::Invocation;
using e2e::Outcome;
using e2e::printed;
using e2e::run;
using test_support::Standin;

const std::string kConfigShown =
    "{\n  \"evidence_extractor_url\": \"http://127.0.0.1:7070/extract\"\n}\n";

struct Case {
  std::string name;
  std::optional<std::string> arg;  // the base URL argument; none: not given
  std::optional<std::string> zendral_url;
  std::vector<std::string> operation;
  Outcome outcome;
  std::optional<std::string> target;  // the request target the service saw; none: no request
};

TEST(BaseUrl, FromTheCommandLineOrTheEnvironmentUsedVerbatim) {
  auto standin = Standin::start();
  ASSERT_TRUE(standin) << standin.error();
  const std::string base = standin->base_url();
  const std::string port = std::to_string(standin->port());
  const std::string refused = "http://127.0.0.1:" + std::to_string(test_support::closed_port());
  const std::vector<std::string> config_get = {"config", "get"};
  const std::vector<std::string> intents_get = {"intents", "get", "--intent-id", "x"};
  const std::vector<Case> cases = {
      {"from ZENDRAL_URL", std::nullopt, base, config_get, printed(kConfigShown), "/config"},
      {"the command line wins over ZENDRAL_URL", base, refused, config_get, printed(kConfigShown),
       "/config"},
      {"ZENDRAL_URL unset and no argument",
       std::nullopt,
       std::nullopt,
       config_get,
       {"",
        "error: the following required arguments were not provided:\n  <zendral-url>\n\n"
        "Usage: brivet-zendral <zendral-url> <COMMAND>\n\nFor more information, try '--help'.\n",
        2},
       std::nullopt},
      {"ZENDRAL_URL empty", std::nullopt, "", config_get,
       failed("Communication Error: builder error"), std::nullopt},
      {"empty argument", "", base, config_get, failed("Communication Error: builder error"),
       std::nullopt},
      {"a trailing slash stays", base + "/", std::nullopt, intents_get,
       failed("no such path //intents/x"), "//intents/x"},
      {"a query swallows the path", base + "?x=1", std::nullopt, config_get,
       failed("Unexpected Response: Response { url: \"" + base +
              "/?x=1/config\", status: 404, headers: {\"content-type\": \"application/json\", "
              "\"content-length\": \"28\"} }"),
       "/?x=1/config"},
      {"user information is never shown", "http://user:secret@127.0.0.1:" + port + "?x=1",
       std::nullopt, config_get,
       failed("Unexpected Response: Response { url: \"" + base +
              "/?x=1/config\", status: 404, headers: {\"content-type\": \"application/json\", "
              "\"content-length\": \"28\"} }"),
       "/?x=1/config"},
      {"no scheme: an address and a port", "127.0.0.1:" + port, std::nullopt, config_get,
       failed("Communication Error: builder error"), std::nullopt},
      {"no scheme: a host name taken as the scheme", "localhost:" + port, std::nullopt, config_get,
       failed("Communication Error: builder error for url (localhost:" + port + "/config)"),
       std::nullopt},
      {"a scheme other than HTTP", "ftp://127.0.0.1:" + port, std::nullopt, config_get,
       failed("Communication Error: builder error for url (ftp://127.0.0.1:" + port + "/config)"),
       std::nullopt},
      // Host names go through domain to ASCII: fullwidth digits and an
      // ideographic full stop become the loopback address; a joiner out of
      // context makes no URL.
      {"an international host name converted",
       "http://\uFF11\uFF12\uFF17\u3002\uFF10.0.\uFF11:" + port, std::nullopt, config_get,
       printed(kConfigShown), "/config"},
      {"an international host name refused", "http://a\u200Cb:" + port, std::nullopt, config_get,
       failed("Communication Error: builder error"), std::nullopt},
      {"nothing listening", refused, std::nullopt, config_get,
       failed("Communication Error: error sending request for url (" + refused + "/config)"),
       std::nullopt},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Invocation invocation{.args = c.operation, .zendral_url = c.zendral_url};
    if (c.arg) {
      invocation.args.insert(invocation.args.begin(), *c.arg);
    }
    EXPECT_EQ(run(invocation), c.outcome);
    const auto sent = standin->next_request(seen);
    if (c.target) {
      ASSERT_TRUE(sent);
      EXPECT_EQ(sent->target, *c.target);
    } else {
      EXPECT_FALSE(sent) << "a request was sent";
    }
  }
}

TEST(BaseUrl, WithAPathPrefixesEveryOperation) {
  auto standin = Standin::start({.prefix = "/api/v1"});
  ASSERT_TRUE(standin) << standin.error();
  EXPECT_EQ(run({standin->base_url(), "config", "get"}), printed(kConfigShown));
  EXPECT_EQ(run({standin->base_url(), "templates", "delete", "--template-id", "a/b"}),
            failed("template a/b not found"));
  auto requests = standin->requests();
  ASSERT_TRUE(requests) << requests.error();
  ASSERT_EQ(requests->size(), 2u);
  EXPECT_EQ((*requests)[0].target, "/api/v1/config");
  EXPECT_EQ((*requests)[1].target, "/api/v1/templates/a%2Fb");
}

}  // namespace
