#include "support/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace test_support {

namespace {

// Every blocking call wakes up at least this often to see whether the server stops.
constexpr auto kTick = std::chrono::milliseconds(50);
// read_head gives up once 64 KiB have been buffered without finding the blank line that ends a
// head.
constexpr std::size_t kMaxHead = 64 * 1024;

// Nothing can be tested without the server, so a failure to set it up ends
// the program with the reason (and OpenSSL's, if it has one).
[[noreturn]] void give_up(const char* what) {
  // errno is saved first because fprintf may change it before strerror reads it.
  const int error = errno;
  std::fprintf(stderr, "loopback server: %s (%s)\n", what, std::strerror(error));
  ERR_print_errors_fp(stderr);
  std::abort();
}

// Only ASCII letters are folded, so header names compare the same whatever the locale is.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b) {
  // std::ranges::equal returns false for ranges of different length, so "Host" does not match
  // "Hostname".
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

// Only spaces and tabs are removed, which is what may surround a header value after its colon.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// Binding port 0 lets the kernel choose a free port. getsockname then reads that port back into
// `port`, so tests learn it before any connection is made.
int listen_on_loopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    give_up("no socket");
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
    give_up("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Returns -1 instead of aborting, because an unreachable upstream is an expected case that the
// proxy answers with 502.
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

// tv_sec stays zero and tv_usec becomes 50000, so a blocking recv or send returns EAGAIN every
// tick and the loops around it can check the stop flag.
void set_timeouts(int fd) {
  timeval tick{};
  tick.tv_usec = std::chrono::duration_cast<std::chrono::microseconds>(kTick).count();
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
}

// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. Timeouts and interrupts are retried.
// Returns false both on a hard error and when stopping leaves bytes unsent.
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

// Sleeps in slices of at most one tick. Rounding the remainder up means a leftover of 0.3 ms
// sleeps 1 ms instead of 0, so the loop does not spin.
void pause_for(std::chrono::milliseconds delay, const std::atomic<bool>& stop) {
  const auto until = std::chrono::steady_clock::now() + delay;
  while (!stop && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
        kTick,
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())));
  }
}

// A server context of `identity` (certificate chain, key, further settings).
SSL_CTX* server_context(const TlsIdentity& identity) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr ||
      SSL_CTX_use_certificate_chain_file(ctx, identity.certificate_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, identity.private_key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    give_up(("cannot load the server certificate " + identity.certificate_file).c_str());
  }
  // The hook runs after the certificate and key are loaded, so it can adjust or override anything
  // set so far.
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
  // On a blocking socket with a receive timeout, SSL_accept reports WANT_READ each tick. Looping
  // lets the handshake go on while the stop flag is rechecked between attempts.
  for (;;) {
    const int result = SSL_accept(ssl);
    const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl, result);
    // The error queue is cleared so a stale entry cannot change what a later SSL_get_error reports
    // on this thread.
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

