#include "platform/url/punycode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace platform::url {
namespace {

// Sample strings of RFC 3492, section 7.1.
struct Sample {
  std::u32string_view decoded;
  std::string_view encoded;
};
constexpr Sample kSamples[] = {
    // (A) Arabic (Egyptian)
    {U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
     U"\u0628\u064A\u061F",
     "egbpdaj6bu4bxfgehfvwxn"},
    // (B) Chinese (simplified)
    {U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
    // (C) Chinese (traditional)
    {U"\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587", "ihqwctvzc91f659drss3x8bo0yb"},
    // (D) Czech, with upper-case basic code points kept as they are
    {U"Pro\u010Dprost\u011Bnemluv\u00ED\u010Desky", "Proprostnemluvesky-uyb24dma41a"},
    // (J) Spanish
    {U"Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol",
     "PorqunopuedensimplementehablarenEspaol-fmd56a"},
    // (L) Japanese, mixed with ASCII
    {U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
    // (R) Japanese
    {U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
    // (S) ASCII only: a delimiter ends the basic code points even then
    {U"-> $1.00 <-", "-> $1.00 <--"},
    // The last code point, next to the first beyond it refused below
    {U"\U0010FFFF", "dn32g"},
};

TEST(Punycode, EncodesTheRfcSamples) {
  for (const auto& sample : kSamples) {
    const auto encoded = punycode_encode(sample.decoded);
    ASSERT_TRUE(encoded) << sample.encoded;
    EXPECT_EQ(*encoded, sample.encoded);
  }
}

TEST(Punycode, DecodesTheRfcSamples) {
  for (const auto& sample : kSamples) {
    const auto decoded = punycode_decode(sample.encoded);
    ASSERT_TRUE(decoded) << sample.encoded;
    EXPECT_TRUE(*decoded == sample.decoded) << sample.encoded;
  }
}

TEST(Punycode, DigitsAreReadInEitherCase) {
  const auto decoded = punycode_decode("EGBPDAJ6BU4BXFGEHFVWXN");
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(*decoded == kSamples[0].decoded);
}

TEST(Punycode, RefusesWhatIsNotPunycode) {
  constexpr std::string_view kInvalid[] = {
      "ihqwcrb4cv8a8dqg056pqjy",    // ends inside a number
      "egbpdaj6bu4bxfgehfvwx=",     // not a digit
      "-abc",                       // a delimiter with nothing before it is a digit, and no digit
      "a\xC3\xA9-b",                // a non-ASCII basic code point
      "99999999999999999999",       // overflows
      "zzzzzzzzzzzzzzzzzzzzzzzzz",  // overflows
      "en32g",                      // U+110000, beyond Unicode
      "ib9b",                       // U+D800, a surrogate
  };
  for (const auto input : kInvalid) {
    EXPECT_FALSE(punycode_decode(input)) << input;
  }
}

// A number whose last digit passes 2^32 through its weight: the digits
// "9999999" and "5" (35 and 31) weigh 1, 35, 35^2 and then ten times more
// each, up to 122,500,000, and make 4,273,885,385; a ninth digit, of weight
// 1,225,000,000, ends it there as "a" (0) and passes 2^32 as "b" (1). Where
// the digit "6" (32) takes the place of "5", the eighth digit passes it. The
// 4,095 basic code points before the delimiter divide any such number, wrapped
// past 2^32 or not, into a valid code point and a position: only the check of
// the sum itself refuses it.
TEST(Punycode, DecodingRefusesANumberBeyond32BitsBehindBasicCodePoints) {
  const std::string basic(4095, 'a');
  // 4,273,885,385 = 1,043,429 * 4,096 + 201: U+0080 + 1,043,429 at 201.
  std::u32string expected(4095, U'a');
  expected.insert(201, 1, U'\U000FEC65');
  const auto largest = punycode_decode(basic + "-99999995a");
  ASSERT_TRUE(largest);
  EXPECT_TRUE(*largest == expected);
  EXPECT_FALSE(punycode_decode(basic + "-99999995b"));
  EXPECT_FALSE(punycode_decode(basic + "-99999996a"));
}

TEST(Punycode, EncodingRefusesADeltaBeyond32Bits) {
  // The first delta is (U+10FFFF - 0x80) times one more than the number of
  // basic code points: under 2^32 with 3,000 of them, over it with 4,000.
  for (const std::size_t basic : {3000U, 4000U}) {
    std::u32string label(basic, U'a');
    label += U'\U0010FFFF';
    EXPECT_EQ(punycode_encode(label).has_value(), basic == 3000) << basic;
  }
}

}  // namespace
}  // namespace platform::url
