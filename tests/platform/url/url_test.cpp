#include "platform/url/url.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::url {
namespace {

std::string hex_escape(unsigned byte) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  return {'%', kHex[byte >> 4], kHex[byte & 0xF]};
}

TEST(PercentEncode, PathSegmentSetIsExactlyTheStatedBytes) {
  // Control bytes, DELETE and everything above it, and these characters.
  constexpr std::string_view kEncodedAscii = " \"#%/<>?`{}";
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::string input(1, static_cast<char>(byte));
    const bool in_set = byte < 0x20 || byte >= 0x7F ||
                        kEncodedAscii.find(static_cast<char>(byte)) != std::string_view::npos;
    EXPECT_EQ(percent_encode(input, EncodeSet::PathSegment), in_set ? hex_escape(byte) : input)
        << "byte " << byte;
  }
}

TEST(PercentEncode, PathSegmentKeepsAParameterOneSegment) {
  struct Case {
    std::string_view input, expected;
  };
  constexpr Case kCases[] = {
      {"a/b c", "a%2Fb%20c"},
      {"x?y#z", "x%3Fy%23z"},
      {"%41", "%2541"},  // an encoded text is encoded again
      {"\xC3\xA9", "%C3%A9"},
      {"a+b:c", "a+b:c"},
      {"!$&'()*+,-.:;=[\\]^_|~@", "!$&'()*+,-.:;=[\\]^_|~@"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(percent_encode(c.input, EncodeSet::PathSegment), c.expected) << c.input;
  }
}

TEST(PercentEncode, EachSetDiffersWhereTheStandardSays) {
  // The characters that tell the sets apart, each with the sets that encode it.
  struct Case {
    EncodeSet set;
    std::string_view input, expected;
  };
  constexpr std::string_view kProbe = " \"#'<>?^`{}/:;=@[]|$%&+,!()~*\x7F";
  constexpr Case kCases[] = {
      {EncodeSet::C0Control, kProbe, " \"#'<>?^`{}/:;=@[]|$%&+,!()~*%7F"},
      {EncodeSet::Fragment, kProbe, "%20%22#'%3C%3E?^%60{}/:;=@[]|$%&+,!()~*%7F"},
      {EncodeSet::Query, kProbe, "%20%22%23'%3C%3E?^`{}/:;=@[]|$%&+,!()~*%7F"},
      {EncodeSet::SpecialQuery, kProbe, "%20%22%23%27%3C%3E?^`{}/:;=@[]|$%&+,!()~*%7F"},
      {EncodeSet::Path, kProbe, "%20%22%23'%3C%3E%3F%5E%60%7B%7D/:;=@[]|$%&+,!()~*%7F"},
      {EncodeSet::Userinfo, kProbe,
       "%20%22%23'%3C%3E%3F%5E%60%7B%7D%2F%3A%3B%3D%40%5B%5D%7C$%&+,!()~*%7F"},
      {EncodeSet::Component, kProbe,
       "%20%22%23'%3C%3E%3F%5E%60%7B%7D%2F%3A%3B%3D%40%5B%5D%7C%24%25%26%2B%2C!()~*%7F"},
      {EncodeSet::FormUrlencoded, kProbe,
       "%20%22%23%27%3C%3E%3F%5E%60%7B%7D%2F%3A%3B%3D%40%5B%5D%7C%24%25%26%2B%2C%21%28%29%7E*%7F"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(percent_encode(c.input, c.set), c.expected) << static_cast<int>(c.set);
  }
}

TEST(PercentDecode, DecodesOnlyWholeEscapes) {
  EXPECT_EQ(percent_decode("%41%c3%A9"), "A\xC3\xA9");
  EXPECT_EQ(percent_decode("%zz%4%"), "%zz%4%");
  EXPECT_EQ(percent_decode("100%25"), "100%");
  EXPECT_EQ(percent_decode(std::string_view("%00", 3)), std::string(1, '\0'));
}

TEST(Url, AccessorsOfAFullUrl) {
  const auto url = Url::parse("HTTPS://us%65r:p@ss@[0:0::1]:8443/a/./b/../c?q=1 2#frag ment");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://us%65r:p%40ss@[::1]:8443/a/c?q=1%202#frag%20ment");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "us%65r");
  EXPECT_EQ(url->password(), "p%40ss");
  EXPECT_TRUE(url->has_host());
  EXPECT_EQ(url->host(), "[::1]");
  EXPECT_EQ(url->port(), std::optional<std::uint16_t>(8443));
  EXPECT_EQ(url->path(), "/a/c");
  EXPECT_EQ(url->query(), std::optional<std::string_view>("q=1%202"));
  EXPECT_EQ(url->fragment(), std::optional<std::string_view>("frag%20ment"));
}

TEST(Url, AbsentAndEmptyPartsAreTold) {
  const auto plain = Url::parse("http://example.com");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->href(), "http://example.com/");
  EXPECT_EQ(plain->username(), "");
  EXPECT_EQ(plain->password(), "");
  EXPECT_EQ(plain->port(), std::nullopt);
  EXPECT_EQ(plain->query(), std::nullopt);
  EXPECT_EQ(plain->fragment(), std::nullopt);

  const auto empty = Url::parse("http://example.com/?#");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->query(), std::optional<std::string_view>(""));
  EXPECT_EQ(empty->fragment(), std::optional<std::string_view>(""));

  const auto opaque = Url::parse("mailto:someone@example.com");
  ASSERT_TRUE(opaque);
  EXPECT_FALSE(opaque->has_host());
  EXPECT_EQ(opaque->host(), "");
  EXPECT_EQ(opaque->username(), "");
  EXPECT_EQ(opaque->path(), "someone@example.com");

  const auto user_only = Url::parse("http://user@h:81/");
  ASSERT_TRUE(user_only);
  EXPECT_EQ(user_only->username(), "user");
  EXPECT_EQ(user_only->password(), "");
  EXPECT_EQ(user_only->host(), "h");
}