// A listening socket on 127.0.0.1 and the threads that serve it. Each
// connection is served on a thread of its own, so that one that stalls holds
// up no other. The threads take turns: one waits at the listening socket and,
// once it has a connection, hands that waiting to another (starting a new
// thread only when every other one is busy) and serves the connection itself.
// So a connection needs no second thread to wake up before it is served, and
// a long run (a fuzz target's, a benchmark's) does not start a thread per
// connection, which costs several times what a small exchange does.
class Acceptor {
 public:
  // port_ is declared before listener_, so its zero initializer runs first and listen_on_loopback
  // then fills it with the real port.
  Acceptor() : listener_(listen_on_loopback(port_)) {}
  Acceptor(const Acceptor&) = delete;
  Acceptor& operator=(const Acceptor&) = delete;
  // Threads are joined before the listener closes, because one of them may still be polling it.
  ~Acceptor() {
    stop_and_join();
    ::close(listener_);
  }

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] const std::atomic<bool>& stop() const { return stop_; }
  [[nodiscard]] std::size_t accepted() const { return accepted_; }

  // Starts accepting; `serve` owns each descriptor it is given.
  void start(std::function<void(int fd)> serve) {
    // serve_ is set before the first thread exists, and every later thread is spawned from a
    // running one, so no thread can see it empty.
    serve_ = std::move(serve);
    const std::scoped_lock lock(mutex_);
    workers_.emplace_back([this] { take_turns(); });
  }

  // Stops accepting and every connection's calls, and waits for the threads.
  void stop_and_join() {
    {
      // stop_ is set under the mutex so a thread between checking the predicate and blocking in
      // ready_.wait cannot miss the notify_all.
      const std::scoped_lock lock(mutex_);
      stop_ = true;
    }
    ready_.notify_all();
    // No thread starts once stop_ is set.
    for (std::thread& worker : workers_) {
      worker.join();
    }
    workers_.clear();
  }

 private:
  // A new connection, or -1 once the server stops.
  int accept_one() {
    // poll times out every tick so the stop flag is rechecked. A failed accept4 simply goes round
    // again.
    while (!stop_) {
      pollfd entry{listener_, POLLIN, 0};
      if (::poll(&entry, 1, static_cast<int>(kTick.count())) <= 0) {
        continue;
      }
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        set_timeouts(fd);
        ++accepted_;
        return fd;
      }
    }
    return -1;
  }

  // idle_ counts threads waiting for their turn, and listening_ ensures only one thread polls the
  // listener at a time. Example: thread 1 accepts connection A while idle_ is 0, so it spawns
  // thread 2 and wakes it to listen, then serves A. When A ends, thread 1 increments idle_ and
  // waits until the listener is free again.
  void take_turns() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return stop_ || !listening_; });
      --idle_;
      if (stop_) {
        return;
      }
      listening_ = true;
      lock.unlock();
      const int fd = accept_one();
      lock.lock();
      listening_ = false;
      // accept_one returns a negative descriptor only when stop_ is set, so the thread ends.
      if (fd < 0) {
        return;
      }
      if (idle_ == 0 && !stop_) {
        workers_.emplace_back([this] { take_turns(); });
      }
      // Wakes one waiting thread to take over the listener, which listening_ has just marked free.
      ready_.notify_one();
      lock.unlock();
      serve_(fd);
      lock.lock();
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> accepted_{0};
  std::uint16_t port_ = 0;
  int listener_;
  std::function<void(int)> serve_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool listening_ = false;            // whether a thread waits at the listening socket
  std::size_t idle_ = 0;              // threads waiting for their turn to listen
  std::vector<std::thread> workers_;  // grows under mutex_ until stop_ is set
};

// Any status not listed gets the reason "Other". A Reply can give its own reason to avoid this.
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

// A raw reply is sent byte for byte. Otherwise headers go out in their given order, and
// Content-Length is added only if asked for and no framing header is present. Example: body "hi"
// with no headers gives "Content-Length: 2".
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

// Declared here and defined after LoopbackServer::State, because it dereferences that type.
int alpn_select(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
                unsigned int in_length, void* user);

}  // namespace

// ---------------------------------------------------------------------------

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  // The first header whose name matches case-insensitively wins, and later repeats are ignored.
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

// Names are lowercased and kept in order, with duplicates, so tests can check both order and
// repetition.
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

// answer() sends nothing for a silent reply and waits for the client to close.
Reply Reply::silence() {
  Reply reply;
  reply.silent = true;
  return reply;
}

// After::Close makes answer() end the connection once these bytes are written, even if they do not
// form a valid response.
Reply Reply::raw_then_close(std::string bytes) {
  Reply reply;
  reply.raw = std::move(bytes);
  reply.after = After::Close;
  return reply;
}

// ---------------------------------------------------------------------------

Connection::Connection(int fd, SSL* ssl, const std::atomic<bool>& stop, Record record)
    : fd_(fd), ssl_(ssl), stop_(stop), record_(std::move(record)) {}

