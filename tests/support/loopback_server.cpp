#include "support/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>

namespace test_support {

namespace {

// Every blocking call wakes up at least this often to see whether the server stops.
constexpr auto kTick = std::chrono::milliseconds(50);
constexpr std::size_t kMaxHead = 64 * 1024;

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

int listen_on_loopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    throw std::runtime_error("socket failed");
  }
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

int connect_to_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void set_timeouts(int fd) {
  timeval tick{};
  tick.tv_usec = std::chrono::duration_cast<std::chrono::microseconds>(kTick).count();
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
}

// Accepts one connection, or -1 after a tick without one.
int accept_one(int listener) {
  pollfd entry{listener, POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(kTick.count())) <= 0) {
    return -1;
  }
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) {
    set_timeouts(fd);
  }
  return fd;
}

bool send_all(int fd, std::string_view bytes, const std::atomic<bool>& stop) {
  while (!bytes.empty() && !stop) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return false;
    }
  }
  return bytes.empty();
}

// A server context of `identity` (certificate chain, key, further settings).
SSL_CTX* server_context(const TlsIdentity& identity) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr ||
      SSL_CTX_use_certificate_chain_file(ctx, identity.certificate_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, identity.private_key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("cannot load the server certificate");
  }
  if (identity.configure) {
    identity.configure(ctx);
  }
  return ctx;
}

// The server's side of a TLS handshake on `fd`; null when it fails or the
// server stops (`fd` is then closed).
SSL* accept_tls(SSL_CTX* ctx, int fd, const std::atomic<bool>& stop) {
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  for (;;) {
    const int result = SSL_accept(ssl);
    const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl, result);
    ERR_clear_error();
    if (result == 1) {
      return ssl;
    }
    if (stop || (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)) {
      SSL_free(ssl);
      ::close(fd);
      return nullptr;
    }
  }
}

// One connection, plain or TLS; reads and writes give up when `stop` is set.
class Stream {
 public:
  // What read returns, when not asked to wait, while no whole TLS record is in.
  static constexpr long kNothingYet = -2;

  Stream(int fd, SSL* ssl, const std::atomic<bool>& stop) : fd_(fd), ssl_(ssl), stop_(stop) {}
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() {
    if (ssl_ != nullptr) {
      SSL_free(ssl_);
    }
    ::close(fd_);
  }

  [[nodiscard]] int fd() const { return fd_; }

  // Whether TLS holds bytes already read off the socket, which polling the
  // socket would not show.
  [[nodiscard]] bool buffered() const { return ssl_ != nullptr && SSL_pending(ssl_) > 0; }

  // Bytes read (> 0), 0 at the end of the stream, -1 on failure or stop;
  // without `wait`, kNothingYet when nothing can be read at once.
  long read(char* buffer, std::size_t size, bool wait = true) {
    while (!stop_) {
      if (ssl_ != nullptr) {
        const int n = SSL_read(ssl_, buffer, static_cast<int>(size));
        if (n > 0) {
          return n;
        }
        const int error = SSL_get_error(ssl_, n);
        ERR_clear_error();
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
          if (!wait) {
            return kNothingYet;
          }
          continue;
        }
        return error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_SYSCALL ? 0 : -1;
      }
      const ssize_t n = ::recv(fd_, buffer, size, wait ? 0 : MSG_DONTWAIT);
      if (n >= 0) {
        return n;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return -1;
      }
      if (!wait) {
        return kNothingYet;
      }
    }
    return -1;
  }

  bool write(std::string_view bytes) {
    if (ssl_ == nullptr) {
      return send_all(fd_, bytes, stop_);
    }
    while (!bytes.empty() && !stop_) {
      const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      const int error = SSL_get_error(ssl_, n);
      ERR_clear_error();
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
        return false;
      }
    }
    return bytes.empty();
  }

  // Says that nothing more will be sent: TLS's close message, or on plain
  // TCP the end of the sending side.
  void end_sending() {
    if (ssl_ != nullptr) {
      SSL_shutdown(ssl_);
      ERR_clear_error();
    } else {
      ::shutdown(fd_, SHUT_WR);
    }
  }

  // Sends nothing more and waits until the client closes or the server stops.
  void wait_for_close() {
    char scratch[4096];
    while (read(scratch, sizeof scratch) > 0) {
    }
  }

 private:
  int fd_;
  SSL* ssl_;
  const std::atomic<bool>& stop_;
};

