/*
 * Checks the ASCII helpers against every byte value from 0 to 255, deriving each expected answer
 * from membership in spelled-out strings rather than from another classifier. It then checks that
 * lowering a whole string and comparing strings without case change only ASCII letters.
 */
#include "platform/text/ascii.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform::text {
namespace {

// Every byte, against the ASCII ranges written out: the neighbours of each
// range ('@' and '[', '`' and '{', '/' and ':', 'F'/'G', 'f'/'g') and the bytes
// above 0x7F, which a locale-aware function could take for letters.
TEST(Ascii, ClassifiesLowersAndReadsHexDigitsForEveryByte) {
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  const std::string hex = "0123456789abcdefABCDEF";
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const auto upper_at = upper.find(c);
    const bool is_upper = upper_at != std::string::npos;
    const bool is_lower = lower.find(c) != std::string::npos;
    const bool is_digit = byte >= '0' && byte <= '9';
    const auto hex_at = hex.find(c);
    SCOPED_TRACE(byte);
    EXPECT_EQ(is_ascii_upper(byte), is_upper);
    EXPECT_EQ(is_ascii_lower(byte), is_lower);
    EXPECT_EQ(is_ascii_alpha(byte), is_upper || is_lower);
    EXPECT_EQ(is_ascii_digit(byte), is_digit);
    EXPECT_EQ(is_ascii_alphanumeric(byte), is_upper || is_lower || is_digit);
    EXPECT_EQ(is_ascii_hex_digit(byte), hex_at != std::string::npos);
    // Upper-case letters map through their index: 'C' sits at 2 in upper and so lowers to
    // lower[2], 'c', while every other byte comes back unchanged.
    EXPECT_EQ(ascii_lower(c), is_upper ? lower[upper_at] : c);
    // The upper-case hex letters sit at indices 16 to 21 of hex, six past their lower-case twins,
    // so 'A' at 16 gives 10, and bytes missing from hex give -1.
    EXPECT_EQ(hex_digit_value(byte), hex_at == std::string::npos ? -1
                                     : hex_at < 16               ? static_cast<int>(hex_at)
                                                                 : static_cast<int>(hex_at) - 6);
  }
  for (int nibble = 0; nibble < 16; ++nibble) {
    EXPECT_EQ(hex_digit_value(kLowerHexDigits[static_cast<std::size_t>(nibble)]), nibble);
    EXPECT_EQ(hex_digit_value(kUpperHexDigits[static_cast<std::size_t>(nibble)]), nibble);
  }
  EXPECT_EQ(kLowerHexDigits, "0123456789abcdef");
  EXPECT_EQ(kUpperHexDigits, "0123456789ABCDEF");
}

TEST(Ascii, LowersAndComparesStringsByteForByte) {
  // Bytes above 0x7F, here a two-byte letter and 0xFF, pass through unchanged.
  EXPECT_EQ(ascii_lowercase("HTTPS://Ex-AMPLE.Org/\xC3\x89\xFF"),
            "https://ex-ample.org/\xC3\x89\xFF");
  EXPECT_TRUE(equals_ignoring_ascii_case("%2E.", "%2e."));
  EXPECT_TRUE(equals_ignoring_ascii_case("", ""));
  EXPECT_FALSE(equals_ignoring_ascii_case("%2e", "%2e."));
  EXPECT_FALSE(equals_ignoring_ascii_case("@", "`"));  // 0x40 and 0x60 differ by the case bit only
  // These two-byte letters differ only by 0x20 in their second byte, which is not ASCII, so they
  // stay unequal.
  EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));
}

}  // namespace
}  // namespace platform::text
