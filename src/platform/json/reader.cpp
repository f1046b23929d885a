/*
 * Implements a pull reader that walks one JSON document with a single byte cursor, without copying
 * the input. Typed readers drive it step by step: container steps walk objects and arrays, enter
 * and leave bound nesting, scalar readers decode strings and numbers, and skip checks the syntax
 * of a value it throws away. Each step returns false at the first failure and records a message
 * with a byte count p, which error() turns into line and column by counting newlines before p.
 * Strings with escapes are decoded into one shared scratch buffer, so a view from string() is
 * replaced by the next escaped string.
 */
#include "platform/json/reader.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/json/debug_text.hpp"
#include "platform/json/number_format.hpp"
#include "platform/json/scan.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/utf8.hpp"

namespace platform::json {

namespace {

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// The magnitude of the smallest int64 (2^63): negative integers up to this magnitude fit the
// kNegative kind.
constexpr std::uint64_t kNegativeLimit = std::uint64_t{1} << 63;

}  // namespace

// Names a number for type messages from whichever field its kind fills; a double uses the
// write_double form, so 1.5 reads "floating point `1.5`".
std::string describe(const Number& n) {
  std::string out;
  switch (n.kind) {
    case Number::Kind::kUnsigned:
      out = "integer `" + std::to_string(n.u) + "`";
      break;
    case Number::Kind::kNegative:
      out = "integer `" + std::to_string(n.i) + "`";
      break;
    case Number::Kind::kDouble:
      out = "floating point `";
      append_double(out, n.d);
      out += '`';
      break;
  }
  return out;
}

// Only a pointer and length are kept, so the input's bytes must outlive the reader; UTF-8 checks
// run only for Input::Bytes.
Reader::Reader(std::string_view input, Input from) noexcept
    : data_(input.data()), size_(input.size()), bytes_(from == Input::Bytes) {}

// Only the four JSON white space bytes are skipped; the byte is returned as unsigned so bytes
// above 0x7F stay positive and -1 can mean the end.
int Reader::peek_ws() noexcept {
  while (pos_ < size_) {
    const char c = data_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
      return static_cast<unsigned char>(c);
    }
    ++pos_;
  }
  return -1;
}

// p counts the bytes up to and including the failing one, so the failing byte sits at offset p -
// 1.
void Reader::set_error(std::string_view message, std::size_t p) {
  error_message_.assign(message);
  error_p_ = p;
  error_positioned_ = true;
}

// pos_ equals the number of bytes consumed, so the failure points at the last consumed byte.
bool Reader::fail(std::string_view message) {
  set_error(message, pos_);
  return false;
}

// Counting one more byte points at the unconsumed byte at the cursor; at the end the count stays
// size_, which points at the last byte.
bool Reader::fail_next(std::string_view message) {
  set_error(message, pos_ < size_ ? pos_ + 1 : size_);
  return false;
}

// Leaves the position open so fix_position can set it later.
bool Reader::fail_custom(std::string message) {
  error_message_ = std::move(message);
  error_positioned_ = false;
  return false;
}

// Only the first call sets a position, and a failure that already has one keeps it.
void Reader::fix_position() noexcept {
  if (!error_positioned_) {
    error_p_ = pos_;
    error_positioned_ = true;
  }
}

Error Reader::error() const& {
  return positioned(error_message_);
}

Error Reader::error() && {
  return positioned(std::move(error_message_));
}

Error Reader::positioned(std::string message) const {
  if (!error_positioned_) {
    return Error{std::move(message), 0, 0};
  }
  const std::string_view seen(data_, error_p_);
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = seen.find('\n'); i != std::string_view::npos; i = seen.find('\n', i + 1)) {
    ++line;
    line_start = i + 1;
  }
  return Error{std::move(message), line, error_p_ - line_start};
}

// The allowance starts at 128 and is taken before the test, so 127 levels may be open and the
// 128th enter fails at its unconsumed bracket.
bool Reader::enter() {
  if (--remaining_depth_ == 0) {
    return fail_next(msg::kRecursionLimit);
  }
  return true;
}

