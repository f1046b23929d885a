#include "platform/http/client.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>

#include "platform/http/proxy_selector.hpp"
#include "platform/text/utf8.hpp"

namespace platform::http {

namespace {

// Cause texts of our own; everything else comes from libcurl's error buffer.
constexpr std::string_view kTimedOut = "operation timed out";
constexpr std::string_view kConnectTimedOut = "connection timed out";
constexpr std::string_view kBodyError = "request or response body error";
constexpr std::string_view kInvalidHeaderName = "invalid HTTP header name";
constexpr std::string_view kInvalidHeaderValue = "invalid HTTP header value";

constexpr int kMaxRedirects = 10;

// At least TLS 1.2, at most TLS 1.3 (libcurl keeps the maximum in the upper half).
constexpr long kTlsVersions =
    static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_TLSv1_3) << 16;

// TLS 1.2 suites: forward secrecy with an AEAD cipher only.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kTls13Ciphers =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* kGroups = "X25519:P-256:P-384";
constexpr const char* kSignatureAlgorithms =
    "ecdsa_secp256r1_sha256:ecdsa_secp384r1_sha384:ecdsa_secp521r1_sha512:ed25519:"
    "rsa_pss_rsae_sha256:rsa_pss_rsae_sha384:rsa_pss_rsae_sha512:"
    "rsa_pss_pss_sha256:rsa_pss_pss_sha384:rsa_pss_pss_sha512:"
    "rsa_pkcs1_sha256:rsa_pkcs1_sha384:rsa_pkcs1_sha512";

using Clock = std::chrono::steady_clock;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return to_lower(x) == to_lower(y); });
}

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
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string base64(std::string_view bytes) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16 |
                   static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                   static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 2]));
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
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
  return "GET";
}

// The URL as sent on the wire: never with a fragment.
std::string without_fragment(const url::Url& url) {
  const std::string& href = url.href();
  if (!url.fragment()) {
    return href;
  }
  return href.substr(0, href.size() - url.fragment()->size() - 1);
}

std::string origin_form(const url::Url& url) {
  std::string target(url.path());
  if (const auto query = url.query()) {
    target += '?';
    target += *query;
  }
  return target;
}

bool same_origin(const url::Url& a, const url::Url& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() &&
         a.port_or_default() == b.port_or_default();
}

void remove_headers(HeaderList& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const auto& header) {
    return std::ranges::any_of(names,
                               [&](std::string_view name) { return iequals(header.first, name); });
  });
}

bool has(const HeaderList& headers, std::string_view name) {
  return std::ranges::any_of(headers,
                             [&](const auto& header) { return iequals(header.first, name); });
}

// Whether requests for an http URL through `proxy` carry the absolute URL
// as their target (true for HTTP and HTTPS proxies, false for SOCKS).
bool forwards_absolute_form(std::string_view proxy) {
  const auto separator = proxy.find("://");
  if (separator == std::string_view::npos) {
    return true;
  }
  const auto scheme = proxy.substr(0, separator);
  return iequals(scheme, "http") || iequals(scheme, "https");
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Trust the system store through OpenSSL's default locations, which honour
// SSL_CERT_FILE and SSL_CERT_DIR, and offer only the signature algorithms we
// accept from servers.
CURLcode configure_tls(CURL*, void* ssl_ctx, void*) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  if (SSL_CTX_set1_sigalgs_list(ctx, kSignatureAlgorithms) != 1) {
    return CURLE_SSL_CIPHER;
  }
  return CURLE_OK;
}

