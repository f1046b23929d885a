// The rules of UTS #46 ToASCII that the web-platform-tests data leaves out or
// touches once: the bidi rule's six conditions, the joiner rules, and the
// validity criteria for labels that arrive as Punycode. Each refused domain
// stands next to an accepted one that differs only in what the rule checks.

#include "platform/url/uts46.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/utf8.hpp"

namespace platform::url {
namespace {

struct Case {
  std::string_view domain;
  bool accepted;
};

void expect_cases(std::span<const Case> cases) {
  for (const auto& c : cases) {
    const auto ascii = uts46_to_ascii(c.domain);
    EXPECT_EQ(ascii.has_value(), c.accepted) << c.domain << " -> " << ascii.value_or("(refused)");
  }
}

TEST(Uts46, BidiRule) {
  constexpr Case kCases[] = {
      // A right-to-left label beside a left-to-right one.
      {"\u05D0\u05D1.com", true},
      {"\u05D0\u05D1.com.", true},  // the empty root label has no characters to check
      // 1. The first character is L, R or AL: in a bidi domain even an ASCII
      // label is held to it.
      {"1.\u05D0", false},
      {"a1.\u05D0", true},
      {"\u0661\u05D0", false},  // AN first
      // 2. A right-to-left label holds no L.
      {"\u05D0a\u05D1", false},
      {"\u05D0-\u05D1", true},
      // 3. A right-to-left label ends with R, AL, EN or AN, then marks.
      {"\u05D0-", false},
      {"\u05D01", true},
      {"\u05D0\u0661", true},
      {"\u05D0\u05B0", true},
      // 4. Not both EN and AN.
      {"\u05D01\u0661", false},
      {"\u05D01\u05D1", true},
      // 5. A left-to-right label holds no R, AL or AN.
      {"a\u0661.\u05D0", false},
      {"a1.\u05D0", true},
      // 6. A left-to-right label ends with L or EN, then marks, but only in a
      // bidi domain.
      {"a-.\u05D0", false},
      {"a-.b\u00E9", true},
      {"a\u0300.\u05D0", true},
  };
  expect_cases(kCases);
}

TEST(Uts46, JoinerRules) {
  constexpr Case kCases[] = {
      // Either joiner after a virama (U+094D DEVANAGARI SIGN VIRAMA).
      {"\u0915\u094D\u200C\u0937", true},
      {"\u0915\u094D\u200D\u0937", true},
      {"\u0915\u200C\u0937", false},
      {"\u0915\u200D\u0937", false},
      // U+200C between a left- or dual-joining and a right- or dual-joining
      // character (BEH is dual-joining, ALEF right-joining), transparent
      // marks around it skipped.
      {"\u0628\u200C\u0627", true},
      {"\u0627\u200C\u0628", false},
      {"\u0628\u064B\u200C\u064B\u0628", true},
      {"\u0628\u200C", false},
      {"\u200C\u0628", false},
      {"a\u200Cb", false},
      // U+200D has no joining context.
      {"\u0628\u200D\u0627", false},
  };
  expect_cases(kCases);
}

TEST(Uts46, LabelValidity) {
  constexpr Case kCases[] = {
      // No combining mark first.
      {"\u0300a", false},
      {"a\u0300", true},
      // A Punycode label must decode to a valid label with a non-ASCII
      // character ("xn--tda" is "\u00FC").
      {"xn--tda.\u00E9", true},
      {"xn--ab-.\u00E9", false},       // "ab": nothing but ASCII
      {"xn--.\u00E9", false},          // empty
      {"xn--a-xbb.\u00E9", false},     // "a\u0301": not in NFC
      {"xn--1ca.\u00E9", true},        // "\u00E1": the same in NFC
      {"xn--wca.\u00E9", false},       // "\u00DC": mapped, so not valid
      {"xn--tda68j.\u00E9", false},    // "\u00FC\u0378": unassigned
      {"xn--a.-yka.\u00E9", false},    // "a.\u00FC" would hold a dot
      {"xn--xn---3ra.\u00E9", false},  // "xn--\u00FC" starts with "xn--"
      {"xn--t\u00E9a.\u00E9", false},  // non-ASCII inside Punycode
      // Labels convert one by one; the ASCII ones only lowercase.
      {"A.\u00C9.xn--TDA", true},
  };
  expect_cases(kCases);
  EXPECT_EQ(uts46_to_ascii("A.\u00C9.xn--TDA"), "a.xn--9ca.xn--tda");
}

// Labels are put in NFC before they are encoded: each pair below converts
// alike, and the Hangul pair shows where a trailing consonant starts.
TEST(Uts46, LabelsAreEncodedInNfc) {
  struct Converted {
    std::string_view domain;
    std::string_view ascii;
  };
  constexpr Converted kCases[] = {
      // U+0323 (combining class 220) goes before U+0301 (230), so that "a"
      // takes the dot below first (U+1EA1); no character holds the acute too.
      {"a\u0301\u0323", "xn--lsa752l"},
      {"a\u0323\u0301", "xn--lsa752l"},
      {"\u1EA1\u0301", "xn--lsa752l"},
      // An LV syllable takes a trailing consonant, U+11A8 to U+11C2, into
      // one LVT syllable; U+11A7, the vowel just before them, stays apart.
      {"\uAC00\u11A8", "xn--p39a"},
      {"\uAC01", "xn--p39a"},
      {"\uAC00\u11A7", "xn--qud9310f"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(uts46_to_ascii(c.domain), c.ascii) << c.domain;
  }
}

// Punycode's encoder, as the RFC writes it, walks the label once per distinct
// code point: on a hostile host as long as a command line allows that alone
// took seconds. Both ways take a small fraction of the 15 s request deadline.
TEST(Uts46, LongLabelsConvertWellWithinTheDeadline) {
  std::string domain;
  for (char32_t c = 0x20000; c < 0x20000 + 40'000; ++c) {  // CJK, each one valid
    text::append_utf8(domain, c);
  }
  const auto start = std::chrono::steady_clock::now();
  const auto ascii = uts46_to_ascii(domain);
  ASSERT_TRUE(ascii);
  ASSERT_TRUE(ascii->starts_with("xn--"));
  const auto again = uts46_to_ascii(*ascii);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(again, ascii);
  EXPECT_LT(elapsed, std::chrono::seconds(2));
}

}  // namespace
}  // namespace platform::url
