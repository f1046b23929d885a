#include "platform/http/answer_head.hpp"

namespace platform::http {

namespace {

constexpr std::string_view kNoStatus = "no usable status code";

}  // namespace

bool AnswerHead::note_line(CURL* easy, std::string_view line) {
  if (complete_) {
    return true;  // trailers after a chunked body: not part of the head
  }
  if (++lines_ > kMaxLines) {
    return false;
  }
  // libcurl ends a head at the first line that begins with CR or LF,
  // whatever follows on that line.
  const bool blank = !line.empty() && (line.front() == '\r' || line.front() == '\n');
  if (!blank && !at_status_line_ && !line.starts_with(' ') && !line.starts_with('\t')) {
    ++fields_in_head_;  // a folded line continues the field above it
  }
  at_status_line_ = blank;
  if (blank) {
    // A 1xx answer is interim and another head follows, except 101: after
    // it the connection no longer speaks HTTP/1.1, and libcurl takes its
    // head as the final one.
    long code = 0;
    if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) {
      code = 0;
    }
    complete_ = code < 100 || code > 199 || code == 101;
    if (!complete_) {
      interim_fields_ += fields_in_head_;
      fields_in_head_ = 0;
    }
  }
  return true;
}

void AnswerHead::body_began() {
  complete_ = true;
}

std::optional<std::string> AnswerHead::take(CURL* easy) {
  long code = 0;
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code < 100 ||
      code > 999) {
    return std::string(kNoStatus);
  }
  status_ = static_cast<std::uint16_t>(code);
  // libcurl files the head of a 101 among the interim heads, after the
  // fields of those that came before it.
  const unsigned origin = code == 101 ? CURLH_1XX : CURLH_HEADER;
  std::size_t skip = code == 101 ? interim_fields_ : 0;
  headers_ = HeaderMap();
  for (curl_header* field = curl_easy_nextheader(easy, origin, -1, nullptr); field != nullptr;
       field = curl_easy_nextheader(easy, origin, -1, field)) {
    if (skip > 0) {
      --skip;
      continue;
    }
    std::string_view value(field->value);
    // libcurl 7.88 keeps the line end as the value of a field whose value
    // is empty or blank ("Name:\r\n"); any other value it trims itself.
    if (value == "\r" || value == "\n") {
      value = {};
    }
    headers_.append(field->name, std::string(value));
  }
  return std::nullopt;
}

}  // namespace platform::http