TEST(Url, RefusesWhatIsNotAUrl) {
  constexpr std::string_view kInputs[] = {
      "",
      "example.com/config",
      "127.0.0.1:8080/config",
      "http://",
      "http://user@/x",
      "http://[::1/x",
      "http://[1:2:3:4:5:6:7:8:9]/",
      "http://example.com:65536/",
      "http://example.com:8o/",
      "http://exa mple.com/",
      "http://1.2.3.256/",
      "http://0x100000000/",
      "https://xn--a.\xC3\x9F/",
  };
  for (const auto input : kInputs) {
    EXPECT_EQ(Url::parse(input), std::nullopt) << input;
  }
}

TEST(Url, HostsAreNormalised) {
  struct Case {
    std::string_view input, href;
  };
  constexpr Case kCases[] = {
      {"http://EXAMPLE.com:80/", "http://example.com/"},
      {"https://example.com:443", "https://example.com/"},
      {"http://example.com:0080/", "http://example.com/"},
      {"http://example.com:443/", "http://example.com:443/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://017700000001/", "http://127.0.0.1/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://[1:0:0:0:0:0:0:1]/", "http://[1::1]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http://fa\xC3\x9F.example/", "http://xn--fa-hia.example/"},
      {"http://EX%41MPLE.com/", "http://example.com/"},
      {"foo://EXAMPLE.com/", "foo://EXAMPLE.com/"},
      {"host.example:8080/config", "host.example:8080/config"},
  };
  for (const auto& c : kCases) {
    const auto url = Url::parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

TEST(Url, ResolvesRedirectTargetsAgainstTheRequestUrl) {
  const auto base = Url::parse("https://api.example:8443/v1/intents/x?y=1#z");
  ASSERT_TRUE(base);
  struct Case {
    std::string_view location, href;
  };
  constexpr Case kCases[] = {
      {"/other", "https://api.example:8443/other"},
      {"other", "https://api.example:8443/v1/intents/other"},
      {"../up", "https://api.example:8443/v1/up"},
      {"%2e./up", "https://api.example:8443/v1/up"},  // "%2e." alone is ".."
      {"a/%2E.", "https://api.example:8443/v1/intents/"},
      {"?q=2", "https://api.example:8443/v1/intents/x?q=2"},
      {"#f", "https://api.example:8443/v1/intents/x?y=1#f"},
      {"//elsewhere.example/p", "https://elsewhere.example/p"},
      {"http://plain.example/", "http://plain.example/"},
      {"https:relative", "https://api.example:8443/v1/intents/relative"},
      {"", "https://api.example:8443/v1/intents/x?y=1"},
  };
  for (const auto& c : kCases) {
    const auto url = Url::parse(c.location, &*base);
    ASSERT_TRUE(url) << c.location;
    EXPECT_EQ(url->href(), c.href) << c.location;
  }
}

TEST(Url, IllFormedUtf8IsReadAsReplacementCharacters) {
  const auto url = Url::parse("http://h/a\xFF\xC3?\xE2\x82#\xED\xA0\x80");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "http://h/a%EF%BF%BD%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(Url::parse("http://h\xFF/"), std::nullopt);
}

TEST(Url, WithoutCredentials) {
  struct Case {
    std::string_view input, href;
  };
  constexpr Case kCases[] = {
      {"https://user:secret@host.example:8443/p?q#f", "https://host.example:8443/p?q#f"},
      {"http://user@host/", "http://host/"},
      {"http://:secret@host/", "http://host/"},
      {"http://host/", "http://host/"},
      {"http://a%40b:c%3Ad@[::1]/", "http://[::1]/"},
      {"foo://user:pw@host/x", "foo://host/x"},
      {"mailto:user@host", "mailto:user@host"},
  };
  for (const auto& c : kCases) {
    const auto url = Url::parse(c.input);
    ASSERT_TRUE(url) << c.input;
    const Url bare = url->without_credentials();
    EXPECT_EQ(bare.href(), c.href) << c.input;
    EXPECT_EQ(bare.username(), "");
    EXPECT_EQ(bare.password(), "");
    EXPECT_EQ(bare.host(), url->host());
    EXPECT_EQ(bare.path(), url->path());
    EXPECT_EQ(bare.port(), url->port());
  }
}

TEST(Url, PortOrDefault) {
  struct Case {
    std::string_view input;
    std::optional<std::uint16_t> port, port_or_default;
  };
  const Case kCases[] = {
      {"http://h/", std::nullopt, 80},
      {"https://h:443/", std::nullopt, 443},
      {"https://h:80/", 80, 80},
      {"http://h:8080/", 8080, 8080},
      {"ws://h/", std::nullopt, 80},
      {"wss://h/", std::nullopt, 443},
      {"ftp://h/", std::nullopt, 21},
      {"file:///x", std::nullopt, std::nullopt},
      {"foo://h/", std::nullopt, std::nullopt},
      {"foo://h:80/", 80, 80},
      {"http://h:65535/", 65535, 65535},  // the largest port; 65536 is refused
      {"http://h:0/", 0, 0},
  };
  for (const auto& c : kCases) {
    const auto url = Url::parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->port(), c.port) << c.input;
    EXPECT_EQ(url->port_or_default(), c.port_or_default) << c.input;
  }
}

}  // namespace
}  // namespace platform::url
