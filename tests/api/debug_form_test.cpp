/*
 * Checks three debug renderings against literal text: byte strings, which reach the caller in
 * pieces through a callback, single header values, and whole header maps. Each case compares the
 * complete rendering for one input with the expected string.
 */
#include "api/debug_form.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace api {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

// The byte-string form as write_byte_string_debug hands it over, joined.
std::string byte_string_form(std::string_view bytes) {
  std::string out;
  // The callback may run more than once for one input, so the lambda appends each piece and the
  // test sees only the joined result.
  write_byte_string_debug(bytes, [&](std::string_view piece) { out += piece; });
  return out;
}

TEST(DebugForm, ByteString) {
  // Long enough to be written in several pieces, with escapes on both sides
  // of each piece's end.
  std::string long_input;
  std::string long_form = "b\"";
  // The input repeats newline, 'a', 0xff, and the expected form appends each byte's escape in the
  // same step, so the two always line up across all 40000 bytes.
  for (int i = 0; i < 40000; ++i) {
    long_input += i % 3 == 0 ? '\n' : i % 3 == 1 ? 'a' : '\xff';
    long_form += i % 3 == 0 ? R"(\n)" : i % 3 == 1 ? "a" : R"(\xff)";
  }
  long_form += '"';
  const TextCase cases[] = {
      {"", R"(b"")"},
      {"<html>", R"(b"<html>")"},
      {"caf\xc3\xa9", R"(b"caf\xc3\xa9")"},
      {"a\"b\\c", R"(b"a\"b\\c")"},
      {std::string("\0\t\n\r", 4), R"(b"\0\t\n\r")"},
      {"\x01\x1f\x7f\xff", R"(b"\x01\x1f\x7f\xff")"},
      {"{\"a\":1}\n{", R"(b"{\"a\":1}\n{")"},
      {"it's ~", R"(b"it's ~")"},
      {long_input, long_form},
  };
  for (const auto& c : cases) {
    // Only the first 40 input bytes go into a failure message, so the long case stays readable.
    EXPECT_EQ(byte_string_form(c.input), c.expected) << c.input.substr(0, 40);
  }
}

// Unlike the byte-string form, a backslash and a tab pass through as they are, while a quote is
// escaped and other control bytes become hex with no leading zero.
TEST(DebugForm, HeaderValue) {
  const TextCase cases[] = {
      {"", R"("")"},
      {"application/json", R"("application/json")"},
      {"\xe9", R"("\xe9")"},
      {"a\\b", R"("a\b")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\tb", "\"a\tb\""},
      {std::string("\0\x01\n\r\x7f", 5), R"("\x0\x1\xa\xd\x7f")"},
      // One hex digit below 0x10, two from there on.
      {"\x0f\x10\x1b\x1f ", R"("\xf\x10\x1b\x1f ")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(header_value_debug(c.input), c.expected) << c.input;
  }
}

// Names come out lowercased and sorted, and the two set-cookie values keep the order they were
// appended in ("a=1" before "b=2").
TEST(DebugForm, HeaderMap) {
  platform::http::HeaderMap empty;
  EXPECT_EQ(header_map_debug(empty), "{}");

  platform::http::HeaderMap headers;
  headers.append("Content-Type", "text/html");
  headers.append("set-cookie", "a=1");
  headers.append("x-odd", "\xe9");
  headers.append("set-cookie", "b=2");
  EXPECT_EQ(header_map_debug(headers),
            R"({"content-type": "text/html", "set-cookie": "a=1", "set-cookie": "b=2", )"
            R"("x-odd": "\xe9"})");
}

}  // namespace
}  // namespace api