// Reads until `buffer` holds a whole head ("\r\n\r\n"); its length, or 0.
std::size_t read_head(Stream& stream, std::string& buffer) {
  for (;;) {
    if (const auto end = buffer.find("\r\n\r\n"); end != std::string::npos) {
      return end + 4;
    }
    if (buffer.size() > kMaxHead) {
      return 0;
    }
    char chunk[4096];
    const long n = stream.read(chunk, sizeof chunk);
    if (n <= 0) {
      return 0;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<ReceivedRequest> read_request(Stream& stream, std::string& buffer) {
  const std::size_t head_length = read_head(stream, buffer);
  if (head_length == 0) {
    return std::nullopt;
  }
  ReceivedRequest request;
  request.head = buffer.substr(0, head_length);
  std::string_view rest(request.head);
  rest.remove_suffix(4);
  const auto line_end = rest.find("\r\n");
  const std::string_view line = rest.substr(0, line_end);
  const auto first = line.find(' ');
  const auto second = line.rfind(' ');
  if (first == std::string_view::npos || second == first) {
    return std::nullopt;
  }
  request.method = std::string(line.substr(0, first));
  request.target = std::string(line.substr(first + 1, second - first - 1));
  rest = line_end == std::string_view::npos ? std::string_view{} : rest.substr(line_end + 2);
  std::size_t content_length = 0;
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const auto field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    const auto colon = field.find(':');
    if (colon == std::string_view::npos) {
      continue;
    }
    const auto name = field.substr(0, colon);
    const auto value = trim(field.substr(colon + 1));
    if (iequals(name, "Content-Length")) {
      std::from_chars(value.data(), value.data() + value.size(), content_length);
    }
    request.headers.emplace_back(std::string(name), std::string(value));
  }
  buffer.erase(0, head_length);
  while (buffer.size() < content_length) {
    char chunk[4096];
    const long n = stream.read(chunk, sizeof chunk);
    if (n <= 0) {
      return std::nullopt;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  request.body = buffer.substr(0, content_length);
  buffer.erase(0, content_length);
  return request;
}

std::string_view standard_reason(std::uint16_t status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Other";
  }
}

std::string render(const Reply& reply) {
  if (reply.raw) {
    return *reply.raw;
  }
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + ' ';
  out += reply.reason.empty() ? standard_reason(reply.status) : std::string_view(reply.reason);
  out += "\r\n";
  bool framed = false;
  for (const auto& [name, value] : reply.headers) {
    framed = framed || iequals(name, "Content-Length") || iequals(name, "Transfer-Encoding");
    out += name + ": " + value + "\r\n";
  }
  if (reply.content_length && !framed) {
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  }
  out += "\r\n";
  out += reply.body;
  return out;
}

void pause_for(std::chrono::milliseconds delay, const std::atomic<bool>& stop) {
  const auto until = std::chrono::steady_clock::now() + delay;
  while (!stop && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
        kTick,
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())));
  }
}

int alpn_select(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
                unsigned int in_length, void* user);