// Sets the options every exchange shares; false when one cannot be set.
bool set_common_options(CURL* easy) {
  bool ok = true;
  const auto check = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
  check(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  check(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  check(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  check(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
  check(curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L));
  check(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  check(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  // libcurl would otherwise read the proxy variables on its own.
  check(curl_easy_setopt(easy, CURLOPT_NOPROXY, ""));
  check(curl_easy_setopt(easy, CURLOPT_SSLVERSION, kTlsVersions));
  check(curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, kTls12Ciphers));
  check(curl_easy_setopt(easy, CURLOPT_TLS13_CIPHERS, kTls13Ciphers));
  check(curl_easy_setopt(easy, CURLOPT_SSL_EC_CURVES, kGroups));
  check(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  check(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  // libcurl's built-in bundle path would shadow SSL_CERT_FILE; the
  // trust store is loaded by configure_tls instead.
  check(curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr));
  check(curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr));
  check(curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr));
  check(curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr));
  check(curl_easy_setopt(easy, CURLOPT_PROXY_SSLVERSION, kTlsVersions));
  check(curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &configure_tls));
  return ok;
}

bool initialise_curl() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// RequestBuilder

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
    state_->error = Error(Error::Kind::Builder, std::nullopt);
    return;
  }
  if (!parsed->has_host() || !is_http_scheme(parsed->scheme())) {
    state_->error = Error(Error::Kind::Builder, parsed->without_credentials().href());
    return;
  }
  if (!parsed->username().empty() || !parsed->password().empty()) {
    std::string credentials = url::percent_decode(parsed->username());
    credentials += ':';
    credentials += url::percent_decode(parsed->password());
    state_->headers.emplace_back("Authorization", "Basic " + base64(credentials));
    parsed = parsed->without_credentials();
  }
  state_->url = std::move(parsed);
}

RequestBuilder& RequestBuilder::header(std::string name, std::string value) {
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
  return has(state_->headers, name);
}

RequestBuilder& RequestBuilder::merge_headers(HeaderList headers) {
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::string name = headers[i].first;
    bool seen = false;
    for (std::size_t k = 0; k < i; ++k) {
      seen = seen || iequals(headers[k].first, name);
    }
    if (seen) {
      continue;
    }
    if (state_->error) {
      return *this;
    }
    // The merged values take the place of the first old one.
    auto& own = state_->headers;
    auto first = std::ranges::find_if(own, [&](const auto& h) { return iequals(h.first, name); });
    auto position = static_cast<std::size_t>(first - own.begin());
    std::erase_if(own, [&](const auto& h) { return iequals(h.first, name); });
    for (std::size_t k = i; k < headers.size(); ++k) {
      if (!iequals(headers[k].first, name)) {
        continue;
      }
      if (!valid_header_name(headers[k].first) || !valid_header_value(headers[k].second)) {
        header(std::move(headers[k].first), std::move(headers[k].second));
        return *this;
      }
      own.insert(own.begin() + static_cast<std::ptrdiff_t>(position), std::move(headers[k]));
      ++position;
    }
  }
  return *this;
}

RequestBuilder& RequestBuilder::body(std::string bytes) {
  state_->body = std::move(bytes);
  state_->has_body = true;
  return *this;
}

std::expected<Request, Error> RequestBuilder::build() && {
  if (state_->error) {
    return std::unexpected(std::move(*state_->error));
  }
  return Request{state_->method, std::move(*state_->url), std::move(state_->headers),
                 std::move(state_->body), state_->has_body};
}

// ---------------------------------------------------------------------------
// One exchange over libcurl's multi interface.

struct Response::Transfer {
  explicit Transfer(Request first) : request(std::move(first)) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() { close(); }

  // The request of the current hop; libcurl reads the body in place.
  Request request;

  std::unique_ptr<CURLM, MultiDeleter> multi;
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_slist, ListDeleter> header_list;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  Clock::time_point deadline;

  // What has arrived of the current answer.
  std::uint16_t status = 0;
  HeaderList raw_headers;
  bool headers_done = false;
  bool reading_body = false;
  std::string body;
  bool finished = false;
  CURLcode result = CURLE_OK;

  std::string final_url;
  HeaderMap headers;

  // Ends the current hop; a transfer not yet finished loses its connection,
  // so nothing more of its body is read.
  void close() {
    if (easy && multi) {
      curl_multi_remove_handle(multi.get(), easy.get());
    }
    easy.reset();
    header_list.reset();
  }