// first stays true until a member has started; a comma is only accepted after one, and End is
// returned without consuming "}".
Reader::Step Reader::object_next(bool& first) {
  int c = peek_ws();
  if (c == '}') {
    return Step::End;
  }
  // After a comma the next byte is peeked again, so a key, a "}" or the end is judged after it.
  if (c == ',' && !first) {
    bump();
    c = peek_ws();
  } else if (c >= 0) {
    if (!first) {
      fail_next(msg::kExpectedObjectCommaOrEnd);
      return Step::Fail;
    }
    first = false;
  } else {
    fail_next(msg::kEofObject);
    return Step::Fail;
  }
  // The opening quote is consumed so the caller can call string() next.
  if (c == '"') {
    bump();
    return Step::Next;
  }
  // A "}" can only get here right after a comma.
  if (c == '}') {
    fail_next(msg::kTrailingComma);
  } else if (c < 0) {
    fail_next(msg::kEofValue);
  } else {
    fail_next(msg::kKeyMustBeString);
  }
  return Step::Fail;
}

// Same steps as object_next, but on Next the element's first byte is left for the caller to read.
Reader::Step Reader::array_next(bool& first) {
  int c = peek_ws();
  if (c == ']') {
    return Step::End;
  }
  if (c == ',' && !first) {
    bump();
    c = peek_ws();
  } else if (c >= 0) {
    if (!first) {
      fail_next(msg::kExpectedListCommaOrEnd);
      return Step::Fail;
    }
    first = false;
  } else {
    fail_next(msg::kEofList);
    return Step::Fail;
  }
  // A "]" here follows a comma, as in "[1,]".
  if (c == ']') {
    fail_next(msg::kTrailingComma);
    return Step::Fail;
  }
  if (c < 0) {
    fail_next(msg::kEofValue);
    return Step::Fail;
  }
  return Step::Next;
}

bool Reader::object_colon() {
  const int c = peek_ws();
  if (c == ':') {
    bump();
    return true;
  }
  // At the end the message names the object; any other byte is a missing colon.
  return fail_next(c < 0 ? msg::kEofObject : msg::kExpectedColon);
}

// A comma before the closing brace is reported as a trailing comma, any other byte as trailing
// characters.
bool Reader::end_object(bool report) {
  const int c = peek_ws();
  if (c == '}') {
    bump();
    return true;
  }
  if (!report) {
    return false;
  }
  if (c == ',') {
    return fail_next(msg::kTrailingComma);
  }
  return fail_next(c < 0 ? msg::kEofObject : msg::kTrailingCharacters);
}

// A comma is consumed even when report is false, and the byte after it decides the message: in
// "[1,]" the failure points at the "]" as a trailing comma.
bool Reader::end_array(bool report) {
  const int c = peek_ws();
  if (c == ']') {
    bump();
    return true;
  }
  if (c == ',') {
    bump();
    const int after = peek_ws();
    if (!report) {
      return false;
    }
    return fail_next(after == ']' ? msg::kTrailingComma : msg::kTrailingCharacters);
  }
  if (!report) {
    return false;
  }
  return fail_next(c < 0 ? msg::kEofList : msg::kTrailingCharacters);
}

// Fails at the first byte other than white space that is left after the value.
bool Reader::end_document() {
  if (peek_ws() >= 0) {
    return fail_next(msg::kTrailingCharacters);
  }
  return true;
}

// ---------------------------------------------------------------- strings

bool Reader::string(std::string_view& out) {
  // start marks the run of raw bytes not yet appended; copied turns true at the first escape,
  // after which the result is built in scratch_ instead of viewed in the input.
  std::size_t start = pos_;
  bool copied = false;
  // Escapes decode to valid UTF-8; only raw bytes above 0x7F need checking.
  bool high = false;
  for (;;) {
    // The loop handles whatever byte find_special stops at as a quote, a backslash or else a
    // control character; stopping at size_ means no closing quote came.
    pos_ = find_special(data_, pos_, size_, high);
    if (pos_ == size_) {
      return fail(msg::kEofString);
    }
    const char c = data_[pos_];
    if (c == '"') {
      // Without escapes the view points straight into the input and nothing is copied.
      if (copied) {
        scratch_.append(data_ + start, pos_ - start);
        out = scratch_;
      } else {
        out = std::string_view(data_ + start, pos_ - start);
      }
      // The closing quote is consumed first, so a UTF-8 failure points at it; the check runs only
      // when a byte above 0x7F was seen in a Bytes input.
      ++pos_;
      if (bytes_ && high && !text::is_valid_utf8(out)) {
        return fail(msg::kInvalidUnicode);
      }
      return true;
    }
    if (c == '\\') {
      if (!copied) {
        scratch_.clear();
        copied = true;
      }
      // The raw run before the backslash goes in before the decoded escape, keeping the order of
      // the text.
      scratch_.append(data_ + start, pos_ - start);
      ++pos_;
      if (!escape()) {
        return false;
      }
      start = pos_;
      continue;
    }
    // The control character is consumed so the failure points at it.
    ++pos_;
    return fail(msg::kControlCharacter);
  }
}

