#pragma once

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "platform/http/answer_head.hpp"
#include "platform/http/proxy_selector.hpp"
#include "platform/http/request.hpp"
#include "platform/http/tls_policy.hpp"

namespace platform::http {

/// One exchange over libcurl's multi interface: a request sent hop by hop
/// (each redirect is a new hop, with a transfer of its own), the final
/// answer's head taken, its body held back until it is asked for. A hop
/// whose answer arrived whole leaves its connection in the multi handle's
/// cache, where the next hop to the same origin may take it up again.
/// Everything runs on the calling thread until one deadline for the whole
/// exchange.
class Transfer {
 public:
  using Clock = std::chrono::steady_clock;

  Transfer(Request request, Clock::time_point deadline);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();

  /// The request of the current hop; a redirect changes it in place.
  [[nodiscard]] Request& request() { return request_; }

  /// Sends the current request in a new hop and waits until its answer's
  /// final head is in. Fails with the cause text.
  [[nodiscard]] std::expected<void, std::string> exchange_head(
      std::chrono::milliseconds connect_timeout, const ProxySelector& proxies);

  /// The head of the current hop's answer (complete after exchange_head).
  [[nodiscard]] const AnswerHead& head() const { return hop_.head; }

  /// Reads the rest of the current hop's body. Fails with the cause text.
  [[nodiscard]] std::expected<std::string, std::string> read_body();

  /// Ends the current hop; a transfer not yet finished loses its connection,
  /// so nothing more of its body is read.
  void end_hop();

 private:
  struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };
  struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };
  struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };

  /// Everything of one hop; a new hop starts from a fresh one.
  struct Hop {
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, ListDeleter> header_list;
    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    AnswerHead head;
    TlsState tls;
    bool delimited_by_close = false;
    bool head_refused = false;
    bool reading_body = false;
    std::string body;
    // The body outgrew the memory the process may have; the transfer ended.
    bool body_out_of_memory = false;
    bool finished = false;
    CURLcode result = CURLE_OK;
  };

  enum class Drive { Ready, Finished, TimedOut };

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user);

  [[nodiscard]] std::expected<void, std::string> start_hop(
      std::chrono::milliseconds connect_timeout, const ProxySelector& proxies);
  template <class Ready>
  Drive drive(Ready ready);
  [[nodiscard]] std::string reason() const;
  // Whether the answer's body runs until the connection ends.
  [[nodiscard]] bool delimited_by_close() const;

  Request request_;
  Clock::time_point deadline_;
  std::unique_ptr<CURLM, MultiDeleter> multi_;
  Hop hop_;
};

/// Sets up libcurl for the whole process. Fails with the reason when it
/// cannot serve (not initialised, not built on OpenSSL, or refusing a
/// setting).
[[nodiscard]] std::expected<void, std::string> check_transfer_support();

}  // namespace platform::http
