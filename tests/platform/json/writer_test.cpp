#include "platform/json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/json/number_format.hpp"

namespace {

using platform::json::Array;
using platform::json::Object;
using platform::json::to_json;
using platform::json::Value;

TEST(Writer, CompactAndIndentedLayouts) {
  const Value v = Object{
      {"b", Array{1, Value(), true}}, {"a", Object{}}, {"c", Array{}}, {"d", Object{{"x", "y"}}}};
  EXPECT_EQ(to_json(v), R"({"a":{},"b":[1,null,true],"c":[],"d":{"x":"y"}})");
  EXPECT_EQ(to_json(v, "  "),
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
  EXPECT_EQ(to_json(Value(Object{}), "  "), "{}");
  EXPECT_EQ(to_json(Value("s"), "\t"), "\"s\"");
}

TEST(Writer, StringEscapes) {
  const std::string all_controls = [] {
    std::string s;
    for (char c = 0; c < 0x20; ++c) {
      s += c;
    }
    return s;
  }();
  EXPECT_EQ(to_json(Value(all_controls)),
            R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
            R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c)"
            R"(\u001d\u001e\u001f")");
  EXPECT_EQ(to_json(Value("\"\\/\x7f\u00e9")), "\"\\\"\\\\/\x7f\u00e9\"");
  // Long strings go through the wide scan; the escape must land in place.
  EXPECT_EQ(to_json(Value(std::string(40, 'a') + "\"" + std::string(3, 'b'))),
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

TEST(Writer, IntegersAtTheirLimits) {
  EXPECT_EQ(to_json(Value(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(to_json(Value(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(to_json(Value(-1)), "-1");
}

TEST(Writer, SinkReceivesTheWholeOutputInChunks) {
  Array items;
  for (int i = 0; i < 1000; ++i) {
    items.emplace_back(Object{{"k", i}});
  }
  const Value v(items);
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
  writer.value(v);
  writer.flush();
  EXPECT_GT(calls, 10);
  EXPECT_EQ(chunks, to_json(v, "  "));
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
  EXPECT_TRUE(to_json(Value(text)) == expected);
  EXPECT_TRUE(to_json(Value(text), "  ") == expected);
  std::string appended = "[";
  platform::json::append_string(appended, text);
  EXPECT_TRUE(appended == "[" + expected);
}

}  // namespace
