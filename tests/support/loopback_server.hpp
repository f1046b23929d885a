#pragma once

#include <openssl/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// The one server on 127.0.0.1 that the tests, the fuzz targets and the
// benchmarks share. It needs no GoogleTest: a failure to set it up (no socket
// on loopback, an unreadable certificate) is written to standard error and
// aborts the program, as nothing can be tested without it.

namespace test_support {

/// A certificate chain and its private key, as PEM files.
struct TlsIdentity {
  std::string certificate_file;
  std::string private_key_file;
  /// Further settings of the server's OpenSSL context (versions, suites).
  std::function<void(SSL_CTX*)> configure;
};

/// One request as the server read it off the wire.
struct ReceivedRequest {
  std::string method;
  std::string target;
  /// Header fields in the order received, names as written by the client.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  /// The exact bytes of the request line and header fields, blank line included.
  std::string head;

  /// The first value of `name` (compared without regard to case), if any.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
  /// The header names, lower-cased, in the order received.
  [[nodiscard]] std::vector<std::string> header_names() const;
};

/// What the server does with one request.
struct Reply {
  enum class After {
    KeepAlive,           // wait for the next request on the same connection
    Close,               // close the connection once the answer is written
    CloseWithoutNotify,  // the same, but on TLS without TLS's close message
    Stall,               // keep the connection open, sending nothing more, until the client leaves
    // End the sending side alone, then read on (discarding) until the
    // client leaves: on TLS by TLS's close message, the TCP connection left
    // open both ways; plain, by ending TCP's sending side.
    EndSendingThenStall,
  };

  std::uint16_t status = 200;
  /// The reason phrase; empty picks a standard one.
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  /// Adds "Content-Length" for the body unless the headers already hold
  /// Content-Length or Transfer-Encoding.
  bool content_length = true;
  /// When set, exactly these bytes are written instead of status line,
  /// headers and body (for malformed answers).
  std::optional<std::string> raw;
  /// Waits this long before writing anything.
  std::chrono::milliseconds delay{0};
  /// Written after the answer once `later_delay` has passed (a body that
  /// arrives slowly).
  std::string later;
  std::chrono::milliseconds later_delay{0};
  /// When set, nothing at all is written: the connection then stalls.
  bool silent = false;
  After after = After::KeepAlive;

  /// A status with a body (and Content-Length).
  [[nodiscard]] static Reply text(std::uint16_t status, std::string body);
  /// A redirect answer with the Location header.
  [[nodiscard]] static Reply redirect(std::uint16_t status, std::string location);
  /// Reads the request and never answers.
  [[nodiscard]] static Reply silence();
  /// Writes `bytes` as they are, then closes the connection.
  [[nodiscard]] static Reply raw_then_close(std::string bytes);
};

class Connection;
/// What a server in its per-connection mode does with each connection, on
/// that connection's own thread; the connection closes when it returns.
using ConnectionScript = std::function<void(Connection&)>;

/// A file served whole by serve_static_files.
struct StaticFile {
  /// The request target that gets it ("/intents/m50").
  std::string path;
  std::string content;
};

/// A script that serves `files` fast, for whole-process benchmarks: it
/// answers GET of a file's path with 200, Content-Type application/json,
/// Content-Length and the file's bytes (written from the one copy held, never
/// copied per request), any other request with 404 and an empty body; one
/// request per connection ("Connection: close"), then the connection ends.
[[nodiscard]] ConnectionScript serve_static_files(std::vector<StaticFile> files);

/// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, on its own
/// threads (one per connection). It answers each request from the handler,
/// or runs a script per connection, and records every request read. Stops,
/// closing every connection, on destruction. Making one ignores SIGPIPE in
/// the whole process.
class LoopbackServer {
 public:
  /// Called once per request (one call at a time, on a server thread).
  using Handler = std::function<Reply(const ReceivedRequest&)>;

