// The URL parser and serialiser on arbitrary bytes.
//
// Input: "BASE\0INPUT" parses INPUT against BASE; without a NUL byte the
// whole input is parsed alone. Whatever parses must serialise to printable
// ASCII that parses again to the same URL, its accessors must agree with the
// serialisation, and taking out the credentials must leave a URL that
// round-trips too.
//
// The same bytes also go through domain to ASCII and its parts whole: what
// UTS #46 ToASCII accepts converts to itself again, Punycode decoding undoes
// encoding, and NFC is stable.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/utf8.hpp"
#include "platform/url/nfc.hpp"
#include "platform/url/punycode.hpp"
#include "platform/url/url.hpp"
#include "platform/url/uts46.hpp"

namespace {

using platform::url::EncodeSet;
using platform::url::Url;

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "url_fuzz: %s: \"%.*s\"\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

void check(bool condition, const char* what, std::string_view detail) {
  if (!condition) {
    fail(what, detail);
  }
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) {
      return false;
    }
  }
  return true;
}

bool is_printable_ascii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
      return false;
    }
  }
  return true;
}

// The invariants every parsed URL must hold.
void check_url(const Url& url) {
  const std::string& href = url.href();
  check(is_printable_ascii(href), "serialisation is not printable ASCII", href);
  check(!url.scheme().empty() && href.starts_with(std::string(url.scheme()) + ":"),
        "scheme does not start the serialisation", href);
  check(href.find(url.path()) != std::string::npos, "path is not in the serialisation", href);
  check(url.has_host() || url.host().empty(), "null host with a text", href);
  if (const auto query = url.query()) {
    check(href.find("?" + std::string(*query)) != std::string::npos,
          "query is not in the serialisation", href);
  }
  if (const auto fragment = url.fragment()) {
    check(href.ends_with("#" + std::string(*fragment)), "fragment does not end the serialisation",
          href);
  }

  // Serialising and parsing again gives the same URL.
  const auto again = Url::parse(href);
  check(again.has_value(), "serialisation does not parse", href);
  check(again->href() == href, "serialisation parses to another URL", href);
  check(again->scheme() == url.scheme() && again->host() == url.host() &&
            again->port() == url.port() && again->path() == url.path() &&
            again->query() == url.query() && again->fragment() == url.fragment(),
        "components differ after parsing the serialisation", href);

  const Url bare = url.without_credentials();
  check(bare.username().empty() && bare.password().empty(), "credentials left", bare.href());
  const auto bare_again = Url::parse(bare.href());
  check(bare_again && bare_again->href() == bare.href(), "credential-free URL does not round-trip",
        bare.href());
}

// Punycode's encoder takes time in the label's length times its number of
// distinct code points; longer inputs would only slow the search down.
constexpr std::size_t kIdnaMaxInput = 4096;

void check_idna(std::string_view input) {
  if (const auto ascii = platform::url::uts46_to_ascii(input)) {
    check(is_ascii(*ascii), "ToASCII gives non-ASCII", *ascii);
    const auto again = platform::url::uts46_to_ascii(*ascii);
    check(again && *again == *ascii, "ToASCII of its own result differs", *ascii);
  }

  const std::u32string code_points = platform::text::to_code_points(input);
  const auto nfc = platform::url::to_nfc(code_points);
  check(platform::url::to_nfc(nfc) == nfc, "NFC is not stable", input);

  if (const auto encoded = platform::url::punycode_encode(code_points)) {
    check(is_ascii(*encoded), "Punycode is not ASCII", *encoded);
    const auto decoded = platform::url::punycode_decode(*encoded);
    check(decoded && *decoded == code_points, "Punycode decoding does not undo encoding", input);
  }
  if (const auto decoded = platform::url::punycode_decode(input)) {
    const auto encoded = platform::url::punycode_encode(*decoded);
    check(encoded.has_value(), "decoded Punycode does not encode", input);
    const auto again = platform::url::punycode_decode(*encoded);
    check(again && *again == *decoded, "re-encoded Punycode decodes differently", input);
  }
}

constexpr EncodeSet kSets[] = {
    EncodeSet::C0Control,    EncodeSet::Fragment,  EncodeSet::Query,
    EncodeSet::SpecialQuery, EncodeSet::Path,      EncodeSet::PathSegment,
    EncodeSet::Userinfo,     EncodeSet::Component, EncodeSet::FormUrlencoded,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::optional<Url> base;
  std::string_view input = bytes;
  if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
    base = Url::parse(bytes.substr(0, nul));
    input = bytes.substr(nul + 1);
    if (base) {
      check_url(*base);
    }
  }

  if (const auto url = Url::parse(input, base ? &*base : nullptr)) {
    check_url(*url);
    if (base) {
      // A URL resolved against a base stands on its own afterwards.
      const auto alone = Url::parse(url->href(), &*base);
      check(alone && alone->href() == url->href(), "absolute URL changes against its base",
            url->href());
    }
  }

  if (bytes.size() <= kIdnaMaxInput) {
    check_idna(bytes);
  }

  // Percent-encoding gives printable ASCII and is undone by percent-decoding;
  // a "%" that the set lets through keeps its meaning, so for those sets the
  // decoded forms agree.
  const std::string decoded_input = platform::url::percent_decode(input);
  for (const EncodeSet set : kSets) {
    const std::string encoded = platform::url::percent_encode(input, set);
    check(is_printable_ascii(encoded), "encoded text is not printable ASCII", encoded);
    const std::string decoded = platform::url::percent_decode(encoded);
    const bool encodes_percent = set == EncodeSet::PathSegment || set == EncodeSet::Component ||
                                 set == EncodeSet::FormUrlencoded;
    check(decoded == (encodes_percent ? std::string(input) : decoded_input),
          "percent-decoding does not undo encoding", input);
  }
  return 0;
}