  // The text of the failure that ended the transfer.
  [[nodiscard]] std::string reason() const {
    if (result == CURLE_OPERATION_TIMEDOUT) {
      // Until the request could be sent the connection was still being made
      // (TCP, proxy tunnel, TLS handshake).
      curl_off_t sent_after = 0;
      if (easy &&
          curl_easy_getinfo(easy.get(), CURLINFO_PRETRANSFER_TIME_T, &sent_after) == CURLE_OK &&
          sent_after == 0) {
        return std::string(kConnectTimedOut);
      }
      return std::string(kTimedOut);
    }
    if (error_buffer[0] != '\0') {
      return std::string(error_buffer.data());
    }
    return curl_easy_strerror(result);
  }
};

namespace {

using Transfer = Response::Transfer;

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer.headers_done) {
    return length;  // trailers of a chunked body
  }
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after an interim 1xx one).
    transfer.status = 0;
    transfer.raw_headers.clear();
    const auto space = line.find(' ');
    if (space != std::string_view::npos && line.size() >= space + 4) {
      unsigned code = 0;
      const char* digits = line.data() + space + 1;
      std::from_chars(digits, digits + 3, code);
      transfer.status = static_cast<std::uint16_t>(code);
    }
    return length;
  }
  if (line.empty()) {
    transfer.headers_done = transfer.status >= 200;
    return length;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !transfer.raw_headers.empty()) {
    // An obsolete continuation line belongs to the value above it.
    auto& value = transfer.raw_headers.back().second;
    value += ' ';
    value += line.substr(line.find_first_not_of(" \t"));
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    return length;
  }
  auto value = line.substr(colon + 1);
  const auto first = value.find_first_not_of(" \t");
  value = first == std::string_view::npos ? std::string_view{} : value.substr(first);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
    value.remove_suffix(1);
  }
  transfer.raw_headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return length;
}

constexpr curl_off_t kMaxBodyReserve = curl_off_t{1} << 30;

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.reading_body) {
    // Hold the body back until it is asked for, so that an answer released
    // unread reads no further than what already arrived.
    return CURL_WRITEFUNC_PAUSE;
  }
  transfer.body.append(data, size * count);
  return size * count;
}

enum class Drive { Ready, Finished, TimedOut };

