#include "platform/http/transfer.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/request_target.hpp"
#include "platform/http/tls_policy.hpp"
#include "platform/memory/huge_pages.hpp"
#include "platform/text/ascii.hpp"

namespace platform::http {

namespace {

// Cause texts of our own; everything else comes from libcurl's error buffer.
constexpr std::string_view kTimedOut = "operation timed out";
constexpr std::string_view kConnectTimedOut = "connection timed out";
constexpr std::string_view kNoAnswer = "no answer";
constexpr std::string_view kNoCloseNotify = "TLS connection ended without close_notify";
constexpr std::string_view kBodyOutOfMemory = "answer body does not fit in memory";

// Room reserved for an announced body length at most. Untouched reserved
// pages cost no real memory, but a length is only a promise: the cap bounds
// what a lying server makes us map, and a larger body grows past it as its
// bytes come.
constexpr curl_off_t kMaxBodyReserve = curl_off_t{64} << 20;

// Sets the options every exchange shares; false when one cannot be set.
bool set_common_options(CURL* easy, TlsState* tls) {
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
  return ok && TlsPolicy::apply(easy, tls);
}

bool contains_chunked(std::string_view value) {
  constexpr std::string_view kChunked = "chunked";
  return std::ranges::search(value, kChunked, [](char a, char b) {
           return text::ascii_lower(a) == b;
         }).begin() != value.end();
}

}  // namespace

std::expected<void, std::string> check_transfer_support() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) {
    return std::unexpected("cannot initialise libcurl");
  }
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || info->ssl_version == nullptr ||
      !std::string_view(info->ssl_version).starts_with("OpenSSL")) {
    return std::unexpected("libcurl is not built with OpenSSL");
  }
  // Every TLS restriction must be accepted before any request goes out.
  CURL* probe = curl_easy_init();
  const bool accepted = probe != nullptr && set_common_options(probe, nullptr);
  curl_easy_cleanup(probe);
  if (!accepted) {
    return std::unexpected("the TLS settings are not supported");
  }
  return {};
}

Transfer::Transfer(Request request, Clock::time_point deadline)
    : request_(std::move(request)), deadline_(deadline), multi_(curl_multi_init()) {}

Transfer::~Transfer() {
  end_hop();
  // The connections libcurl keeps report their TLS events to hop_.tls until
  // closed (closing reads what the server sent last): close them while it
  // still exists.
  multi_.reset();
}

void Transfer::end_hop() {
  if (hop_.easy && multi_) {
    curl_multi_remove_handle(multi_.get(), hop_.easy.get());
  }
  hop_ = Hop();
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  Hop& hop = transfer.hop_;
  hop.tls.note_answer_session(hop.easy.get());
  if (!hop.head.note_line(hop.easy.get(), std::string_view(data, length))) {
    hop.head_refused = true;
    return 0;  // ends the transfer
  }
  return length;
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* user) {
  Hop& hop = static_cast<Transfer*>(user)->hop_;
  hop.head.body_began();
  if (!hop.reading_body) {
    // Hold the body back until it is asked for, so that an answer released
    // unread reads no further than what already arrived.
    return CURL_WRITEFUNC_PAUSE;
  }
  // A body that outgrows the memory the process may have is a failed read
  // like any other, not the end of the program; the exception must not
  // cross libcurl's frames.
  try {
    hop.body.append(data, size * count);
  } catch (const std::bad_alloc&) {
    hop.body_out_of_memory = true;
    std::string().swap(hop.body);  // leaves room to report the failure
    return 0;                      // ends the transfer
  }
  return size * count;
}

// Runs libcurl until `ready` holds, the transfer ends, or the deadline passes.
template <class Ready>
Transfer::Drive Transfer::drive(Ready ready) {
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
      hop_.finished = true;
      hop_.result = CURLE_FAILED_INIT;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == hop_.easy.get()) {
        hop_.finished = true;
        hop_.result = message->data.result;
      }
    }
    if (ready()) {
      return Drive::Ready;
    }
    if (hop_.finished) {
      return Drive::Finished;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) {
      return Drive::TimedOut;
    }
    const int wait = static_cast<int>(std::min<std::int64_t>(left.count(), 1000));
    if (curl_multi_poll(multi_.get(), nullptr, 0, wait, nullptr) != CURLM_OK) {
      hop_.finished = true;
      hop_.result = CURLE_FAILED_INIT;
    }
  }
}

std::string Transfer::reason() const {
  if (hop_.head_refused) {
    return std::string(hop_.head.refusal());
  }
  if (hop_.result == CURLE_OPERATION_TIMEDOUT) {
    // Until the request could be sent the connection was still being made
    // (TCP, proxy tunnel, TLS handshake).
    curl_off_t sent_after = 0;
    if (hop_.easy &&
        curl_easy_getinfo(hop_.easy.get(), CURLINFO_PRETRANSFER_TIME_T, &sent_after) == CURLE_OK &&
        sent_after == 0) {
      return std::string(kConnectTimedOut);
    }
    return std::string(kTimedOut);
  }
  if (hop_.error_buffer[0] != '\0') {
    return std::string(hop_.error_buffer.data());
  }
  return curl_easy_strerror(hop_.result);
}

