// Conformance with the web-platform-tests URL data: urltestdata.json (the
// parser and serialiser) and toascii.json (domain to ASCII, seen through the
// host of an https URL).

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/url/url.hpp"
#include "platform/url/wpt_json.hpp"

namespace platform::url {
namespace {

const std::string kDataDir = std::string(ZENDRAL_TEST_DATA_DIR) + "/wpt-url/";

// Inputs where libidn2 refuses what UTS #46 (with the URL Standard's
// parameters) accepts, or maps differently. libidn2 enforces IDNA2008 on top
// of the UTS #46 mapping and checks hyphens in non-ASCII labels; its tables
// are also older than the data. Each entry must still diverge: a fix in the
// library shows up as a failure here and the entry is then removed.
const std::set<std::string, std::less<>> kLibidn2Divergences = {
    // Hyphens in the third and fourth place, or at the start, of a non-ASCII
    // label (CheckHyphens is off in the URL Standard).
    "a\xE2\x80\xA0--",
    "-\xE2\x80\xA0",
    // A 64-character non-ASCII label (VerifyDnsLength is off).
    "x01234567890123456789012345678901234567890123456789012345678901\xE2\x80\xA0",
    // Symbols and letters that UTS #46 allows but IDNA2008 disallows.
    "www.lookout\xE2\x80\xA7net",  // U+2027 HYPHENATION POINT
    "\xE2\x99\xA5.net",            // U+2665 BLACK HEART SUIT
    "\xD3\x80.com",                // U+04C0 CYRILLIC LETTER PALOCHKA
    "\xF0\xAF\xA1\xA8.com",        // U+2F868, a CJK compatibility ideograph
    "\xE2\x86\x83.com",            // U+2183 ROMAN NUMERAL REVERSED ONE HUNDRED
    // Code points that UTS #46 now ignores and libidn2 disallows.
    "look\xE1\xA0\x8Eout.net",  // U+180E MONGOLIAN VOWEL SEPARATOR
    "look\xE2\x81\xABout.net",  // U+206B ACTIVATE SYMMETRIC SWAPPING
    // U+1E9E LATIN CAPITAL LETTER SHARP S: libidn2 still maps it to "ss".
    "\xE1\xBA\x9E.com",
    "\xE1\xBA\x9E.foo.com",
};

// The same for urltestdata.json: U+2603 SNOWMAN, percent-encoded in the host,
// is a symbol that IDNA2008 disallows.
const std::set<std::string, std::less<>> kUrlTestDataLibidn2Divergences = {
    "ftp://%e2%98%83",
    "https://%e2%98%83",
};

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
  std::set<std::string, std::less<>> diverged;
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
    if (kUrlTestDataLibidn2Divergences.contains(input)) {
      EXPECT_NE(diff, "") << "no longer diverges: \"" << input << "\"";
      diverged.insert(input);
    } else {
      EXPECT_EQ(diff, "") << "input \"" << input << "\" base \""
                          << (base ? base->href() : std::string("null")) << "\"";
    }
    if (url) {
      // The serialisation parses back to itself.
      const auto again = Url::parse(url->href());
      ASSERT_TRUE(again) << url->href();
      EXPECT_EQ(again->href(), url->href());
    }
    ++checked;
  }
  EXPECT_EQ(diverged, kUrlTestDataLibidn2Divergences);
  EXPECT_GT(checked, 800);
}

TEST(UrlWpt, ToAscii) {
  const wpt::Value cases = wpt::read_file(kDataDir + "toascii.json");
  int checked = 0;
  std::set<std::string, std::less<>> diverged;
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
    if (kLibidn2Divergences.contains(input)) {
      EXPECT_NE(diff, "") << "no longer diverges: \"" << input << "\"";
      diverged.insert(input);
    } else {
      EXPECT_EQ(diff, "") << "input \"" << input << "\"";
    }
    ++checked;
  }
  EXPECT_EQ(diverged, kLibidn2Divergences);
  EXPECT_GT(checked, 80);
}

}  // namespace
}  // namespace platform::url