// Runs libcurl until `ready` holds, the transfer ends, or the deadline passes.
template <class Ready>
Drive drive(Transfer& transfer, Ready ready) {
  for (;;) {
    int running = 0;
    const CURLMcode code = curl_multi_perform(transfer.multi.get(), &running);
    if (code != CURLM_OK) {
      transfer.finished = true;
      transfer.result = CURLE_FAILED_INIT;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(transfer.multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.easy.get()) {
        transfer.finished = true;
        transfer.result = message->data.result;
      }
    }
    if (ready()) {
      return Drive::Ready;
    }
    if (transfer.finished) {
      return Drive::Finished;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(transfer.deadline - Clock::now());
    if (left.count() <= 0) {
      return Drive::TimedOut;
    }
    const int wait = static_cast<int>(std::min<std::int64_t>(left.count(), 1000));
    if (curl_multi_poll(transfer.multi.get(), nullptr, 0, wait, nullptr) != CURLM_OK) {
      transfer.finished = true;
      transfer.result = CURLE_FAILED_INIT;
    }
  }
}

// Starts one hop of the request; the text of the failure if it cannot start.
std::optional<std::string> start_hop(Transfer& transfer, const ClientConfig& config,
                                     const ProxySelector& proxies) {
  transfer.close();
  transfer.status = 0;
  transfer.raw_headers.clear();
  transfer.headers_done = false;
  transfer.reading_body = false;
  transfer.body.clear();
  transfer.finished = false;
  transfer.result = CURLE_OK;
  transfer.error_buffer[0] = '\0';

  const auto left = std::chrono::ceil<std::chrono::milliseconds>(transfer.deadline - Clock::now());
  if (left.count() <= 0) {
    return std::string(kTimedOut);
  }

  transfer.easy.reset(curl_easy_init());
  CURL* easy = transfer.easy.get();
  if (easy == nullptr) {
    return std::string("cannot create a transfer");
  }
  const Request& request = transfer.request;
  bool ok = set_common_options(easy);
  const auto check = [&](CURLcode code) { ok = ok && code == CURLE_OK; };

  const auto proxy = proxies.proxy_for(request.url);
  const std::string address = without_fragment(request.url);
  const std::string target =
      proxy && request.url.scheme() == "http" && forwards_absolute_form(*proxy)
          ? address
          : origin_form(request.url);
  check(curl_easy_setopt(easy, CURLOPT_URL, address.c_str()));
  check(curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, target.c_str()));
  check(curl_easy_setopt(easy, CURLOPT_PROXY, proxy ? proxy->c_str() : ""));
  check(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error_buffer.data()));
  check(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(config.connect_timeout.count())));
  check(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())));
  check(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header));
  check(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
  check(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body));
  check(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));

  // POST and PUT always carry a body (maybe empty, with Content-Length: 0).
  const bool send_body =
      request.has_body || request.method == Method::Post || request.method == Method::Put;
  curl_slist* list = nullptr;
  const auto add = [&](const std::string& line) {
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) {
      list = grown;
    } else {
      ok = false;
    }
  };
  for (const auto& [name, value] : request.headers) {
    // libcurl drops a header written "Name:"; "Name;" sends it empty.
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  // Headers libcurl would add on its own, switched off.
  if (!has(request.headers, "Expect")) {
    add("Expect:");
  }
  if (send_body && !has(request.headers, "Content-Type")) {
    add("Content-Type:");
  }
  transfer.header_list.reset(list);
  check(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list));

  if (send_body) {
    check(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(request.body.size())));
    check(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data()));
  } else {
    check(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
  }
  if (request.method != (send_body ? Method::Post : Method::Get)) {
    const std::string name(method_name(request.method));
    check(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, name.c_str()));
  }
  if (!ok) {
    return std::string("cannot set up the transfer");
  }
  if (curl_multi_add_handle(transfer.multi.get(), easy) != CURLM_OK) {
    return std::string("cannot start the transfer");
  }
  return std::nullopt;
}

// The request that a redirect with `status` asks for next.
void follow(Request& request, std::uint16_t status, url::Url target) {
  const bool to_get = ((status == 301 || status == 302) && request.method == Method::Post) ||
                      (status == 303 && request.method != Method::Get);
  if (to_get) {
    request.method = Method::Get;
    request.body.clear();
    request.has_body = false;
    remove_headers(request.headers,
                   {"Content-Type", "Content-Length", "Content-Encoding", "Transfer-Encoding"});
  }
  if (!same_origin(request.url, target)) {
    remove_headers(request.headers, {"Authorization", "Cookie", "Proxy-Authorization"});
  }
  request.url = std::move(target);
}

bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// ---------------------------------------------------------------------------
// Response

Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

std::uint16_t Response::status() const {
  return transfer_->status;
}
const std::string& Response::url() const {
  return transfer_->final_url;
}
const HeaderMap& Response::headers() const {
  return transfer_->headers;
}