// The backslash is already consumed; one escape is decoded and appended to scratch_.
bool Reader::escape() {
  if (pos_ == size_) {
    return fail(msg::kEofString);
  }
  const char c = data_[pos_++];
  switch (c) {
    case '"':
    case '\\':
    case '/':
      scratch_ += c;
      return true;
    case 'b':
      scratch_ += '\b';
      return true;
    case 'f':
      scratch_ += '\f';
      return true;
    case 'n':
      scratch_ += '\n';
      return true;
    case 'r':
      scratch_ += '\r';
      return true;
    case 't':
      scratch_ += '\t';
      return true;
    case 'u': {
      std::uint32_t code_point;
      if (!unicode_escape(code_point)) {
        return false;
      }
      text::append_utf8(scratch_, code_point);
      return true;
    }
    default:
      return fail(msg::kInvalidEscape);
  }
}

// Builds the 16-bit value from four digits, e.g. "00e9" gives 0xE9; each digit is consumed before
// its test, so a bad one is pointed at.
bool Reader::hex4(std::uint32_t& out) {
  // Digit by digit: a byte that is no hexadecimal digit is a bad escape even
  // when the input ends before four digits could follow.
  std::uint32_t n = 0;
  for (int k = 0; k < 4; ++k) {
    if (pos_ == size_) {
      return fail(msg::kEofString);
    }
    const int v = text::hex_digit_value(static_cast<unsigned char>(data_[pos_++]));
    if (v < 0) {
      return fail(msg::kInvalidEscape);
    }
    n = (n << 4) | static_cast<std::uint32_t>(v);
  }
  out = n;
  return true;
}

bool Reader::unicode_escape(std::uint32_t& code_point) {
  std::uint32_t n;
  if (!hex4(n)) {
    return false;
  }
  // A trailing surrogate on its own fails at its last hex digit.
  if (n >= 0xDC00 && n <= 0xDFFF) {
    return fail(msg::kLoneSurrogate);
  }
  if (n < 0xD800 || n > 0xDBFF) {
    code_point = n;
    return true;
  }
  // A leading surrogate: "\u" and a trailing one must follow at once. When
  // they don't, the failure points where "\u" should begin.
  if (pos_ == size_ || (data_[pos_] == '\\' && pos_ + 1 == size_)) {
    pos_ = size_;
    return fail(msg::kEofString);
  }
  // pos_ + 1 is in range here: a backslash at the last byte was caught above.
  if (data_[pos_] != '\\' || data_[pos_ + 1] != 'u') {
    return fail_next(msg::kUnexpectedEndOfHexEscape);
  }
  pos_ += 2;
  std::uint32_t n2;
  if (!hex4(n2)) {
    return false;
  }
  if (n2 < 0xDC00 || n2 > 0xDFFF) {
    return fail(msg::kLoneSurrogate);
  }
  code_point = 0x10000 + ((n - 0xD800) << 10) + (n2 - 0xDC00);
  return true;
}

// ---------------------------------------------------------------- numbers

