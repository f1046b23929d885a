#include "platform/json/writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/json/document.hpp"
#include "platform/json/number_format.hpp"
#include "support/json_reference/tree_reader.hpp"
#include "support/json_reference/tree_writer.hpp"

namespace {

using platform::json::Input;

// `document` read into the program's compact form and into the reference
// tree of values, and each written with `unit`: the two writings must agree.
// Returns the compact form's.
std::string written(std::string_view document, std::string_view unit = {}) {
  const auto compact = platform::json::parse_compact(document, Input::Bytes);
  const auto tree = reference::json::parse(document, Input::Bytes);
  if (!compact || !tree) {
    ADD_FAILURE() << "unreadable: " << document;
    return {};
  }
  std::string out = platform::json::to_json(*compact, unit);
  EXPECT_TRUE(out == reference::json::to_json(*tree, unit)) << "tree form of: " << document;
  return out;
}

TEST(Writer, CompactAndIndentedLayouts) {
  const std::string_view document = R"({"b":[1,null,true],"a":{},"c":[],"d":{"x":"y"}})";
  EXPECT_EQ(written(document), R"({"a":{},"b":[1,null,true],"c":[],"d":{"x":"y"}})");
  EXPECT_EQ(written(document, "  "),
            "{\n"
            "  \"a\": {},\n"
            "  \"b\": [\n"
            "    1,\n"
            "    null,\n"
            "    true\n"
            "  ],\n"
            "  \"c\": [],\n"
            "  \"d\": {\n"
            "    \"x\": \"y\"\n"
            "  }\n"
            "}");
  EXPECT_EQ(written("{}", "  "), "{}");
  EXPECT_EQ(written(R"("s")", "\t"), "\"s\"");
}

// Strings are read with escapes, so that the compact form holds them decoded
// and the writer escapes them again rather than copying their text.
TEST(Writer, StringEscapes) {
  std::string all_controls = "\"";
  for (int c = 0; c < 0x20; ++c) {
    all_controls += "\\u00";
    all_controls += "0123456789ABCDEF"[c >> 4];
    all_controls += "0123456789ABCDEF"[c & 0xF];
  }
  all_controls += '"';
  EXPECT_EQ(written(all_controls),
            R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
            R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c)"
            R"(\u001d\u001e\u001f")");
  EXPECT_EQ(written("\"\\\"\\\\\\/\x7f\u00e9\""), "\"\\\"\\\\/\x7f\u00e9\"");
  // Long strings go through the wide scan; the escape must land in place.
  EXPECT_EQ(written("\"" + std::string(40, 'a') + "\\u0022" + std::string(3, 'b') + "\""),
            "\"" + std::string(40, 'a') + "\\\"bbb\"");
}

