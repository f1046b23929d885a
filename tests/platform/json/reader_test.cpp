/*
 * Runs the JSON reader over small documents and compares each outcome with an expected string:
 * either the compact writing of what was read, or the display text of the failure. outcome reads
 * every document twice, into the program's compact document and into the reference tree, and
 * requires both routes to agree, so each expectation tests both. check repeats each case in text
 * mode whenever the bytes are valid UTF-8. The last test drives Reader directly through skip and
 * then end_document, which accepts any depth and reports some failures differently from a full
 * read.
 */
#include "platform/json/reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/json/document.hpp"
#include "platform/json/writer.hpp"
#include "platform/text/utf8.hpp"
#include "support/json_reference/tree_reader.hpp"
#include "support/json_reference/tree_writer.hpp"

namespace {

using platform::json::Input;
using platform::json::Reader;

// The compact writing of what was read, or the display text of the failure.
// The program's compact document and the reference tree of values, read
// through the same reader steps, must give the same, and the same indented
// writing.
std::string outcome(std::string_view document, Input from = Input::Bytes) {
  const auto value = reference::json::parse(document, from);
  const auto compact = platform::json::parse_compact(document, from);
  // The reference tree's outcome is the one returned and checked against the expectation, and the
  // compact document's outcome, failure text included, must equal it.
  std::string result = value ? reference::json::to_json(*value) : value.error().display();
  EXPECT_EQ(compact ? platform::json::to_json(*compact) : compact.error().display(), result)
      << "compact form of: " << document;
  if (value && compact) {
    EXPECT_EQ(platform::json::to_json(*compact, "  "), reference::json::to_json(*value, "  "))
        << "compact form of: " << document;
  }
  return result;
}

// expected holds either the compact writing of a valid document or the exact failure text with its
// line and column.
struct Case {
  std::string_view document;
  std::string_view expected;
};

// Each case is read from bytes and, when it is valid UTF-8 (as a file's text
// always is), from text: the two differ only in checking UTF-8.
void check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.document, Input::Bytes), c.expected) << "bytes: " << c.document;
    // Invalid bytes are tried only as bytes, because text mode skips the UTF-8 check and would
    // give a different outcome, as Utf8IsCheckedOnlyInBytes shows.
    if (platform::text::is_valid_utf8(c.document)) {
      EXPECT_EQ(outcome(c.document, Input::Text), c.expected) << "text: " << c.document;
    }
  }
}

TEST(Reader, SyntaxFailuresAndTheirPositions) {
  check({
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {" \n", "EOF while parsing a value at line 2 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"\f1", "expected value at line 1 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,2}", "key must be a string at line 1 column 8"},
      {"{,\"a\":1}", "key must be a string at line 1 column 2"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"\"ab", "EOF while parsing a string at line 1 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulL", "expected ident at line 1 column 4"},
      {"True", "expected value at line 1 column 1"},
      {"tx", "expected ident at line 1 column 2"},
      {"fals", "EOF while parsing a value at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\n\n x", "trailing characters at line 3 column 2"},
      {"[]   ", "[]"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
  });
}

// A leading zero may not be followed by a digit, so "01" fails at the 1 in column 2, and a
// fraction or an exponent needs a digit after it. An overflowing number is reported at its last
// digit, column 5 of "1e400". In "1x" the number 1 reads fine, so the x is a trailing character
// rather than part of a bad number.
TEST(Reader, NumberFailures) {
  check({
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1.8e308]", "number out of range at line 1 column 9"},
      {"1x", "trailing characters at line 1 column 2"},
  });
}

