#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/json/error.hpp"

namespace platform::json {

/// The reader's fixed messages.
namespace msg {
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidUnicode = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
}  // namespace msg

/// A JSON number as read: exactly one of the three kinds.
struct Number {
  enum class Kind { kUnsigned, kNegative, kDouble };
  Kind kind = Kind::kUnsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
};

/// "integer `N`" or "floating point `F`": how a number is named in messages.
[[nodiscard]] std::string describe(const Number& n);

/// A pull reader over one whole JSON document, with the rules, messages and
/// positions that typed readers build on.
///
/// Positions follow one convention: a failure points at a byte given as p,
/// the number of bytes up to and including it. fail() points at the last
/// byte consumed, fail_next() at the next byte (or the last one at the end),
/// and fail_custom() leaves the position to the enclosing record or list,
/// which calls fix_position() once it has run its closing step.
///
/// Every reading function returns false on failure; error() then holds it.
/// Reading stops at the first failure.
class Reader {
 public:
  Reader(std::string_view input, Input from) noexcept;

  /// The whole input, and the offset of the next byte.
  [[nodiscard]] std::string_view input() const noexcept { return {data_, size_}; }
  [[nodiscard]] std::size_t position() const noexcept { return pos_; }

  /// The owner of the input's bytes, when the caller shares them: compact
  /// objects then index them in place instead of copying their text.
  void share_input(std::shared_ptr<const std::string> owner) noexcept { owner_ = std::move(owner); }
  [[nodiscard]] const std::shared_ptr<const std::string>& input_owner() const noexcept {
    return owner_;
  }

  /// Skips white space; returns the next byte, or -1 at the end.
  [[nodiscard]] int peek_ws() noexcept;
  /// The next byte without skipping, or -1 at the end.
  [[nodiscard]] int peek() const noexcept {
    return pos_ < size_ ? static_cast<unsigned char>(data_[pos_]) : -1;
  }
  /// Consumes one byte.
  void bump() noexcept { ++pos_; }

  bool fail(std::string_view message);
  bool fail_next(std::string_view message);
  bool fail_custom(std::string message);
  /// Gives a failure without position the position of the last byte consumed.
  void fix_position() noexcept;
  /// The failure, with line and column (line 0 when it never got a position).
  [[nodiscard]] Error error() const&;
  /// The same, taking the message out of the reader (it may be as large as
  /// the input).
  [[nodiscard]] Error error() &&;

  /// Takes one unit of the nesting allowance for the bracket at the cursor
  /// (not yet consumed); fails at that bracket when none is left.
  [[nodiscard]] bool enter();
  void leave() noexcept { ++remaining_depth_; }

  enum class Step { Next, End, Fail };
  /// Before a member of an object: at "}" (not consumed) End; at a key Next,
  /// with its opening quote consumed.
  [[nodiscard]] Step object_next(bool& first);
  /// Before an element of an array: at "]" (not consumed) End; before an
  /// element Next, with white space skipped.
  [[nodiscard]] Step array_next(bool& first);
  /// White space and the ":" after a key.
  [[nodiscard]] bool object_colon();
  /// Closing steps: white space, then the closing bracket. With report false
  /// they only consume (a failure already stands and wins).
  bool end_object(bool report);
  bool end_array(bool report);
  /// Only white space may remain.
  [[nodiscard]] bool end_document();

  /// A string whose opening quote was consumed, its escapes decoded. The view
  /// lasts until the next string is read.
  [[nodiscard]] bool string(std::string_view& out);
  /// A number at the cursor; for a negative one the minus sign is consumed
  /// already and `positive` is false.
  [[nodiscard]] bool number(bool positive, Number& out);

  /// Any JSON value, read for its syntax only; nests without limit.
  [[nodiscard]] bool skip();
  /// A JSON string; any other value fails as an invalid type of `expected`.
  [[nodiscard]] bool text(std::string& out, std::string_view expected);
  /// A signed 64-bit integer.
  [[nodiscard]] bool i64(std::int64_t& out, std::string_view expected);
  /// Fails with "invalid type: {found}, expected {expected}", reading a
  /// scalar at the cursor whole first (its own syntax failures win).
  bool invalid_type(std::string_view expected);
  /// The rest of a literal whose first byte was consumed.
  bool ident(std::string_view rest);

 private:
  // The failure with `message`, positioned at the failing byte.
  [[nodiscard]] Error positioned(std::string message) const;
  bool escape();
  bool unicode_escape(std::uint32_t& code_point);
  bool hex4(std::uint32_t& out);
  bool skip_string();
  bool skip_escape();
  bool skip_number();
  bool float_from(std::size_t start, bool positive, double& out);
  void set_error(std::string_view message, std::size_t p);

  const char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool bytes_;
  int remaining_depth_ = 128;
  std::shared_ptr<const std::string> owner_;

  std::string scratch_;

  std::string error_message_;
  std::size_t error_p_ = 0;
  bool error_positioned_ = false;
};

}  // namespace platform::json
