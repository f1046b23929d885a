#include "platform/json/debug_text.hpp"

#include <gtest/gtest.h>

namespace {

using platform::json::debug_text;

TEST(DebugText, EscapesExactlyTheUnprintable) {
  const struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\b)", R"("a\\b")"},
      {"it's", R"("it's")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string_view("a\0b", 3), R"("a\0b")"},
      {"\x01\x1f", R"("\u{1}\u{1f}")"},
      {"\x7f", R"("\u{7f}")"},
      {"\u00a0", R"("\u{a0}")"},          // no-break space (Zs)
      {"e\u0301", R"("e\u{301}")"},       // combining acute accent (Grapheme_Extend)
      {"a\u200bb", R"("a\u{200b}b")"},    // zero width space (Cf)
      {"\u2028", R"("\u{2028}")"},        // line separator (Zl)
      {"\U000e0001", R"("\u{e0001}")"},   // language tag (Cf)
      {"\U0010ffff", R"("\u{10ffff}")"},  // noncharacter (Cn)
      {"\ue000", R"("\u{e000}")"},        // private use (Co)
      {"h\u00e9llo \u65e5\u672c", "\"h\u00e9llo \u65e5\u672c\""},
      {"\U0001F600", "\"\U0001F600\""},  // emoji: printable
      {"\u200d", R"("\u{200d}")"},       // zero width joiner (Cf)
      // Characters new in Unicode 16.0 and 17.0 are written as they are; the
      // code point after each is still unassigned.
      {"\u1c89\u1c8a\u1c8b", "\"\u1c89\u1c8a\\u{1c8b}\""},  // Cyrillic Tje, tje (16.0)
      {"\u20c1\u20c2", "\"\u20c1\\u{20c2}\""},              // Saudi riyal sign (17.0)
      // A spacing vowel sign that has Grapheme_Extend since Unicode 16.0.
      {"\u0c95\u0cc0", "\"\u0c95\\u{cc0}\""},  // Kannada ka, vowel sign ii
  };
  for (const auto& c : cases) {
    EXPECT_EQ(debug_text(c.text), c.expected) << c.text;
  }
}

TEST(DebugText, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(debug_text("a\xff"
                       "b"),
            "\"a\ufffdb\"");
  EXPECT_EQ(debug_text("\xe2\x82"), "\"\ufffd\"");  // one cut-off sequence, one U+FFFD
  EXPECT_EQ(debug_text("\xed\xa0\x80"), "\"\ufffd\ufffd\ufffd\"");  // an encoded surrogate
}

}  // namespace