std::expected<std::string, Error> Response::read_body() && {
  auto transfer = std::move(transfer_);
  const auto failure = [](std::string reason) {
    return std::unexpected(
        Error(Error::Kind::Decode, std::nullopt, {std::string(kBodyError), std::move(reason)}));
  };
  if (!transfer->finished) {
    transfer->reading_body = true;
    // Room for the announced length saves growing a large body step by step.
    // The cap bounds what a lying server can make us reserve; untouched
    // reserved pages cost no real memory.
    curl_off_t announced = -1;
    if (curl_easy_getinfo(transfer->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
            CURLE_OK &&
        announced > 0) {
      transfer->body.reserve(static_cast<std::size_t>(std::min(announced, kMaxBodyReserve)));
    }
    // Resuming hands over what was held back, through on_body.
    if (const CURLcode code = curl_easy_pause(transfer->easy.get(), CURLPAUSE_CONT);
        code != CURLE_OK) {
      transfer->finished = true;
      transfer->result = code;
    } else if (drive(*transfer, [] { return false; }) == Drive::TimedOut) {
      return failure(std::string(kTimedOut));
    }
  }
  if (transfer->result != CURLE_OK) {
    return failure(transfer->reason());
  }
  return std::move(transfer->body);
}

// ---------------------------------------------------------------------------
// Client

struct Client::Shared {
  ClientConfig config;
  ProxySelector proxies;
};

std::expected<Client, Error> Client::build(ClientConfig config) {
  const auto failure = [](std::string_view reason) {
    return std::unexpected(Error(Error::Kind::Builder, std::nullopt, {std::string(reason)}));
  };
  if (!initialise_curl()) {
    return failure("cannot initialise libcurl");
  }
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || info->ssl_version == nullptr ||
      !std::string_view(info->ssl_version).starts_with("OpenSSL")) {
    return failure("libcurl is not built with OpenSSL");
  }
  // Every TLS restriction must be accepted before any request goes out.
  const std::unique_ptr<CURL, EasyDeleter> probe(curl_easy_init());
  if (!probe || !set_common_options(probe.get())) {
    return failure("the TLS settings are not supported");
  }
  auto shared = std::make_shared<Shared>();
  shared->config = config;
  shared->proxies = ProxySelector::from_environment();
  return Client(std::move(shared));
}

std::expected<Response, Error> Client::execute(Request request) const {
  const std::string request_url = request.url.href();
  auto transfer = std::make_unique<Transfer>(std::move(request));
  transfer->deadline = Clock::now() + shared_->config.timeout;
  transfer->multi.reset(curl_multi_init());
  const auto send_failure = [&](std::string reason) {
    return std::unexpected(Error(Error::Kind::Request, request_url, {std::move(reason)}));
  };
  if (!transfer->multi) {
    return send_failure("cannot create a transfer");
  }

  for (int redirects = 0;; ++redirects) {
    if (auto problem = start_hop(*transfer, shared_->config, shared_->proxies)) {
      return send_failure(std::move(*problem));
    }
    const auto end = drive(*transfer, [&] { return transfer->headers_done; });
    if (end == Drive::TimedOut) {
      return send_failure(std::string(kTimedOut));
    }
    if (end == Drive::Finished) {
      return send_failure(transfer->result == CURLE_OK ? std::string("no answer")
                                                       : transfer->reason());
    }

    const url::Url& current = transfer->request.url;
    const auto location = std::ranges::find_if(transfer->raw_headers, [](const auto& header) {
      return iequals(header.first, "Location");
    });
    if (!is_redirect(transfer->status) || location == transfer->raw_headers.end()) {
      transfer->final_url = current.href();
      for (auto& [name, value] : transfer->raw_headers) {
        transfer->headers.append(name, std::move(value));
      }
      transfer->raw_headers.clear();
      return Response(std::move(transfer));
    }

    const auto target = text::is_valid_utf8(location->second)
                            ? url::Url::parse(location->second, &current)
                            : std::nullopt;
    if (!target) {
      return std::unexpected(Error(Error::Kind::Builder, request_url));
    }
    if (redirects == kMaxRedirects) {
      return std::unexpected(Error(Error::Kind::Redirect, current.href()));
    }
    auto next = target->without_credentials();
    if (!is_http_scheme(next.scheme())) {
      return std::unexpected(Error(Error::Kind::Builder, next.href()));
    }
    // The redirect's own body is not wanted: its connection is dropped.
    const std::uint16_t status = transfer->status;
    transfer->close();
    follow(transfer->request, status, std::move(next));
  }
}

}  // namespace platform::http
