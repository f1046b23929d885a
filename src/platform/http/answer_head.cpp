#include "platform/http/answer_head.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

#include "platform/text/ascii.hpp"

namespace platform::http {

namespace {

constexpr std::string_view kNoStatus = "no usable status code";
constexpr std::string_view kTooManyLines = "answer head of too many lines";
constexpr std::string_view kBadStatusLine = "malformed status line";
constexpr std::string_view kBadContentLength = "invalid or differing Content-Length";

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return text::is_ascii_digit(c); });
}

// libcurl reads a status line leniently: "HTTP/" in any case, versions
// other than 1.x, a code of the first three digits whatever follows them
// ("200x"); and a line that begins with "HTTP/" but whose version it cannot
// read it takes as "HTTP/1.0 200", whatever code the line gives. RFC 9112
// section 4 leaves nothing to recover from such a line. This checks the one
// line libcurl has just read against what libcurl made of it: the version
// as libcurl reads it must be 1.0 or 1.1 and as written one digit, a period
// and one digit; the code as written three digits followed by a space or
// the line end, and the code libcurl holds. libcurl skips several spaces
// before the code, and so does this.
bool status_line_valid(CURL* easy, std::string_view line) {
  long version = CURL_HTTP_VERSION_NONE;
  long code = 0;
  if (curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version) != CURLE_OK ||
      (version != CURL_HTTP_VERSION_1_0 && version != CURL_HTTP_VERSION_1_1) ||
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) {
    return false;
  }
  const auto digit = [](char c) { return text::is_ascii_digit(c); };
  // "HTTP/", a digit, ".", a digit, then at least one space.
  if (line.size() < 9 || !line.starts_with("HTTP/") || !digit(line[5]) || line[6] != '.' ||
      !digit(line[7]) || line[8] != ' ') {
    return false;
  }
  const std::size_t code_at = line.find_first_not_of(' ', 8);
  if (code_at == std::string_view::npos || line.size() - code_at < 3) {
    return false;
  }
  const std::string_view written = line.substr(code_at, 3);
  const std::string_view rest = line.substr(code_at + 3);
  return all_digits(written) &&
         (written[0] - '0') * 100 + (written[1] - '0') * 10 + (written[2] - '0') == code &&
         (rest.empty() || rest.front() == ' ' || rest == "\r\n" || rest == "\n");
}

// The length a Content-Length field value gives: one decimal number, or the
// same number repeated as a list ("30, 30", which RFC 9110 section 8.6
// allows a recipient to take as 30). None for anything else, and for a
// number beyond what libcurl counts in (it would read such a body until the
// connection ends).
std::optional<curl_off_t> content_length(std::string_view value) {
  std::optional<curl_off_t> length;
  for (;;) {
    const std::size_t comma = value.find(',');
    std::string_view element = value.substr(0, comma);
    const std::size_t first = element.find_first_not_of(" \t");
    element = first == std::string_view::npos
                  ? std::string_view()
                  : element.substr(first, element.find_last_not_of(" \t") - first + 1);
    curl_off_t number = 0;
    if (!all_digits(element) ||
        std::from_chars(element.data(), element.data() + element.size(), number).ec !=
            std::errc() ||
        (length && *length != number)) {
      return std::nullopt;
    }
    length = number;
    if (comma == std::string_view::npos) {
      return length;
    }
    value.remove_prefix(comma + 1);
  }
}

}  // namespace

bool AnswerHead::note_line(CURL* easy, std::string_view line) {
  if (complete_) {
    return true;  // trailers after a chunked body: not part of the head
  }
  if (++lines_ > kMaxLines) {
    refusal_ = kTooManyLines;
    return false;
  }
  // libcurl ends a head at the first line that begins with CR or LF,
  // whatever follows on that line.
  const bool blank = !line.empty() && (line.front() == '\r' || line.front() == '\n');
  // Every status line, those of interim heads included: libcurl reads
  // them all alike.
  if (!blank && at_status_line_ && !status_line_valid(easy, line)) {
    refusal_ = kBadStatusLine;
    return false;
  }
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

std::expected<void, std::string> AnswerHead::take(CURL* easy) {
  long code = 0;
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code < 100 ||
      code > 999) {
    return std::unexpected(std::string(kNoStatus));
  }
  status_ = static_cast<std::uint16_t>(code);
  // libcurl files the head of a 101 among the interim heads, after the
  // fields of those that came before it.
  const unsigned origin = code == 101 ? CURLH_1XX : CURLH_HEADER;
  std::size_t skip = code == 101 ? interim_fields_ : 0;
  headers_ = HeaderMap();
  // RFC 9112 section 6.3: a Content-Length that is not a number, or fields
  // that give differing lengths, leave no way to tell where the body ends;
  // libcurl would take the leading digits of the last field ("30abc" as 30,
  // "0x1e" as 0). Checked whatever Transfer-Encoding says: a server must not
  // send both, and a head that does and cannot even state a length is not
  // one to guess at.
  std::optional<curl_off_t> length;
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
    if (text::equals_ignoring_ascii_case(field->name, "content-length")) {
      const auto announced = content_length(value);
      if (!announced || (length && *length != *announced)) {
        return std::unexpected(std::string(kBadContentLength));
      }
      length = announced;
    }
    headers_.append(field->name, std::string(value));
  }
  return {};
}

}  // namespace platform::http