// Integers that fit 64 bits, unsigned up to 18446744073709551615 or signed down to
// -9223372036854775808, keep their written digits, and one past either limit becomes a double. A
// fraction or an exponent makes a double, written with .0 when whole, so "1e2" gives "100.0", and
// "-0" comes back as -0.0. Doubles are written plainly while the decimal exponent stays within -5
// to 15: 1e15 is spelled out, but 1E16 becomes 1e+16 and 0.000001 becomes 1e-6. Underflow gives a
// zero that keeps its sign.
TEST(Reader, NumbersTakeTheirKindAndWrittenForm) {
  check({
      {"0", "0"},
      {"-0", "-0.0"},
      {"1.0", "1.0"},
      {"1e2", "100.0"},
      {"1E16", "1e+16"},
      {"1e15", "1000000000000000.0"},
      {"0.00001", "0.00001"},
      {"0.000001", "1e-6"},
      {"1.5e-7", "1.5e-7"},
      {"1e300", "1e+300"},
      {"12.34", "12.34"},
      {"0.1", "0.1"},
      {"-2.5", "-2.5"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"5e-324", "5e-324"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
  });
}

TEST(Reader, Strings) {
  check({
      {R"("a\/b")", R"("a/b")"},
      {R"("\u00e9")", "\"\u00e9\""},
      {"\"\u00e9\"", "\"\u00e9\""},
      {R"("\ud83d\ude00")", "\"\U0001F600\""},
      {R"("\b\f\n\r\t\"\\")", R"("\b\f\n\r\t\"\\")"},
      {R"("\u001F")", R"("\u001f")"},
      {"\"\x7f\"", "\"\x7f\""},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      // A \u escape fails at its first byte that is no hexadecimal digit, even
      // where the input ends before four could follow.
      {R"("\u12")", "invalid escape at line 1 column 6"},
      {R"("\u")", "invalid escape at line 1 column 4"},
      {R"("\u00})", "invalid escape at line 1 column 6"},
      {R"("\u1")", "invalid escape at line 1 column 5"},
      {R"("\ud800\u1")", "invalid escape at line 1 column 11"},
      {R"({"\u1")", "invalid escape at line 1 column 6"},
      {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {R"("\u)", "EOF while parsing a string at line 1 column 3"},
      {R"("\ud800\u12)", "EOF while parsing a string at line 1 column 11"},
      {R"("\)", "EOF while parsing a string at line 1 column 2"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\ud800\ud800")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\ud800x")", "unexpected end of hex escape at line 1 column 8"},
      // A leading surrogate not followed by "\u" fails at the byte after it.
      {R"("\ud800\n")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\ud800\\")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\ud800\"")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\ud800\}")", "unexpected end of hex escape at line 1 column 8"},
      {R"({"\ud800\n":1})", "unexpected end of hex escape at line 1 column 9"},
      {R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
      {"\"\\ud800\\", "EOF while parsing a string at line 1 column 8"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 3"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 "
       "column 0"},
  });
}

TEST(Reader, Utf8IsCheckedOnlyInBytes) {
  const std::string_view bad = "[\"a\xff\" ]";
  // The ill-formed 0xFF in column 4 is reported at column 5, the byte after it, just as the lone
  // 0xC3 in column 3 below is reported at column 4.
  EXPECT_EQ(outcome(bad, Input::Bytes), "invalid unicode code point at line 1 column 5");
  EXPECT_EQ(outcome("{\"\xc3\":1}", Input::Bytes), "invalid unicode code point at line 1 column 4");
  // Text mode passes the byte into the string unchanged, and the space before ] is dropped because
  // compact writing keeps no whitespace.
  EXPECT_EQ(outcome(bad, Input::Text), "[\"a\xff\"]");
}

TEST(Reader, ObjectsKeepKeysInByteOrderAndTheLaterValue) {
  check({
      {R"({"b":1,"a":2,"B":3})", R"({"B":3,"a":2,"b":1})"},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {R"({"ab":1,"a":2,"":3})", R"({"":3,"a":2,"ab":1})"},
      {"{\"\u00e9\":1,\"z\":2}", "{\"z\":2,\"\u00e9\":1}"},
      {R"({ "a" : [ 1 , { } , [ ] ] })", R"({"a":[1,{},[]]})"},
      // Keys alike in their first eight bytes, a zero byte among them, and a
      // key given once escaped and once plain.
      {R"({"abcdefghij":1,"abcdefgh":2,"abcdefgh\u0000":3,"abcdefghi":4,"abcdefgh":5})",
       "{\"abcdefgh\":5,\"abcdefgh\\u0000\":3,\"abcdefghi\":4,\"abcdefghij\":1}"},
      {R"({"a\u0062":1,"ab":2,"c":{"y":1,"x":[{"q":1,"p":2}]}})",
       R"({"ab":2,"c":{"x":[{"p":2,"q":1}],"y":1}})"},
      {R"({"k":1,"k":{"z":1},"a":0,"k":[3]})", R"({"a":0,"k":[3]})"},
  });
}

