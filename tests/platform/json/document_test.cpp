#include "platform/json/document.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/json/writer.hpp"

namespace {

using platform::json::Input;

// `n` letters from "b" on, in a cycle: a string cut short, shifted or read
// from the wrong place does not look like it.
std::string letters(std::size_t n) {
  std::string out(n, ' ');
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<char>('b' + i % 25);
  }
  return out;
}

// Where two long texts first differ, to say so without printing megabytes.
std::string difference(const std::string& got, const std::string& expected) {
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) {
    ++at;
  }
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at byte " + std::to_string(at);
}

// A string of `bytes` bytes: as written in a document, and as printed back.
struct LongString {
  std::string written;
  std::string printed;
};

// Without escapes a string's bytes stay in the text; with them it is decoded
// into a store of its own, and printed with the writer's escapes: "\n" stays
// "\n", "\u00e9" prints as the two bytes of U+00E9.
LongString long_string(std::size_t bytes, bool escaped) {
  if (!escaped) {
    const std::string plain = letters(bytes);
    return {plain, plain};
  }
  const std::string middle = letters(bytes - 4);
  return {"\\n" + middle + "\\u00e9\\n", "\\n" + middle + "\xC3\xA9\\n"};
}

// The compact document holds a string's length in the string's tape word
// below 2^20 - 1 bytes, and from there on in the word after it: strings on
// both sides of that split, as values and keys, with entries after them that
// are found only by stepping over them. The first object's keys come in byte
// order, the second's do not.
TEST(CompactDocument, StringsOnBothSidesOfTheLongFormAreReadAndPrintedWhole) {
  constexpr std::size_t kSplit = (std::size_t{1} << 20) - 1;
  for (const std::size_t bytes : {kSplit - 1, kSplit, kSplit + 1, kSplit + 2}) {
    for (const bool escaped : {false, true}) {
      SCOPED_TRACE(std::to_string(bytes) + (escaped ? " bytes, escaped" : " bytes"));
      const auto [written, printed] = long_string(bytes, escaped);
      const std::string s = '"' + written + '"';
      const std::string document =
          "[{\"\":" + s + "," + s + ":[" + s + ",2]},{" + s + ":[" + s + ",2],\"\":" + s + "}]";

      const std::string p = '"' + printed + '"';
      const std::string object = "{\"\":" + p + "," + p + ":[" + p + ",2]}";
      const std::string compact = "[" + object + "," + object + "]";
      const std::string object_indented =
          "  {\n    \"\": " + p + ",\n    " + p + ": [\n      " + p + ",\n      2\n    ]\n  }";
      const std::string indented = "[\n" + object_indented + ",\n" + object_indented + "\n]";

      const auto read = platform::json::parse_compact(document, Input::Bytes);
      ASSERT_TRUE(read) << read.error().display();
      const std::string got = platform::json::to_json(*read);
      EXPECT_TRUE(got == compact) << difference(got, compact);
      const std::string got_indented = platform::json::to_json(*read, "  ");
      EXPECT_TRUE(got_indented == indented) << difference(got_indented, indented);
    }
  }
}

}  // namespace
