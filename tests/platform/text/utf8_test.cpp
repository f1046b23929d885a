#include "platform/text/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::text {
namespace {

TEST(Utf8, ValidatesAndReplacesMaximalSubparts) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));          // cut off
  EXPECT_EQ(to_utf8_lossy("a\xE2\x82z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(to_utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(to_utf8_lossy("\xF0\x9F\x98"), "\xEF\xBF\xBD");
}

struct DecodeCase {
  std::string bytes;
  char32_t code_point;  // U+FFFD where the sequence is ill-formed
  bool valid;
  std::size_t length;
};

TEST(Utf8, DecodesBoundariesAndConsumesMaximalSubparts) {
  const std::vector<DecodeCase> cases = {
      {"A", U'A', true, 1},
      {std::string(1, '\0'), 0, true, 1},
      {"\x7F", 0x7F, true, 1},
      {"\xC2\x80", 0x80, true, 2},
      {"\xDF\xBF", 0x7FF, true, 2},
      {"\xE0\xA0\x80", 0x800, true, 3},
      {"\xED\x9F\xBF", 0xD7FF, true, 3},
      {"\xEE\x80\x80", 0xE000, true, 3},
      {"\xEF\xBF\xBF", 0xFFFF, true, 3},
      {"\xF0\x90\x80\x80", 0x10000, true, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, true, 4},
      {"\xF0\x9F\x98\x80z", 0x1F600, true, 4},
      // A byte that no well-formed sequence starts with is one subpart.
      {"\x80", 0xFFFD, false, 1},
      {"\xBF\x80", 0xFFFD, false, 1},
      {"\xC0\x80", 0xFFFD, false, 1},
      {"\xC1\xBF", 0xFFFD, false, 1},
      {"\xF5\x80\x80\x80", 0xFFFD, false, 1},
      {"\xFF", 0xFFFD, false, 1},
      // The first continuation byte out of its range for the lead byte.
      {"\xE0\x9F\xBF", 0xFFFD, false, 1},  // overlong
      {"\xED\xA0\x80", 0xFFFD, false, 1},  // surrogate
      {"\xF0\x8F\xBF\xBF", 0xFFFD, false, 1},
      {"\xF4\x90\x80\x80", 0xFFFD, false, 1},  // above U+10FFFF
      {"\xC2", 0xFFFD, false, 1},
      {"\xC2z", 0xFFFD, false, 1},
      // A well-formed prefix cut off by a bad byte or the end is consumed whole.
      {"\xE2\x82", 0xFFFD, false, 2},
      {"\xE2\x82z", 0xFFFD, false, 2},
      {"\xE2\x82\xC2\xA9", 0xFFFD, false, 2},
      {"\xF1\x80\x80", 0xFFFD, false, 3},
      {"\xF1\x80\x80\xE1", 0xFFFD, false, 3},
      {"\xF0\x9F\x98", 0xFFFD, false, 3},
      {"\xF4\x8F\xBF", 0xFFFD, false, 3},
  };
  for (const DecodeCase& c : cases) {
    const Utf8Step step = decode_utf8(c.bytes, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(step.code_point), static_cast<std::uint32_t>(c.code_point))
        << testing::PrintToString(c.bytes);
    EXPECT_EQ(step.valid, c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(step.length, c.length) << testing::PrintToString(c.bytes);
    // The same sequence decodes alike in the middle of other text.
    const std::string framed = "ab" + c.bytes;
    const Utf8Step inner = decode_utf8(framed, 2);
    EXPECT_EQ(inner.valid, c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(inner.length, c.length) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, EachMaximalSubpartBecomesOneReplacement) {
  // The worked example of the Unicode Standard for U+FFFD substitution.
  EXPECT_EQ(to_utf8_lossy("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"),
            "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd");
  EXPECT_EQ(to_utf8_lossy("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(to_utf8_lossy("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(to_utf8_lossy(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(to_code_points("a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82z"),
            (std::u32string{U'a', 0xE9, 0x1F600, 0xFFFD, U'z'}));
  EXPECT_EQ(to_code_points(""), std::u32string{});
}

TEST(Utf8, AppendWritesWhatTheDecoderReadsBack) {
  const std::vector<std::pair<char32_t, std::string>> cases = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [code_point, bytes] : cases) {
    std::string out = "x";
    append_utf8(out, code_point);
    EXPECT_EQ(out, "x" + bytes);
    const Utf8Step step = decode_utf8(out, 1);
    EXPECT_TRUE(step.valid);
    EXPECT_EQ(static_cast<std::uint32_t>(step.code_point), static_cast<std::uint32_t>(code_point));
    EXPECT_EQ(step.length, bytes.size());
  }
}

TEST(Utf8, ValidationSeesBadBytesAfterLongAsciiRuns) {
  // Long ASCII runs are skipped in blocks; a bad or cut-off sequence must be
  // found at every offset around the block edges.
  for (std::size_t offset = 0; offset < 40; ++offset) {
    const std::string ascii(offset, 'a');
    EXPECT_FALSE(is_valid_utf8(ascii + "\xFF" + ascii)) << offset;
    EXPECT_FALSE(is_valid_utf8(ascii + "\xE2\x82")) << offset;
    EXPECT_FALSE(is_valid_utf8(ascii + "\xE2\x82" + ascii)) << offset;
    EXPECT_TRUE(is_valid_utf8(ascii + "\xE2\x82\xAC" + ascii)) << offset;
  }
}

}  // namespace
}  // namespace platform::text