// Each open array or object counts as a level. 127 nested arrays read, and the 128th opening byte,
// at column 128, fails whether it is a bracket or a brace.
TEST(Reader, NestingAllowsExactly127OpenLevels) {
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  EXPECT_EQ(outcome(nested(127)), nested(127));
  EXPECT_EQ(outcome(nested(128)), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(outcome(std::string(127, '[') + "{}" + std::string(127, ']')),
            "recursion limit exceeded at line 1 column 128");
}

// skip walks a value without building it. Here 1,000 nested levels pass, and so do 0xFF bytes in a
// string and 1e999, so it checks neither depth, UTF-8 nor number range. Its failure texts can
// differ from a full read: a comma before ] is reported as an expected value rather than a
// trailing comma, a comma before } as a key that must be a string, and "[1.]" as an invalid number
// at column 4.
TEST(Reader, SkippingAcceptsAnyDepthAndKeepsItsOwnMessages) {
  const auto skipped = [](std::string_view document, Input from = Input::Bytes) {
    Reader reader(document, from);
    // end_document runs only once skip has succeeded, and whichever call fails leaves its text in
    // reader.error().
    if (reader.skip() && reader.end_document()) {
      return std::string("ok");
    }
    return reader.error().display();
  };
  const std::string deep = std::string(1000, '[') + "{\"a\":null}" + std::string(1000, ']');
  EXPECT_EQ(skipped(deep), "ok");
  const struct {
    std::string_view document;
    std::string_view expected;
  } cases[] = {
      {R"({"a":[1,-2.5e3,"x\u0041",true,false,null,{}],"b":{}})", "ok"},
      {"\"\xff\xfe\"", "ok"},
      {R"("\ud83d\ude00")", "ok"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\ud800\n")", "unexpected end of hex escape at line 1 column 8"},
      {R"({"\ud800\"":1})", "unexpected end of hex escape at line 1 column 9"},
      {R"(["\u"])", "invalid escape at line 1 column 5"},
      {R"("\u1")", "invalid escape at line 1 column 5"},
      {R"({"\u00})", "invalid escape at line 1 column 7"},
      {R"("\ud800\u1")", "invalid escape at line 1 column 11"},
      {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {"[1,]", "expected value at line 1 column 4"},
      {"{\"a\":1,}", "key must be a string at line 1 column 8"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{,\"a\":1}", "key must be a string at line 1 column 2"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{\"x\":[1},\"message\":\"m\"}", "expected `,` or `]` at line 1 column 8"},
      {"{\"x\":{\"a\":1],\"message\":\"m\"}", "expected `,` or `}` at line 1 column 12"},
      {"[}", "expected value at line 1 column 2"},
      {"{]", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"[01]", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[1e]", "invalid number at line 1 column 4"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1E+", "EOF while parsing a value at line 1 column 3"},
      {"1e-", "EOF while parsing a value at line 1 column 3"},
      {"[0.", "EOF while parsing a value at line 1 column 3"},
      {"{\"x\":-", "EOF while parsing a value at line 1 column 6"},
      {"[1e999]", "ok"},
      {"[nul]", "expected ident at line 1 column 5"},
      {R"(["\q"])", "invalid escape at line 1 column 4"},
      {"[\"a\x01\"]",
       "control character (\\u0000-\\u001F) found while parsing a string at "
       "line 1 column 4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(skipped(c.document), c.expected) << "bytes: " << c.document;
    if (platform::text::is_valid_utf8(c.document)) {
      EXPECT_EQ(skipped(c.document, Input::Text), c.expected) << "text: " << c.document;
    }
  }
}

}  // namespace
