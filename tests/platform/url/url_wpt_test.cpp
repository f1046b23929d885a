// Conformance with the web-platform-tests URL data: urltestdata.json (the
// parser and serialiser) and toascii.json (domain to ASCII, seen through the
// host of an https URL).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/url/url.hpp"
#include "platform/url/wpt_json.hpp"

namespace platform::url {
namespace {

const std::string kDataDir = std::string(ZENDRAL_TEST_DATA_DIR) + "/wpt-url/";

std::string search_of(const Url& url) {
  const auto query = url.query();
  return query && !query->empty() ? "?" + std::string(*query) : "";
}

std::string hash_of(const Url& url) {
  const auto fragment = url.fragment();
  return fragment && !fragment->empty() ? "#" + std::string(*fragment) : "";
}

std::string port_of(const Url& url) {
  return url.port() ? std::to_string(*url.port()) : "";
}

std::string host_of(const Url& url) {
  std::string host(url.host());
  if (url.port()) {
    host += ":" + std::to_string(*url.port());
  }
  return host;
}

// Every difference between `url` and the expectation, or the empty string.
std::string differences(const std::optional<Url>& url, const wpt::Value& expected) {
  if (expected.has("failure")) {
    return url ? "expected failure, got " + url->href() : "";
  }
  if (!url) {
    return "failed, expected " + expected.at("href").text;
  }
  std::string diff;
  const auto check = [&](const char* field, const std::string& actual) {
    if (expected.has(field) && expected.at(field).text != actual) {
      diff += std::string(field) + ": \"" + actual + "\" expected \"" + expected.at(field).text +
              "\"; ";
    }
  };
  check("href", url->href());
  check("protocol", std::string(url->scheme()) + ":");
  check("username", std::string(url->username()));
  check("password", std::string(url->password()));
  check("host", host_of(*url));
  check("hostname", std::string(url->host()));
  check("port", port_of(*url));
  check("pathname", std::string(url->path()));
  check("search", search_of(*url));
  check("hash", hash_of(*url));
  return diff;
}

TEST(UrlWpt, UrlTestData) {
  const wpt::Value cases = wpt::read_file(kDataDir + "urltestdata.json");
  int checked = 0;
  for (const auto& test : cases.items) {
    if (!test.is_object()) {
      continue;  // a comment
    }
    const std::string& input = test.at("input").text;
    std::optional<Url> base;
    if (test.has("base") && !test.at("base").is_null()) {
      base = Url::parse(test.at("base").text);
      ASSERT_TRUE(base) << "base " << test.at("base").text;
    }
    const auto url = Url::parse(input, base ? &*base : nullptr);
    const std::string diff = differences(url, test);
    EXPECT_EQ(diff, "") << "input \"" << input << "\" base \""
                        << (base ? base->href() : std::string("null")) << "\"";
    if (url) {
      // The serialisation parses back to itself.
      const auto again = Url::parse(url->href());
      ASSERT_TRUE(again) << url->href();
      EXPECT_EQ(again->href(), url->href());
    }
    ++checked;
  }
  EXPECT_GT(checked, 800);
}

TEST(UrlWpt, ToAscii) {
  const wpt::Value cases = wpt::read_file(kDataDir + "toascii.json");
  int checked = 0;
  for (const auto& test : cases.items) {
    if (!test.is_object()) {
      continue;
    }
    const std::string& input = test.at("input").text;
    const auto url = Url::parse("https://" + input + "/x");
    const wpt::Value& output = test.at("output");
    std::string diff;
    if (output.is_null()) {
      if (url) {
        diff = "expected failure, got " + url->href();
      }
    } else if (!url) {
      diff = "failed, expected " + output.text;
    } else if (url->host() != output.text || url->path() != "/x" ||
               url->href() != "https://" + output.text + "/x") {
      diff = "got " + url->href() + " expected host " + output.text;
    }
    EXPECT_EQ(diff, "") << "input \"" << input << "\"";
    ++checked;
  }
  EXPECT_GT(checked, 80);
}

}  // namespace
}  // namespace platform::url