TEST(Writer, FloatingPointForms) {
  const struct {
    double value;
    std::string_view expected;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {100.0, "100.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {12.34, "12.34"},
      {0.00001234, "0.00001234"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e300, "1e+300"},
      {-123456.789, "-123456.789"},
      {1.8446744073709552e19, "1.8446744073709552e+19"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& c : cases) {
    std::string out;
    platform::json::append_double(out, c.value);
    EXPECT_EQ(out, c.expected);
  }
}

// The digits of std::to_chars, which is exact, laid out by the rules of
// write_double: the reference the fast digit generation is checked against.
std::string reference_double(double d) {
  if (d == 0) {
    return std::signbit(d) ? "-0.0" : "0.0";
  }
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific).ptr;
  std::string text(buf, end);
  std::string sign;
  if (text[0] == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  const auto e_at = text.find('e');
  const int e = std::stoi(text.substr(e_at + 1));
  std::string digits = text.substr(0, e_at);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int k = static_cast<int>(digits.size());
  if (e >= -5 && e <= 15) {
    if (k <= e + 1) {
      return sign + digits + std::string(static_cast<std::size_t>(e + 1 - k), '0') + ".0";
    }
    if (e >= 0) {
      return sign + digits.substr(0, static_cast<std::size_t>(e + 1)) + "." +
             digits.substr(static_cast<std::size_t>(e + 1));
    }
    return sign + "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + digits;
  }
  return sign + digits.substr(0, 1) + (k >= 2 ? "." + digits.substr(1) : "") + "e" +
         (e < 0 ? "-" : "+") + std::to_string(std::abs(e));
}

TEST(Writer, FloatingPointDigitsMatchAnExactReference) {
  // Random bit patterns cover every exponent; values near powers of ten and
  // short decimals cover the layouts' edges and the ties between digits.
  std::mt19937_64 random(12345);
  std::vector<double> values;
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) {
      values.push_back(d);
    }
  }
  for (int e = -330; e <= 310; ++e) {
    const double p = std::pow(10.0, e);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), 1.5 * p,
                                 123456789.0 * p, 0.3 * p});
  }
  for (int i = 1; i < 100000; i += 7) {
    values.push_back(i / 1000.0);
    values.push_back(-i * 1e-7);
  }
  int mismatches = 0;
  for (const double d : values) {
    if (!std::isfinite(d)) {
      continue;
    }
    std::string out;
    platform::json::append_double(out, d);
    if (out != reference_double(d) && ++mismatches <= 5) {
      ADD_FAILURE() << "bits " << std::bit_cast<std::uint64_t>(d) << ": " << out << " vs "
                    << reference_double(d);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The compact form prints integers as they were written; the tree writes
// them through the writer's integer calls, which must give the same.
TEST(Writer, IntegersAtTheirLimits) {
  for (const std::string_view integer :
       {"18446744073709551615", "-9223372036854775808", "-1", "0"}) {
    EXPECT_EQ(written(integer), integer);
  }
}

TEST(Writer, SinkReceivesTheWholeOutputInChunks) {
  std::string document = "[";
  for (int i = 0; i < 1000; ++i) {
    document += (i == 0 ? "{\"k\":" : ",{\"k\":") + std::to_string(i) + "}";
  }
  document += ']';
  const auto compact = platform::json::parse_compact(document, Input::Bytes);
  const auto tree = reference::json::parse(document, Input::Bytes);
  ASSERT_TRUE(compact && tree);
  const std::string whole = written(document, "  ");

  const struct {
    const char* form;
    std::function<void(platform::json::Writer&)> write;
  } forms[] = {
      {"compact", [&](platform::json::Writer& writer) { writer.document(*compact); }},
      {"tree", [&](platform::json::Writer& writer) { reference::json::write(writer, *tree); }},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.form);
    std::string chunks;
    int calls = 0;
    std::string buffer;
    platform::json::Writer writer(buffer, "  ");
    writer.set_sink(
        [&](std::string_view s) {
          chunks += s;
          ++calls;
        },
        256);
    form.write(writer);
    writer.flush();
    EXPECT_GT(calls, 10);
    EXPECT_EQ(chunks, whole);
  }
}

TEST(Writer, LongStringsEscapedAcrossTheirWholeLength) {
  // Long strings are written in pieces; escapes on either side of a piece's
  // edge, and at both ends, must come out as for a short string.
  std::string text(3 * 65536 + 5, 'x');
  std::string expected = "\"";
  for (const std::size_t at : {std::size_t{0}, std::size_t{65535}, std::size_t{65536},
                               std::size_t{131071}, text.size() - 1}) {
    text[at] = at % 2 == 0 ? '"' : '\n';
  }
  for (const char c : text) {
    expected += c == '"' ? "\\\"" : c == '\n' ? "\\n" : std::string(1, c);
  }
  expected += '"';
  // Read back from its own escaped form, the string is held decoded and
  // written again through the escaping.
  EXPECT_TRUE(written(expected) == expected);
  EXPECT_TRUE(written(expected, "  ") == expected);
  std::string appended = "[";
  platform::json::append_string(appended, text);
  EXPECT_TRUE(appended == "[" + expected);
}

}  // namespace