bool Reader::number(bool positive, Number& out) {
  // start includes a consumed minus sign, so float_from sees the whole number's text.
  const std::size_t start = positive ? pos_ : pos_ - 1;
  if (pos_ == size_) {
    return fail(msg::kEofValue);
  }
  const char first = data_[pos_++];
  std::uint64_t magnitude = 0;
  bool overflow = false;
  if (first == '0') {
    // A leading zero may not be followed by a digit: in "01" the failure points at the 1.
    if (is_digit(peek())) {
      return fail_next(msg::kInvalidNumber);
    }
  } else if (first >= '1' && first <= '9') {
    // Up to 19 digits cannot overflow; only longer runs are checked.
    const std::size_t digits_start = pos_ - 1;
    magnitude = static_cast<std::uint64_t>(first - '0');
    while (pos_ < size_ && is_digit(static_cast<unsigned char>(data_[pos_]))) {
      // This fast loop may wrap for more than 19 digits; those runs are recomputed below with a
      // check.
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(data_[pos_] - '0');
      ++pos_;
    }
    if (pos_ - digits_start > 19) {
      magnitude = 0;
      for (std::size_t i = digits_start; i < pos_; ++i) {
        const auto digit = static_cast<std::uint64_t>(data_[i] - '0');
        // The test stops before magnitude * 10 + digit would pass the largest uint64, and such an
        // integer is read as a double instead.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
          overflow = true;
          break;
        }
        magnitude = magnitude * 10 + digit;
      }
    }
  } else {
    // The byte after an optional minus must start the number, so "-x" fails at the x.
    return fail(msg::kInvalidNumber);
  }

  bool is_float = overflow;
  if (peek() == '.') {
    bump();
    if (!is_digit(peek())) {
      // A point needs at least one digit after it; at the end of input this is an EOF failure
      // instead.
      return fail_next(pos_ < size_ ? msg::kInvalidNumber : msg::kEofValue);
    }
    while (is_digit(peek())) {
      bump();
    }
    is_float = true;
  }
  if (const int c = peek(); c == 'e' || c == 'E') {
    bump();
    if (const int sign = peek(); sign == '+' || sign == '-') {
      bump();
    }
    if (pos_ == size_) {
      return fail(msg::kEofValue);
    }
    // The exponent's first digit is consumed before its test, so a bad byte is pointed at.
    if (!is_digit(static_cast<unsigned char>(data_[pos_++]))) {
      return fail(msg::kInvalidNumber);
    }
    while (is_digit(peek())) {
      bump();
    }
    is_float = true;
  }

  if (!is_float) {
    if (positive) {
      out = {Number::Kind::kUnsigned, magnitude, 0, 0};
      return true;
    }
    // Example: magnitude 5 gives ~5 + 1 = 2^64 - 5, which as int64 is -5.
    if (magnitude != 0 && magnitude <= kNegativeLimit) {
      // Two's complement: the magnitude 2^63 maps to the smallest int64.
      out = {Number::Kind::kNegative, 0, static_cast<std::int64_t>(~magnitude + 1), 0};
      return true;
    }
    // -0 and magnitudes beyond int64 become floating point.
  }
  out.kind = Number::Kind::kDouble;
  return float_from(start, positive, out.d);
}

bool Reader::float_from(std::size_t start, bool positive, double& out) {
  const char* first = data_ + start;
  const char* last = data_ + pos_;
  // The text was checked above, so from_chars reads exactly [start, pos_) and fails only when the
  // value is out of range.
  const auto result = std::from_chars(first, last, out);
  if (result.ec == std::errc{}) {
    return true;
  }
  // Out of range: too large fails; too small becomes the nearest double,
  // which strtod gives (a subnormal or a zero of the number's sign).
  const std::string copy(first, last);
  errno = 0;
  const double v = std::strtod(copy.c_str(), nullptr);
  if (std::isinf(v)) {
    return fail(msg::kNumberOutOfRange);
  }
  out = v == 0 ? (positive ? 0.0 : -0.0) : v;
  return true;
}

// ---------------------------------------------------------------- values

bool Reader::ident(std::string_view rest) {
  // Each byte is consumed before it is compared, so "nulx" fails as expected ident at the x.
  for (const char expected : rest) {
    if (pos_ == size_) {
      return fail(msg::kEofValue);
    }
    if (data_[pos_++] != expected) {
      return fail(msg::kExpectedIdent);
    }
  }
  return true;
}

// The decoded view is copied into out because the next string read may replace it.
bool Reader::text(std::string& out, std::string_view expected) {
  const int c = peek_ws();
  if (c < 0) {
    return fail_next(msg::kEofValue);
  }
  if (c != '"') {
    return invalid_type(expected);
  }
  bump();
  std::string_view s;
  if (!string(s)) {
    return false;
  }
  out.assign(s);
  return true;
}

