#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

/// Header lines in the order they were on the wire, names in their original case.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// One API request exactly as the stand-in received it (every field holds raw bytes).
struct LoggedRequest {
  std::string method;
  std::string target;
  std::string version;
  HeaderList headers;
  std::string body;

  /// The values of every header called `name`, compared without regard to ASCII case.
  [[nodiscard]] std::vector<std::string> header_values(std::string_view name) const;
};

/// An HTTP answer split into its parts.
struct RawAnswer {
  int status = 0;
  HeaderList headers;
  std::string body;
};

/// A running stand-in Zendral service (tests/standin/zendral_standin.py) on 127.0.0.1.
/// The process and its request log are gone when the object is destroyed.
class Standin {
 public:
  struct Options {
    /// Base path of the API, such as "/api"; empty serves it at the root.
    std::string prefix;
  };

  /// Starts the service on an ephemeral port and waits until it listens.
  [[nodiscard]] static std::expected<Standin, std::string> start(const Options& options);
  [[nodiscard]] static std::expected<Standin, std::string> start() { return start(Options{}); }

  Standin(Standin&& other) noexcept;
  Standin& operator=(Standin&& other) noexcept;
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;
  ~Standin();

  /// "http://127.0.0.1:PORT" followed by the prefix: what the client is given as its base URL.
  [[nodiscard]] const std::string& base_url() const { return base_url_; }
  [[nodiscard]] std::uint16_t port() const { return port_; }

  /// Queues misbehaving answers for the next API requests, in order; `answers_json` is one
  /// entry object or an array of them (keys documented in zendral_standin.py).
  [[nodiscard]] testing::AssertionResult queue(std::string_view answers_json) const;
  /// Drops every queued answer that no request has taken yet.
  [[nodiscard]] testing::AssertionResult clear_queue() const;

  /// Every API request received so far, oldest first (control requests are not logged).
  [[nodiscard]] std::expected<std::vector<LoggedRequest>, std::string> requests() const;

  /// The one API request received after the first `seen` ones, or none when
  /// none arrived since; advances `seen` past what arrived. The test fails
  /// when more than one arrived or the log cannot be read.
  [[nodiscard]] std::optional<LoggedRequest> next_request(std::size_t& seen) const;

 private:
  Standin() = default;
  void stop() noexcept;

  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::uint16_t port_ = 0;
  std::string base_url_;
  std::string dir_;
  std::string log_path_;
};

/// Sends `request` byte for byte to 127.0.0.1:`port` and returns every byte the server
/// writes until it closes the connection (bounded in time and size).
[[nodiscard]] std::expected<std::string, std::string> raw_exchange(std::uint16_t port,
                                                                   std::string_view request);

/// Splits one HTTP/1.1 answer into status, headers and body; the body is taken as the rest
/// of the bytes, so the answer must end the connection (ask with "Connection: close").
[[nodiscard]] std::expected<RawAnswer, std::string> parse_answer(std::string_view bytes);

/// An API request for the stand-in with the headers a correct client sends ("Accept",
/// "api-version", and "Content-Type" when `content_type` is not empty), closing afterwards.
[[nodiscard]] std::string api_request(std::string_view method, std::string_view target,
                                      std::string_view content_type = {},
                                      std::string_view body = {});

}  // namespace test_support
