/*
 * Validates and assembles outgoing requests. RequestBuilder parses the URL in its constructor,
 * turns any user info into a Basic Authorization header, and records the first failure in its
 * State. After a failure, later header calls are ignored, and build returns that error instead of
 * a request. build moves everything out of the State, and copies of a builder share that one State
 * through the shared pointer. is_http_scheme is also used by the redirect policy.
 */
#include "platform/http/request.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "platform/text/ascii.hpp"

namespace platform::http {

namespace {

constexpr std::string_view kInvalidHeaderName = "invalid HTTP header name";
constexpr std::string_view kInvalidHeaderValue = "invalid HTTP header value";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// RFC 9110 token characters.
bool valid_header_name(std::string_view name) {
  constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::ranges::all_of(name, [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kSpecials.find(c) != std::string_view::npos;
  });
}

// A value may hold any byte but those that would end the header line.
bool valid_header_value(std::string_view value) {
  // The explicit length 3 keeps the NUL in the set; a literal without a length would end before
  // it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string base64(std::string_view bytes) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of 3 bytes yields 4 characters: 5 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Each full group packs three bytes into 24 bits, which are read as four 6-bit indexes into
    // the alphabet.
    const auto n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16 |
                   static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                   static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 2]));
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  // One leftover byte gives two characters plus "==", and two leftover bytes give three plus "=";
  // "a" encodes as "YQ==".
  if (const auto rest = bytes.size() - i; rest > 0) {
    auto n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) {
      n |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    }
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

bool is_http_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

std::string_view method_name(Method method) {
  switch (method) {
    case Method::Get:
      return "GET";
    case Method::Post:
      return "POST";
    case Method::Put:
      return "PUT";
    case Method::Delete:
      return "DELETE";
  }
  // Reached only for a value outside the named enumerators.
  return "GET";
}

bool has_header(const HeaderList& headers, std::string_view name) {
  return std::ranges::any_of(headers, [&](const auto& header) {
    return text::equals_ignoring_ascii_case(header.first, name);
  });
}

struct RequestBuilder::State {
  Method method = Method::Get;
  std::optional<url::Url> url;
  HeaderList headers;
  std::string body;
  bool has_body = false;
  std::optional<Error> error;
};

RequestBuilder::RequestBuilder(Method method, std::string_view url_text)
    : state_(std::make_shared<State>()) {
  state_->method = method;
  auto parsed = url::Url::parse(url_text);
  if (!parsed) {
    // An unparsable URL gives no URL to report, so the error carries none.
    state_->error = Error(Error::Kind::Builder, std::nullopt);
    return;
  }
  if (!parsed->has_host() || !is_http_scheme(parsed->scheme())) {
    // The URL in the error has its credentials removed.
    state_->error = Error(Error::Kind::Builder, parsed->without_credentials().href());
    return;
  }
  // Both parts are percent-decoded before encoding, so "a%40b" becomes "a@b"; a URL with only a
  // username still sends "user:".
  if (!parsed->username().empty() || !parsed->password().empty()) {
    std::string credentials = url::percent_decode(parsed->username());
    credentials += ':';
    credentials += url::percent_decode(parsed->password());
    // This header comes before any added with header(), which appends after it rather than
    // replacing it.
    state_->headers.emplace_back("Authorization", "Basic " + base64(credentials));
    parsed = parsed->without_credentials();
  }
  state_->url = std::move(parsed);
}

RequestBuilder& RequestBuilder::header(std::string name, std::string value) {
  // Only the first failure is kept; later headers are not checked at all.
  if (state_->error) {
    return *this;
  }
  if (!valid_header_name(name)) {
    state_->error = Error(Error::Kind::Builder, std::nullopt, {std::string(kInvalidHeaderName)});
  } else if (!valid_header_value(value)) {
    state_->error = Error(Error::Kind::Builder, std::nullopt, {std::string(kInvalidHeaderValue)});
  } else {
    state_->headers.emplace_back(std::move(name), std::move(value));
  }
  return *this;
}

bool RequestBuilder::has_header(std::string_view name) const {
  return http::has_header(state_->headers, name);
}

// Accepted even after an error, in which case build still fails; an empty string still counts as a
// body through has_body.
RequestBuilder& RequestBuilder::body(std::string bytes) {
  state_->body = std::move(bytes);
  state_->has_body = true;
  return *this;
}

std::expected<Request, Error> RequestBuilder::build() && {
  if (state_->error) {
    return std::unexpected(std::move(*state_->error));
  }
  // With no error recorded, the constructor has set url, so it holds a value here.
  return Request{state_->method, std::move(*state_->url), std::move(state_->headers),
                 std::move(state_->body), state_->has_body};
}

}  // namespace platform::http