  /// A server answering with `handler`; with `tls`, it speaks HTTPS.
  explicit LoopbackServer(Handler handler, std::optional<TlsIdentity> tls = std::nullopt);
  /// A server answering the n-th request with the n-th reply, and every
  /// request past the list with its last reply.
  explicit LoopbackServer(std::vector<Reply> replies,
                          std::optional<TlsIdentity> tls = std::nullopt);
  /// A server that runs `script` for each connection, for what no reply
  /// says: resetting a connection, never reading, writing piece by piece.
  explicit LoopbackServer(ConnectionScript script, std::optional<TlsIdentity> tls = std::nullopt);
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  [[nodiscard]] std::uint16_t port() const;
  /// "http://127.0.0.1:PORT" (or https) followed by `path`.
  [[nodiscard]] std::string url(std::string_view path = "/") const;
  /// The requests received so far, in order.
  [[nodiscard]] std::vector<ReceivedRequest> requests() const;
  /// Drops the requests recorded so far: a user that runs for long and never
  /// looks at them (a fuzz target) keeps its memory flat.
  void forget_requests();
  /// The number of connections accepted so far.
  [[nodiscard]] std::size_t connections() const;
  /// The number of answers whose writing failed because the client went
  /// away before taking all of it.
  [[nodiscard]] std::size_t failed_writes() const;
  /// The ALPN protocol lists clients offered on TLS connections (each as
  /// its protocol names joined by ",").
  [[nodiscard]] std::vector<std::string> alpn_offers() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

/// A forwarding HTTP proxy on 127.0.0.1: plain requests in absolute form are
/// forwarded, CONNECT opens a tunnel. It reaches only loopback servers.
/// Stops on destruction.
class LoopbackProxy {
 public:
  /// With `tls`, clients speak TLS to the proxy itself (an HTTPS proxy); the
  /// proxy then ends that TLS with its close message when the tunnel or the
  /// answer ends.
  explicit LoopbackProxy(std::optional<TlsIdentity> tls = std::nullopt);
  LoopbackProxy(const LoopbackProxy&) = delete;
  LoopbackProxy& operator=(const LoopbackProxy&) = delete;
  ~LoopbackProxy();

  [[nodiscard]] std::uint16_t port() const;
  /// "http://127.0.0.1:PORT" (or https).
  [[nodiscard]] std::string url() const;
  /// The request line of each request the proxy handled, in order
  /// ("GET http://127.0.0.1:1234/x HTTP/1.1", "CONNECT 127.0.0.1:1234 HTTP/1.1").
  [[nodiscard]] std::vector<std::string> request_lines() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

/// One accepted connection, plain or TLS (the TLS handshake done), as a
/// script sees it. Every call gives up when the server stops.
class Connection {
 public:
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  /// Reads one request: its head and a body of Content-Length bytes, and
  /// records it in the server's requests(). None when the client leaves, the
  /// server stops, or the head has no request line or passes 64 KiB.
  [[nodiscard]] std::optional<ReceivedRequest> read_request();
  /// Whether all of `bytes` went out before the client left.
  bool write(std::string_view bytes);
  /// Says that nothing more will be sent: TLS's close message, or on plain
  /// TCP the end of the sending side.
  void end_sending();
  /// Reads on, discarding, until the client leaves.
  void wait_for_close();
  /// Neither reads nor writes until the client leaves: what it sends stays
  /// unread in the socket's buffers.
  void hold();
  /// Waits `delay`, or less when the server stops.
  void pause(std::chrono::milliseconds delay) const;
  /// Whether the server is stopping.
  [[nodiscard]] bool stopping() const;
  /// The socket, for options no call here covers (SO_LINGER of 0 for a
  /// reset when the connection closes, TCP_NODELAY). Never read or written
  /// directly on TLS.
  [[nodiscard]] int fd() const { return fd_; }

 private:
  friend struct LoopbackServer::State;
  friend struct LoopbackProxy::State;
  using Record = std::function<void(const ReceivedRequest&)>;

  Connection(int fd, SSL* ssl, const std::atomic<bool>& stop, Record record = nullptr);

  // What read returns, when not asked to wait, while no whole TLS record is in.
  static constexpr long kNothingYet = -2;
  // Bytes read (> 0), 0 at the end of the stream, -1 on failure or stop;
  // without `wait`, kNothingYet when nothing can be read at once.
  long read(char* buffer, std::size_t size, bool wait = true);
  // Reads until `buffer_` holds a whole head ("\r\n\r\n"); its length, or 0.
  std::size_t read_head();
  // Whether TLS holds bytes already read off the socket, which polling the
  // socket would not show.
  [[nodiscard]] bool buffered() const;
  [[nodiscard]] bool tls() const { return ssl_ != nullptr; }

  int fd_;
  SSL* ssl_;
  const std::atomic<bool>& stop_;
  Record record_;
  // Bytes read past the last request (a pipelined one's beginning).
  std::string buffer_;
};

/// A port on 127.0.0.1 where nothing listens (connections are refused).
[[nodiscard]] std::uint16_t closed_port();

}  // namespace test_support
