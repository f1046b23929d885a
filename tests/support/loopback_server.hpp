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

/// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, on its own
/// threads (one per connection). It records every request and answers each
/// from the handler. Stops, closing every connection, on destruction.
/// Making one ignores SIGPIPE in the whole process.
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
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  [[nodiscard]] std::uint16_t port() const;
  /// "http://127.0.0.1:PORT" (or https) followed by `path`.
  [[nodiscard]] std::string url(std::string_view path = "/") const;
  /// The requests received so far, in order.
  [[nodiscard]] std::vector<ReceivedRequest> requests() const;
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
  std::thread acceptor_;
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
  std::thread acceptor_;
};

/// A port on 127.0.0.1 where nothing listens (connections are refused).
[[nodiscard]] std::uint16_t closed_port();

}  // namespace test_support