// Any byte other than a minus or a digit is reported through invalid_type, which names what was
// found.
bool Reader::i64(std::int64_t& out, std::string_view expected) {
  const int c = peek_ws();
  if (c < 0) {
    return fail_next(msg::kEofValue);
  }
  if (c != '-' && !is_digit(c)) {
    return invalid_type(expected);
  }
  const bool positive = c != '-';
  if (!positive) {
    bump();
  }
  Number n;
  if (!number(positive, n)) {
    return false;
  }
  switch (n.kind) {
    case Number::Kind::kNegative:
      out = n.i;
      return true;
    // An integer above int64's maximum, e.g. 9223372036854775808, is an invalid value, while a
    // fraction, exponent or out-of-range negative is an invalid type.
    case Number::Kind::kUnsigned:
      if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        out = static_cast<std::int64_t>(n.u);
        return true;
      }
      fail_custom("invalid value: " + describe(n) + ", expected " + std::string(expected));
      break;
    case Number::Kind::kDouble:
      fail_custom("invalid type: " + describe(n) + ", expected " + std::string(expected));
      break;
  }
  // The failure then points at the last byte of the number.
  fix_position();
  return false;
}

// The scalar is read whole first, so its own syntax failure wins: "tru" at the end fails as EOF,
// not as invalid type.
bool Reader::invalid_type(std::string_view expected) {
  std::string found;
  const int c = peek();
  switch (c) {
    case 'n':
      bump();
      if (!ident("ull")) {
        return false;
      }
      found = "null";
      break;
    case 't':
      bump();
      if (!ident("rue")) {
        return false;
      }
      found = "boolean `true`";
      break;
    case 'f':
      bump();
      if (!ident("alse")) {
        return false;
      }
      found = "boolean `false`";
      break;
    case '"': {
      bump();
      std::string_view s;
      if (!string(s)) {
        return false;
      }
      // A string may be as large as the whole input: its message is formed
      // in place, without further copies of it.
      std::string message = "invalid type: string ";
      // The message is reserved once so appending the string's debug text does not grow it again.
      message.reserve(message.size() + s.size() + 13 + expected.size());
      append_debug_text(message, s);
      message += ", expected ";
      message += expected;
      fail_custom(std::move(message));
      fix_position();
      return false;
    }
    // Brackets are not consumed; only their kind is named, and the failure points at the last byte
    // consumed before them.
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      if (c == '-' || is_digit(c)) {
        const bool positive = c != '-';
        if (!positive) {
          bump();
        }
        Number n;
        if (!number(positive, n)) {
          return false;
        }
        found = describe(n);
        break;
      }
      // Any other byte, e.g. "x" or "]", fails as expected value at that byte.
      return fail_next(msg::kExpectedValue);
  }
  fail_custom("invalid type: " + found + ", expected " + std::string(expected));
  fix_position();
  return false;
}

// ---------------------------------------------------------------- skipping

bool Reader::skip_escape() {
  // The same checks as escape() without building text, so skipped strings fail where read strings
  // would.
  if (pos_ == size_) {
    return fail(msg::kEofString);
  }
  switch (data_[pos_++]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return true;
    case 'u': {
      // Skipped strings keep the escape rules, surrogate pairs included.
      std::uint32_t ignored;
      return unicode_escape(ignored);
    }
    default:
      return fail(msg::kInvalidEscape);
  }
}

// No UTF-8 check is done here; each byte the search stops at is consumed before its test, so a
// failure points at it.
bool Reader::skip_string() {
  for (;;) {
    pos_ = find_special(data_, pos_, size_);
    if (pos_ == size_) {
      return fail(msg::kEofString);
    }
    const char c = data_[pos_++];
    if (c == '"') {
      return true;
    }
    if (c == '\\') {
      if (!skip_escape()) {
        return false;
      }
      continue;
    }
    return fail(msg::kControlCharacter);
  }
}