bool Transfer::delimited_by_close() const {
  curl_off_t length = -1;
  if (curl_easy_getinfo(hop_.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    return false;
  }
  // libcurl reads a chunked body to its last chunk when any
  // Transfer-Encoding names chunked; else until the connection ends.
  for (const auto& [name, value] : hop_.head.headers().entries()) {
    if (name == "transfer-encoding" && contains_chunked(value)) {
      return false;
    }
  }
  return true;
}

std::expected<void, std::string> Transfer::start_hop(std::chrono::milliseconds connect_timeout,
                                                     const ProxySelector& proxies) {
  end_hop();
  if (!multi_) {
    return std::unexpected("cannot create a transfer");
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
  if (left.count() <= 0) {
    return std::unexpected(std::string(kTimedOut));
  }

  hop_.easy.reset(curl_easy_init());
  CURL* easy = hop_.easy.get();
  if (easy == nullptr) {
    return std::unexpected("cannot create a transfer");
  }
  const Request& request = request_;
  bool ok = set_common_options(easy, &hop_.tls);
  const auto check = [&](CURLcode code) { ok = ok && code == CURLE_OK; };

  const auto proxy = proxies.proxy_for(request.url);
  const RequestTarget target = RequestTarget::of(request.url, proxy);
  check(curl_easy_setopt(easy, CURLOPT_URL, target.address.c_str()));
  check(curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, target.target.c_str()));
  check(curl_easy_setopt(easy, CURLOPT_PROXY, proxy ? proxy->c_str() : ""));
  check(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, hop_.error_buffer.data()));
  check(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(connect_timeout.count())));
  check(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())));
  check(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header));
  check(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this));
  check(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body));
  check(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this));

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
  if (!has_header(request.headers, "Expect")) {
    add("Expect:");
  }
  if (send_body && !has_header(request.headers, "Content-Type")) {
    add("Content-Type:");
  }
  hop_.header_list.reset(list);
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
    return std::unexpected("cannot set up the transfer");
  }
  if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
    return std::unexpected("cannot start the transfer");
  }
  return {};
}

std::expected<void, std::string> Transfer::exchange_head(std::chrono::milliseconds connect_timeout,
                                                         const ProxySelector& proxies) {
  if (auto started = start_hop(connect_timeout, proxies); !started) {
    return started;
  }
  switch (drive([this] { return hop_.head.complete(); })) {
    case Drive::TimedOut:
      return std::unexpected(std::string(kTimedOut));
    case Drive::Finished:
      return std::unexpected(hop_.result == CURLE_OK ? std::string(kNoAnswer) : reason());
    case Drive::Ready:
      break;
  }
  if (auto taken = hop_.head.take(hop_.easy.get()); !taken) {
    return taken;
  }
  // Asked now: once the body is in, libcurl counts what came as its length.
  hop_.delimited_by_close = delimited_by_close();
  return {};
}

std::expected<std::string, std::string> Transfer::read_body() {
  if (!hop_.finished) {
    hop_.reading_body = true;
    // Room for the announced length saves growing a large body step by step.
    // Where the address space is limited, that room may not be had for a
    // length that promises more than comes: the body then grows with the
    // bytes that do come.
    curl_off_t announced = -1;
    if (curl_easy_getinfo(hop_.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
            CURLE_OK &&
        announced > 0) {
      try {
        hop_.body.reserve(static_cast<std::size_t>(std::min(announced, kMaxBodyReserve)));
        memory::advise_huge_pages(hop_.body.data(), hop_.body.capacity());
      } catch (const std::bad_alloc&) {
      }
    }
    // Resuming hands over what was held back, through on_body.
    if (const CURLcode code = curl_easy_pause(hop_.easy.get(), CURLPAUSE_CONT); code != CURLE_OK) {
      hop_.finished = true;
      hop_.result = code;
    } else if (drive([] { return false; }) == Drive::TimedOut) {
      return std::unexpected(std::string(kTimedOut));
    }
  }
  if (hop_.body_out_of_memory) {
    return std::unexpected(std::string(kBodyOutOfMemory));
  }
  if (hop_.result != CURLE_OK) {
    return std::unexpected(reason());
  }
  if (request_.url.scheme() == "https" && hop_.delimited_by_close &&
      !hop_.tls.close_notify_received) {
    return std::unexpected(std::string(kNoCloseNotify));
  }
  return std::move(hop_.body);
}

}  // namespace platform::http
