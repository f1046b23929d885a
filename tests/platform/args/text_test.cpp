/*
 * Table tests for the parser's text helpers: to_kebab_case, strip_styling, jaro_similarity and
 * similar_names. Each Pair holds an input and its expected output, and the input is printed when a
 * case fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/args/jaro.hpp"
#include "platform/args/kebab_case.hpp"
#include "platform/args/strip_styling.hpp"

namespace platform::args {
namespace {

struct Pair {
  std::string input;
  std::string expected;
};

TEST(KebabCase, FollowsTheWordRules) {
  // A word boundary falls where a lower-case letter or digit meets an upper-case letter, where a
  // digit is followed by a letter, and before the last capital of a run that is followed by a
  // lower-case letter, so "JSONBody" becomes "json-body". A letter followed by a digit stays
  // joined, so "A1" becomes "a1". Underscores, spaces, slashes and non-ASCII letters split words
  // and are dropped, runs collapse to one hyphen, and none is kept at either end.
  const std::vector<Pair> cases = {
      {"ZENDRAL_URL", "zendral-url"},
      {"evidence_extractor_url", "evidence-extractor-url"},
      {"JSONBody", "json-body"},
      {"ABc", "a-bc"},
      {"Ed25519Scheme", "ed25519-scheme"},
      {"id2name", "id2-name"},
      {"id2Name", "id2-name"},
      {"abc1", "abc1"},
      {"a_1", "a-1"},
      {"__a__b__", "a-b"},
      {"config", "config"},
      {"templates", "templates"},
      {"delete", "delete"},
      {"intents/submit", "intents-submit"},
      {"A1Bc", "a1-bc"},
      {"ABC", "abc"},
      {"aB", "a-b"},
      {"1a", "1-a"},
      {"1A", "1-a"},
      {"A1", "a1"},
      {"a  b", "a-b"},
      {"caf\xC3\xA9"
       "Bar",
       "caf-bar"},  // non-ASCII letters separate words
      {"\xC3\xA9t\xC3\xA9", "t"},
      {"", ""},
      {"__", ""},
  };
  for (const Pair& c : cases) {
    EXPECT_EQ(to_kebab_case(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(StripStyling, DropsEscapeSequencesAndControls) {
  // Escape sequences are removed whole, including ones cut off at the end of the text, along with
  // bell, other C0 controls, DEL and encoded C1 controls. Tab, form feed, carriage return and
  // newline are kept, and so are multi-byte characters.
  const std::vector<Pair> cases = {
      {"plain text, unchanged.\n\nSecond paragraph.",
       "plain text, unchanged.\n\nSecond paragraph."},
      {"\x1b[1mbold\x1b[0m and \x1b[38;5;208mcolour\x1b[m", "bold and colour"},
      {"link: \x1b]8;;http://x\x1b\\text\x1b]8;;\x07!", "link: text!"},
      {"keep\ttab\fform\rreturn\n", "keep\ttab\fform\rreturn\n"},
      {"bell\x07 nul\x01 del\x7f", "bell nul del"},
      {"c1 \xC2\x9B controls", "c1  controls"},
      {"\x1b(Bcharset", "charset"},
      {"\x1b"
       "7save",
       "save"},
      {"cut off \x1b[12", "cut off "},
      {"trailing \x1b", "trailing "},
      {"caf\xC3\xA9 \xE2\x80\x94 ok", "caf\xC3\xA9 \xE2\x80\x94 ok"},
  };
  for (const Pair& c : cases) {
    EXPECT_EQ(strip_styling(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(Jaro, SimilarityOfKnownPairs) {
  // MARTHA against MARHTA: all six letters match and the swapped pair counts as one transposition,
  // so (6/6 + 6/6 + 5/6) / 3 = 0.944444. confg against config: five matches in order, so (5/5 +
  // 5/6 + 1) / 3 = 0.944444.
  EXPECT_NEAR(jaro_similarity("MARTHA", "MARHTA"), 0.944444, 1e-6);
  EXPECT_NEAR(jaro_similarity("DIXON", "DICKSONX"), 0.766667, 1e-6);
  EXPECT_NEAR(jaro_similarity("JELLYFISH", "SMELLYFISH"), 0.896296, 1e-6);
  EXPECT_NEAR(jaro_similarity("confg", "config"), 0.944444, 1e-6);
  EXPECT_DOUBLE_EQ(jaro_similarity("", ""), 1.0);
  EXPECT_DOUBLE_EQ(jaro_similarity("a", ""), 0.0);
  EXPECT_DOUBLE_EQ(jaro_similarity("abc", "xyz"), 0.0);
  // Compared by code point, not by byte.
  EXPECT_DOUBLE_EQ(jaro_similarity("\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"), 1.0);
  // The two strings share their first byte, so a byte-wise comparison would find a match. By code
  // point nothing matches, and the score is 0.
  EXPECT_NEAR(jaro_similarity("\xC3\xA9", "\xC3\xA8"), 0.0, 1e-9);
}

TEST(Jaro, SimilarNamesAboveThresholdLeastSimilarFirst) {
  const std::vector<std::string> names = {"config", "intents", "proposals", "templates", "help"};
  EXPECT_EQ(similar_names("confg", names), std::vector<std::string>{"config"});
  EXPECT_EQ(similar_names("get", names), std::vector<std::string>{});
  EXPECT_EQ(similar_names("templats", names), std::vector<std::string>{"templates"});
  const std::vector<std::string> close = {"abcd", "abce", "abcx"};
  // All three score alike against "abc": their order is kept.
  EXPECT_EQ(similar_names("abc", close), close);
  // "abcdx" scores (4/5 + 4/5 + 1) / 3 = 0.8667 and comes before the exact match at 1.0. "abxyz"
  // scores 0.6 and is left out, so the threshold lies above 0.6.
  EXPECT_EQ(similar_names("abcde", {"abxyz", "abcdx", "abcde"}),
            (std::vector<std::string>{"abcdx", "abcde"}));
}

}  // namespace
}  // namespace platform::args