// Same grammar as number() without building a value, so its failures and their positions match.
bool Reader::skip_number() {
  // The minus sign, if any, is consumed. No range check: the value is dropped.
  const int first = pos_ < size_ ? static_cast<unsigned char>(data_[pos_]) : -1;
  if (first >= 0) {
    ++pos_;
  }
  if (first == '0') {
    if (is_digit(peek())) {
      return fail_next(msg::kInvalidNumber);
    }
  } else if (first >= '1' && first <= '9') {
    while (is_digit(peek())) {
      bump();
    }
  } else {
    return fail(first < 0 ? msg::kEofValue : msg::kInvalidNumber);
  }
  if (peek() == '.') {
    bump();
    if (!is_digit(peek())) {
      return fail_next(pos_ < size_ ? msg::kInvalidNumber : msg::kEofValue);
    }
    while (is_digit(peek())) {
      bump();
    }
  }
  if (const int c = peek(); c == 'e' || c == 'E') {
    bump();
    if (const int sign = peek(); sign == '+' || sign == '-') {
      bump();
    }
    // The first exponent byte is consumed unless the input ended, so the failure points at it.
    const int digit = peek();
    if (digit >= 0) {
      bump();
    }
    if (!is_digit(digit)) {
      return fail(digit < 0 ? msg::kEofValue : msg::kInvalidNumber);
    }
    while (is_digit(peek())) {
      bump();
    }
  }
  return true;
}

// Each pass reads one value and then closes brackets; open is a stack of "[" and "{" bytes, so
// "[{}]" pushes twice and pops twice before returning true.
bool Reader::skip() {
  // Iterative, so that a skipped value may nest to any depth: the stack holds
  // the open brackets.
  std::string open;
  for (;;) {
    // A value is due.
    const int c = peek_ws();
    bool opened = false;
    switch (c) {
      case -1:
        // Reached also after a comma, as in "[1,", and when an object's colon comes last.
        return fail_next(msg::kEofValue);
      case 'n':
        bump();
        if (!ident("ull")) {
          return false;
        }
        break;
      case 't':
        bump();
        if (!ident("rue")) {
          return false;
        }
        break;
      case 'f':
        bump();
        if (!ident("alse")) {
          return false;
        }
        break;
      case '"':
        bump();
        if (!skip_string()) {
          return false;
        }
        break;
      case '[':
      case '{':
        bump();
        open += static_cast<char>(c);
        opened = true;
        break;
      default:
        // The minus is consumed here because skip_number starts at the first digit.
        if (c == '-') {
          bump();
          if (!skip_number()) {
            return false;
          }
          break;
        }
        if (is_digit(c)) {
          if (!skip_number()) {
            return false;
          }
          break;
        }
        return fail_next(msg::kExpectedValue);
    }
    // A scalar with no open bracket is the whole value.
    if (open.empty()) {
      return true;
    }
    // After a value, or just inside a bracket: close brackets until a comma
    // or the first element of a new bracket comes.
    bool accept_comma = !opened;
    for (;;) {
      const char frame = open.back();
      const int next = peek_ws();
      // After a comma the next element is read at the loop top, so "[1,]" fails there as expected
      // value at the "]".
      if (next == ',' && accept_comma) {
        bump();
        break;
      }
      // A closed container counts as a value, so a comma may follow it.
      if ((next == ']' && frame == '[') || (next == '}' && frame == '{')) {
        bump();
        open.pop_back();
        if (open.empty()) {
          return true;
        }
        accept_comma = true;
        continue;
      }
      // At the end the message names the innermost open bracket.
      if (next < 0) {
        return fail_next(frame == '[' ? msg::kEofList : msg::kEofObject);
      }
      if (accept_comma) {
        return fail_next(frame == '[' ? msg::kExpectedListCommaOrEnd
                                      : msg::kExpectedObjectCommaOrEnd);
      }
      // Right after an opening bracket with no close, the first element or member is read next.
      break;
    }
    // Inside an object each member's key and colon are read here, before the loop top reads its
    // value.
    if (open.back() == '{') {
      const int quote = peek_ws();
      if (quote != '"') {
        return fail_next(quote < 0 ? msg::kEofObject : msg::kKeyMustBeString);
      }
      bump();
      if (!skip_string()) {
        return false;
      }
      const int colon = peek_ws();
      if (colon != ':') {
        return fail_next(colon < 0 ? msg::kEofObject : msg::kExpectedColon);
      }
      bump();
    }
  }
}

}  // namespace platform::json