// The Connection owns both the SSL object and the descriptor, and frees the SSL before closing the
// socket underneath it.
Connection::~Connection() {
  if (ssl_ != nullptr) {
    SSL_free(ssl_);
  }
  ::close(fd_);
}

// OpenSSL may already hold decrypted bytes that poll on the socket cannot see, which relay() needs
// to know.
bool Connection::buffered() const {
  return ssl_ != nullptr && SSL_pending(ssl_) > 0;
}

// Returns a byte count above 0, 0 when the peer has closed, -1 on error or once stopping, and
// kNothingYet when `wait` is false and nothing is ready. A waiting read spins on the receive
// timeout so the stop flag stays observed.
long Connection::read(char* buffer, std::size_t size, bool wait) {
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
      // SSL_ERROR_SYSCALL, which covers a TCP close without close_notify, is reported as end of
      // stream, not as an error.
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

bool Connection::write(std::string_view bytes) {
  if (ssl_ == nullptr) {
    return send_all(fd_, bytes, stop_);
  }
  // Partial TLS writes are resumed from where they stopped, and WANT_READ or WANT_WRITE from a
  // send timeout are retried until stop.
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

// TLS sends close_notify. Plain TCP half-closes the write side. In both cases the peer's further
// bytes can still be read.
void Connection::end_sending() {
  if (ssl_ != nullptr) {
    SSL_shutdown(ssl_);
    ERR_clear_error();
  } else {
    ::shutdown(fd_, SHUT_WR);
  }
}

// Drains and discards input with the default waiting read until the peer closes, an error occurs,
// or the server stops.
void Connection::wait_for_close() {
  char scratch[4096];
  while (read(scratch, sizeof scratch) > 0) {
  }
}

void Connection::hold() {
  while (!stop_) {
    // POLLRDHUP reports the peer's half-close without consuming any data still queued on the
    // socket.
    pollfd entry{fd_, POLLRDHUP, 0};
    if (::poll(&entry, 1, static_cast<int>(kTick.count())) > 0 &&
        (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
      return;
    }
  }
}

void Connection::pause(std::chrono::milliseconds delay) const {
  pause_for(delay, stop_);
}

bool Connection::stopping() const {
  return stop_;
}

// Returns the head's length including its blank line: "GET / HTTP/1.1\r\n\r\n" gives 14 + 4 = 18.
// Bytes past the head stay in buffer_ for the body or the next pipelined request. Returns 0 on
// close, error or an oversized head.
std::size_t Connection::read_head() {
  for (;;) {
    if (const auto end = buffer_.find("\r\n\r\n"); end != std::string::npos) {
      return end + 4;
    }
    if (buffer_.size() > kMaxHead) {
      return 0;
    }
    char chunk[4096];
    const long n = read(chunk, sizeof chunk);
    if (n <= 0) {
      return 0;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<ReceivedRequest> Connection::read_request() {
  const std::size_t head_length = read_head();
  if (head_length == 0) {
    return std::nullopt;
  }
  ReceivedRequest request;
  request.head = buffer_.substr(0, head_length);
  std::string_view rest(request.head);
  rest.remove_suffix(4);
  const auto line_end = rest.find("\r\n");
  const std::string_view line = rest.substr(0, line_end);
  const auto first = line.find(' ');
  const auto second = line.rfind(' ');
  // The line splits at its first and last space, so "GET /x HTTP/1.1" gives target "/x". A line
  // with a single space is rejected.
  if (first == std::string_view::npos || second == first) {
    return std::nullopt;
  }
  request.method = std::string(line.substr(0, first));
  request.target = std::string(line.substr(first + 1, second - first - 1));
  // A head with only a request line leaves `rest` empty, so the header loop never runs.
  rest = line_end == std::string_view::npos ? std::string_view{} : rest.substr(line_end + 2);
  std::size_t content_length = 0;
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const auto field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    const auto colon = field.find(':');
    // Lines without a colon are skipped, not treated as an error.
    if (colon == std::string_view::npos) {
      continue;
    }
    const auto name = field.substr(0, colon);
    const auto value = trim(field.substr(colon + 1));
    if (iequals(name, "Content-Length")) {
      // A later Content-Length overwrites an earlier one, and a value from_chars cannot parse
      // leaves the previous number in place.
      std::from_chars(value.data(), value.data() + value.size(), content_length);
    }
    request.headers.emplace_back(std::string(name), std::string(value));
  }
  // Removing the head leaves buffer_ starting with the body, which is read until Content-Length
  // bytes are present.
  buffer_.erase(0, head_length);
  while (buffer_.size() < content_length) {
    char chunk[4096];
    const long n = read(chunk, sizeof chunk);
    if (n <= 0) {
      return std::nullopt;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
  request.body = buffer_.substr(0, content_length);
  buffer_.erase(0, content_length);
  // Only requests that arrived complete are recorded.
  if (record_) {
    record_(request);
  }
  return request;
}

// ---------------------------------------------------------------------------

ConnectionScript serve_static_files(std::vector<StaticFile> files) {
  struct Route {
    std::string path;
    std::string head;  // status line and headers, up to the blank line
    std::string content;
  };
  // Heads are built once, and the routes are shared read-only by every connection thread through
  // the shared_ptr the lambda captures.
  auto routes = std::make_shared<std::vector<Route>>();
  for (StaticFile& file : files) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(file.content.size()) + "\r\nConnection: close\r\n\r\n";
    routes->push_back({std::move(file.path), std::move(head), std::move(file.content)});
  }
  return [routes = std::shared_ptr<const std::vector<Route>>(std::move(routes))](
             Connection& connection) {
    // Head and body go out as two writes; without this the body's last
    // segment could wait for the client's delayed acknowledgement of the head.
    const int yes = 1;
    ::setsockopt(connection.fd(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    const auto request = connection.read_request();
    if (!request) {
      return;
    }
    const auto route = std::ranges::find_if(*routes, [&](const Route& r) {
      // Only GET with an exact target match is served. Anything else, including a query-string
      // variant, gets the 404.
      return request->method == "GET" && request->target == r.path;
    });
    if (route == routes->end()) {
      connection.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (connection.write(route->head)) {
      connection.write(route->content);
    }
    connection.end_sending();
  };
}

// ---------------------------------------------------------------------------

struct LoopbackServer::State {
  Acceptor acceptor;
  SSL_CTX* tls = nullptr;
  Handler handler;
  ConnectionScript script;
  // handler_mutex serializes handler calls across connection threads, so a stateful handler such
  // as the reply list needs no locking of its own. `mutex` guards requests, failed_writes and
  // alpn.
  std::mutex handler_mutex;
  mutable std::mutex mutex;
  std::vector<ReceivedRequest> requests;
  std::size_t failed_writes = 0;
  std::vector<std::string> alpn;

  ~State() {
    // The connections end before the TLS context they use.
    acceptor.stop_and_join();
    SSL_CTX_free(tls);
  }

  void start() {
    acceptor.start([this](int fd) { serve(fd); });
  }

  void serve(int fd) {
    SSL* ssl = nullptr;
    // accept_tls closes `fd` itself when the handshake fails, so returning here leaks nothing.
    if (tls != nullptr && (ssl = accept_tls(tls, fd, acceptor.stop())) == nullptr) {
      return;
    }
    Connection connection(fd, ssl, acceptor.stop(), [this](const ReceivedRequest& request) {
      const std::scoped_lock lock(mutex);
      requests.push_back(request);
    });
    if (script) {
      script(connection);
    } else {
      answer(connection);
    }
  }

  // Answers each request on `connection` with the handler's reply.
  void answer(Connection& connection) {
    const std::atomic<bool>& stop = acceptor.stop();
    for (;;) {
      auto request = connection.read_request();
      if (!request) {
        return;
      }
      Reply reply;
      {
        const std::scoped_lock lock(handler_mutex);
        reply = handler(*request);
      }
      // The delay is served before any reply bytes and is cut short when the server stops.
      pause_for(reply.delay, stop);
      if (reply.silent) {
        connection.wait_for_close();
        return;
      }
      bool written = connection.write(render(reply));
      if (written && !reply.later.empty()) {
        pause_for(reply.later_delay, stop);
        written = connection.write(reply.later);
      }
      if (!written) {
        // Writes also fail when stopping, so only failures while running are counted.
        if (!stop) {
          const std::scoped_lock lock(mutex);
          ++failed_writes;
        }
        return;
      }
      switch (reply.after) {
        case Reply::After::KeepAlive:
          continue;
        case Reply::After::Close:
          // Close on TLS first sends close_notify. CloseWithoutNotify leaves the destructor to
          // drop the socket without it.
          if (connection.tls()) {
            connection.end_sending();
          }
          return;
        case Reply::After::CloseWithoutNotify:
          return;
        case Reply::After::Stall:
          connection.wait_for_close();
          return;
        case Reply::After::EndSendingThenStall:
          connection.end_sending();
          connection.wait_for_close();
          return;
      }
    }
  }
};

namespace {

// The offer is the wire list of length-prefixed names. For example, bytes 2,'h','2',8,"http/1.1"
// record "h2,http/1.1". The min() keeps a length prefix that runs past the end inside `in`.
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
  // NOACK lets the handshake go on without ALPN when http/1.1 is not offered.
  return http11 ? SSL_TLSEXT_ERR_OK : SSL_TLSEXT_ERR_NOACK;
}

// Set-up shared by both kinds of server: the TLS context, then accepting.
std::shared_ptr<LoopbackServer::State> start_server(LoopbackServer::Handler handler,
                                                    ConnectionScript script,
                                                    const std::optional<TlsIdentity>& tls) {
  // OpenSSL writes to a socket the client may have closed; that must fail
  // as a write, not end the test program (the program itself does the same).
  ::signal(SIGPIPE, SIG_IGN);
  auto state = std::make_shared<LoopbackServer::State>();
  state->handler = std::move(handler);
  state->script = std::move(script);
  if (tls) {
    state->tls = server_context(*tls);
    // The callback gets the raw State pointer. That works because ~State frees the context only
    // after every connection has ended.
    SSL_CTX_set_alpn_select_cb(state->tls, alpn_select, state.get());
  }
  // The context and the handler are in place before accepting begins, so the first connection
  // already sees them.
  state->start();
  return state;
}

}  // namespace

LoopbackServer::LoopbackServer(Handler handler, std::optional<TlsIdentity> tls)
    : state_(start_server(std::move(handler), nullptr, tls)) {}

LoopbackServer::LoopbackServer(std::vector<Reply> replies, std::optional<TlsIdentity> tls)
    : LoopbackServer(
          [replies = std::move(replies), next = std::size_t{0}](const ReceivedRequest&) mutable {
            // Each request takes the next reply, and the last one repeats once the list runs out.
            // With two replies, the third request gets the second again. `next` changes only under
            // handler_mutex.
            if (replies.empty()) {
              return Reply::text(200, "");
            }
            const Reply& reply = replies[std::min(next, replies.size() - 1)];
            ++next;
            return reply;
          },
          std::move(tls)) {}

LoopbackServer::LoopbackServer(ConnectionScript script, std::optional<TlsIdentity> tls)
    : state_(start_server(nullptr, std::move(script), tls)) {}

LoopbackServer::~LoopbackServer() = default;

std::uint16_t LoopbackServer::port() const {
  return state_->acceptor.port();
}

std::string LoopbackServer::url(std::string_view path) const {
  return std::string(state_->tls != nullptr ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->requests;
}

void LoopbackServer::forget_requests() {
  const std::scoped_lock lock(state_->mutex);
  state_->requests.clear();
}

std::size_t LoopbackServer::connections() const {
  // Counts every accepted socket, including those whose TLS handshake later failed.
  return state_->acceptor.accepted();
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
  Acceptor acceptor;
  SSL_CTX* tls = nullptr;
  mutable std::mutex mutex;
  std::vector<std::string> lines;

  ~State() {
    acceptor.stop_and_join();
    SSL_CTX_free(tls);
  }

  // Copies bytes both ways until one side closes or the proxy stops.
  void relay(Connection& client, Connection& server) {
    char chunk[16384];
    Connection* const sides[2] = {&client, &server};
    while (!acceptor.stop()) {
      pollfd entries[2] = {{client.fd(), POLLIN, 0}, {server.fd(), POLLIN, 0}};
      // With TLS data already decrypted, poll uses a zero timeout and the client is treated as
      // readable, since the socket may show nothing.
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
        // kNothingYet appears when poll saw socket bytes but no full TLS record is ready yet.
        if (n == Connection::kNothingYet) {
          continue;
        }
        // Either a close on one side or a failed write to the other ends the whole relay.
        if (n <= 0 || !sides[1 - i]->write(std::string_view(chunk, static_cast<std::size_t>(n)))) {
          return;
        }
      }
    }
  }

  void serve(int fd) {
    const std::atomic<bool>& stop = acceptor.stop();
    SSL* ssl = nullptr;
    if (tls != nullptr && (ssl = accept_tls(tls, fd, stop)) == nullptr) {
      return;
    }
    Connection client(fd, ssl, stop);
    const std::size_t head_length = client.read_head();
    if (head_length == 0) {
      return;
    }
    // buffer_ may already hold body or tunnel bytes past the head, which are forwarded after the
    // head below.
    const std::string& buffer = client.buffer_;
    const std::string head = buffer.substr(0, head_length);
    const std::string line = head.substr(0, head.find("\r\n"));
    {
      const std::scoped_lock lock(mutex);
      lines.push_back(line);
    }
    const auto first = line.find(' ');
    const auto second = line.rfind(' ');
    const std::string method = line.substr(0, first);
    std::string target = line.substr(first + 1, second - first - 1);
    // The slice starts at the last space, so it keeps the leading space before the protocol, for
    // example " HTTP/1.1".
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
    // Without an explicit port, CONNECT assumes 443 and plain requests assume 80.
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
    Connection server(upstream, nullptr, stop);
    if (method == "CONNECT") {
      if (!client.write("HTTP/1.1 200 Connection established\r\n\r\n")) {
        return;
      }
    } else {
      // The absolute target is rewritten to its path. The protocol and every header line are kept
      // byte for byte.
      const std::string forwarded = method + ' ' + path + rest_of_line + head.substr(line.size());
      if (!server.write(forwarded)) {
        return;
      }
    }
    if (buffer.size() > head_length &&
        !server.write(std::string_view(buffer).substr(head_length))) {
      return;
    }
    relay(client, server);
    // The client learns the tunnel has ended through a half-close or close_notify before its
    // Connection closes.
    client.end_sending();
  }
};

LoopbackProxy::LoopbackProxy(std::optional<TlsIdentity> tls) : state_(std::make_shared<State>()) {
  ::signal(SIGPIPE, SIG_IGN);
  if (tls) {
    state_->tls = server_context(*tls);
  }
  // The acceptor already listens from construction, but serving starts only after `tls` is set, so
  // no connection sees it unset.
  state_->acceptor.start([state = state_.get()](int fd) { state->serve(fd); });
}

LoopbackProxy::~LoopbackProxy() = default;

std::uint16_t LoopbackProxy::port() const {
  return state_->acceptor.port();
}

std::string LoopbackProxy::url() const {
  return std::string(state_->tls != nullptr ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port());
}

std::vector<std::string> LoopbackProxy::request_lines() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->lines;
}

std::uint16_t closed_port() {
  // The port had a listener, which is closed before this returns, so at that moment nothing is
  // listening on it.
  std::uint16_t port = 0;
  ::close(listen_on_loopback(port));
  return port;
}

}  // namespace test_support