// Holds the threads of one listening socket and joins them on stop.
class Workers {
 public:
  void add(std::thread thread) {
    const std::scoped_lock lock(mutex_);
    threads_.push_back(std::move(thread));
  }
  void join() {
    std::vector<std::thread> threads;
    {
      const std::scoped_lock lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& thread : threads) {
      thread.join();
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

}  // namespace

// ---------------------------------------------------------------------------

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

std::vector<std::string> ReceivedRequest::header_names() const {
  std::vector<std::string> names;
  for (const auto& header : headers) {
    std::string name = header.first;
    std::ranges::transform(name, name.begin(), lower);
    names.push_back(std::move(name));
  }
  return names;
}

Reply Reply::text(std::uint16_t status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

Reply Reply::redirect(std::uint16_t status, std::string location) {
  Reply reply;
  reply.status = status;
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

Reply Reply::silence() {
  Reply reply;
  reply.silent = true;
  return reply;
}

Reply Reply::raw_then_close(std::string bytes) {
  Reply reply;
  reply.raw = std::move(bytes);
  reply.after = After::Close;
  return reply;
}

// ---------------------------------------------------------------------------

struct LoopbackServer::State {
  std::atomic<bool> stop{false};
  int listener = -1;
  std::uint16_t port = 0;
  SSL_CTX* tls = nullptr;
  Handler handler;
  std::mutex handler_mutex;
  mutable std::mutex mutex;
  std::vector<ReceivedRequest> requests;
  std::size_t connections = 0;
  std::size_t failed_writes = 0;
  std::vector<std::string> alpn;
  Workers workers;

  void serve(int fd) {
    SSL* ssl = nullptr;
    if (tls != nullptr && (ssl = accept_tls(tls, fd, stop)) == nullptr) {
      return;
    }
    Stream stream(fd, ssl, stop);
    std::string buffer;
    for (;;) {
      auto request = read_request(stream, buffer);
      if (!request) {
        return;
      }
      {
        const std::scoped_lock lock(mutex);
        requests.push_back(*request);
      }
      Reply reply;
      {
        const std::scoped_lock lock(handler_mutex);
        reply = handler(*request);
      }
      pause_for(reply.delay, stop);
      if (reply.silent) {
        stream.wait_for_close();
        return;
      }
      bool written = stream.write(render(reply));
      if (written && !reply.later.empty()) {
        pause_for(reply.later_delay, stop);
        written = stream.write(reply.later);
      }
      if (!written) {
        if (!stop) {
          const std::scoped_lock lock(mutex);
          ++failed_writes;
        }
        return;
      }
      if (reply.after == Reply::After::Close) {
        if (ssl != nullptr) {
          SSL_shutdown(ssl);
        }
        return;
      }
      if (reply.after == Reply::After::CloseWithoutNotify) {
        return;
      }
      if (reply.after == Reply::After::Stall) {
        stream.wait_for_close();
        return;
      }
      if (reply.after == Reply::After::EndSendingThenStall) {
        stream.end_sending();
        stream.wait_for_close();
        return;
      }
    }
  }

  void run() {
    while (!stop) {
      const int fd = accept_one(listener);
      if (fd < 0) {
        continue;
      }
      {
        const std::scoped_lock lock(mutex);
        ++connections;
      }
      workers.add(std::thread([this, fd] { serve(fd); }));
    }
  }
};

namespace {

int alpn_select(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
                unsigned int in_length, void* user) {
  auto& state = *static_cast<LoopbackServer::State*>(user);
  std::string offer;
  bool http11 = false;
  for (unsigned i = 0; i < in_length;) {
    const unsigned length = in[i];
    const std::string name(reinterpret_cast<const char*>(in + i + 1),
                           std::min<unsigned>(length, in_length - i - 1));
    if (name == "http/1.1") {
      http11 = true;
      *out = in + i + 1;
      *out_length = static_cast<unsigned char>(length);
    }
    offer += offer.empty() ? name : "," + name;
    i += 1 + length;
  }
  {
    const std::scoped_lock lock(state.mutex);
    state.alpn.push_back(offer);
  }
  return http11 ? SSL_TLSEXT_ERR_OK : SSL_TLSEXT_ERR_NOACK;
}

}  // namespace

LoopbackServer::LoopbackServer(Handler handler, std::optional<TlsIdentity> tls)
    : state_(std::make_shared<State>()) {
  // OpenSSL writes to a socket the client may have closed; that must fail
  // as a write, not end the test program (the program itself does the same).
  ::signal(SIGPIPE, SIG_IGN);
  state_->handler = std::move(handler);
  if (tls) {
    state_->tls = server_context(*tls);
    SSL_CTX_set_alpn_select_cb(state_->tls, alpn_select, state_.get());
  }
  state_->listener = listen_on_loopback(state_->port);
  acceptor_ = std::thread([state = state_] { state->run(); });
}

LoopbackServer::LoopbackServer(std::vector<Reply> replies, std::optional<TlsIdentity> tls)
    : LoopbackServer(
          [replies = std::move(replies), next = std::size_t{0}](const ReceivedRequest&) mutable {
            if (replies.empty()) {
              return Reply::text(200, "");
            }
            const Reply& reply = replies[std::min(next, replies.size() - 1)];
            ++next;
            return reply;
          },
          std::move(tls)) {}

LoopbackServer::~LoopbackServer() {
  state_->stop = true;
  acceptor_.join();
  state_->workers.join();
  ::close(state_->listener);
  SSL_CTX_free(state_->tls);
}

std::uint16_t LoopbackServer::port() const {
  return state_->port;
}

std::string LoopbackServer::url(std::string_view path) const {
  return std::string(state_->tls != nullptr ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->requests;
}

std::size_t LoopbackServer::connections() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->connections;
}

std::size_t LoopbackServer::failed_writes() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->failed_writes;
}

std::vector<std::string> LoopbackServer::alpn_offers() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->alpn;
}

// ---------------------------------------------------------------------------

struct LoopbackProxy::State {
  std::atomic<bool> stop{false};
  int listener = -1;
  std::uint16_t port = 0;
  SSL_CTX* tls = nullptr;
  mutable std::mutex mutex;
  std::vector<std::string> lines;
  Workers workers;

  // Copies bytes both ways until one side closes or the proxy stops.
  void relay(Stream& client, Stream& server) {
    char chunk[16384];
    Stream* const sides[2] = {&client, &server};
    while (!stop) {
      pollfd entries[2] = {{client.fd(), POLLIN, 0}, {server.fd(), POLLIN, 0}};
      const bool buffered = client.buffered();
      if (::poll(entries, 2, buffered ? 0 : static_cast<int>(kTick.count())) < 0) {
        continue;
      }
      if (buffered) {
        entries[0].revents |= POLLIN;
      }
      for (int i = 0; i < 2; ++i) {
        if ((entries[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
          continue;
        }
        const long n = sides[i]->read(chunk, sizeof chunk, false);
        if (n == Stream::kNothingYet) {
          continue;
        }
        if (n <= 0 || !sides[1 - i]->write(std::string_view(chunk, static_cast<std::size_t>(n)))) {
          return;
        }
      }
    }
  }

  void serve(int fd) {
    SSL* ssl = nullptr;
    if (tls != nullptr && (ssl = accept_tls(tls, fd, stop)) == nullptr) {
      return;
    }
    Stream client(fd, ssl, stop);
    std::string buffer;
    const std::size_t head_length = read_head(client, buffer);
    if (head_length == 0) {
      return;
    }
    const std::string_view head(buffer.data(), head_length);
    const std::string line(head.substr(0, head.find("\r\n")));
    {
      const std::scoped_lock lock(mutex);
      lines.push_back(line);
    }
    const auto first = line.find(' ');
    const auto second = line.rfind(' ');
    const std::string method = line.substr(0, first);
    std::string target = line.substr(first + 1, second - first - 1);
    std::string rest_of_line = line.substr(second);

    std::string authority;
    std::string path = "/";
    if (method == "CONNECT") {
      authority = target;
    } else if (target.starts_with("http://")) {
      const auto slash = target.find('/', 7);
      authority = target.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
      path = slash == std::string::npos ? "/" : target.substr(slash);
    }
    const auto colon = authority.rfind(':');
    const std::string host = authority.substr(0, colon);
    std::uint16_t target_port = method == "CONNECT" ? 443 : 80;
    if (colon != std::string::npos) {
      std::from_chars(authority.data() + colon + 1, authority.data() + authority.size(),
                      target_port);
    }
    // Only loopback servers are reachable through this proxy.
    const int upstream =
        host == "127.0.0.1" || host == "localhost" ? connect_to_loopback(target_port) : -1;
    if (upstream < 0) {
      client.write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    set_timeouts(upstream);
    Stream server(upstream, nullptr, stop);
    if (method == "CONNECT") {
      if (!client.write("HTTP/1.1 200 Connection established\r\n\r\n")) {
        return;
      }
    } else {
      const std::string forwarded =
          method + ' ' + path + rest_of_line + std::string(head.substr(line.size()));
      if (!server.write(forwarded)) {
        return;
      }
    }
    if (buffer.size() > head_length &&
        !server.write(std::string_view(buffer).substr(head_length))) {
      return;
    }
    relay(client, server);
    client.end_sending();
  }

  void run() {
    while (!stop) {
      const int fd = accept_one(listener);
      if (fd >= 0) {
        workers.add(std::thread([this, fd] { serve(fd); }));
      }
    }
  }
};

LoopbackProxy::LoopbackProxy(std::optional<TlsIdentity> tls) : state_(std::make_shared<State>()) {
  ::signal(SIGPIPE, SIG_IGN);
  if (tls) {
    state_->tls = server_context(*tls);
  }
  state_->listener = listen_on_loopback(state_->port);
  acceptor_ = std::thread([state = state_] { state->run(); });
}

LoopbackProxy::~LoopbackProxy() {
  state_->stop = true;
  acceptor_.join();
  state_->workers.join();
  ::close(state_->listener);
  SSL_CTX_free(state_->tls);
}

std::uint16_t LoopbackProxy::port() const {
  return state_->port;
}

std::string LoopbackProxy::url() const {
  return std::string(state_->tls != nullptr ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(state_->port);
}

std::vector<std::string> LoopbackProxy::request_lines() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->lines;
}

std::uint16_t closed_port() {
  std::uint16_t port = 0;
  ::close(listen_on_loopback(port));
  return port;
}

}  // namespace test_support
