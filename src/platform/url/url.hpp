#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::url {

namespace detail {
struct UrlParts;  // the parsed parts of a URL, as the parser builds them
}

/// A URL as the WHATWG URL Standard defines it: parsed by the basic URL parser
/// and kept in its serialised form.
class Url {
 public:
  /// The basic URL parser, with an optional base URL. Nothing on failure.
  [[nodiscard]] static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

  /// The URL serialiser's output (with the fragment).
  [[nodiscard]] const std::string& href() const;

  // The components of the standard's URL record. The conformance tests
  // check each; the program reads the port only through port_or_default().
  [[nodiscard]] std::string_view scheme() const;                // without ':'
  [[nodiscard]] std::string_view username() const;              // percent-encoded, may be empty
  [[nodiscard]] std::string_view password() const;              // percent-encoded, may be empty
  [[nodiscard]] bool has_host() const;                          // false when the host is null
  [[nodiscard]] std::string_view host() const;                  // serialised host; IPv6 in brackets
  [[nodiscard]] std::optional<std::uint16_t> port() const;      // null when default or absent
  [[nodiscard]] std::string_view path() const;                  // serialised path
  [[nodiscard]] std::optional<std::string_view> query() const;  // without '?'
  [[nodiscard]] std::optional<std::string_view> fragment() const;  // without '#'

  /// The port, or the scheme's default port where there is one.
  [[nodiscard]] std::optional<std::uint16_t> port_or_default() const;

  /// The same URL with user name and password emptied.
  [[nodiscard]] Url without_credentials() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

 private:
  using Components = detail::UrlParts;

  Url() = default;
  [[nodiscard]] static std::optional<Url> from_components(const Components& parts);
  [[nodiscard]] Components components() const;

  // Offsets into the serialisation: the scheme ends at the ":" at scheme_end_;
  // with a host, the user name runs from scheme_end_ + 3 to username_end_ and a
  // password, when present, from there after ":" to the "@" before
  // host_start_; the path runs from path_start_ to query_start_ (the "?" when
  // there is a query), the fragment follows the "#" at fragment_start_.
  std::string href_;
  std::uint32_t scheme_end_ = 0, username_end_ = 0, host_start_ = 0, host_end_ = 0, path_start_ = 0,
                query_start_ = 0, fragment_start_ = 0;
  std::optional<std::uint16_t> port_;
  bool has_host_ = false, has_query_ = false, has_fragment_ = false, opaque_path_ = false;
};

/// The percent-encode sets of the URL Standard.
enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  PathSegment,
  Userinfo,
  Component,
  FormUrlencoded
};

/// Percent-encodes every byte of `input` that is in `set`, as "%" and two
/// uppercase hexadecimal digits. Every set holds the C0 controls and all bytes
/// above 0x7E. PathSegment (for one path segment built from free text) adds
/// exactly space " # % / < > ? ` { }. FormUrlencoded is the set only: a
/// space becomes "%20", not "+".
[[nodiscard]] std::string percent_encode(std::string_view input, EncodeSet set);

/// Percent-decodes `input` into bytes.
[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace platform::url
