#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/http/header_map.hpp"

namespace platform::http {

/// The head of one answer as libcurl parsed it. libcurl reads the status
/// line and the field lines (folded lines joined, malformed lines refused);
/// this learns from the lines it hands over where the final head ends, then
/// takes the status code and the fields from libcurl. Where libcurl is more
/// lenient than HTTP/1.1 allows about the framing of an answer (a status
/// line it reads past, Content-Length values it reads in part), this refuses
/// the answer: nothing of it can be trusted.
class AnswerHead {
 public:
  /// The most lines that the heads of one answer (interim 1xx heads
  /// included) may hold. Reading fields back from libcurl costs time in the
  /// square of their number; real answers hold a few dozen.
  static constexpr std::size_t kMaxLines = 1000;

  /// Notes a line of a head as libcurl hands it over, line end included.
  /// Fails (false, with the reason in refusal()) when the heads hold more
  /// than kMaxLines lines, or a status line is not one of HTTP/1.0 or 1.1
  /// with a code of three digits.
  [[nodiscard]] bool note_line(CURL* easy, std::string_view line);

  /// Why note_line failed.
  [[nodiscard]] std::string_view refusal() const { return refusal_; }

  /// Notes that libcurl hands over body bytes: it has taken the head before
  /// them as the final one.
  void body_began();

  /// Whether the final head is complete: a blank line ended a head that is
  /// not an interim one.
  [[nodiscard]] bool complete() const { return complete_; }

  /// Takes the status and the fields of the final head from libcurl (once
  /// complete). Fails with the cause text when libcurl holds no status a
  /// client can use, or the Content-Length fields give no single length.
  [[nodiscard]] std::expected<void, std::string> take(CURL* easy);

  [[nodiscard]] std::uint16_t status() const { return status_; }
  /// Names in lower case, grouped as HeaderMap groups them.
  [[nodiscard]] const HeaderMap& headers() const { return headers_; }

 private:
  std::string_view refusal_;
  std::size_t lines_ = 0;
  bool at_status_line_ = true;
  std::size_t fields_in_head_ = 0;
  std::size_t interim_fields_ = 0;
  bool complete_ = false;
  std::uint16_t status_ = 0;
  HeaderMap headers_;
};

}  // namespace platform::http
