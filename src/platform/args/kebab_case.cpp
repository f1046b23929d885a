#include "platform/args/kebab_case.hpp"

#include "platform/text/ascii.hpp"

namespace platform::args {

namespace {

using platform::text::ascii_lower;
using platform::text::is_ascii_digit;
using platform::text::is_ascii_lower;
using platform::text::is_ascii_upper;

// What was written last decides whether a word break goes before the next
// letter or digit.
enum class Last {
  Nothing,        // nothing written yet
  UpperStart,     // an uppercase letter that began a word
  UpperContinue,  // an uppercase letter inside a run of them
  Lower,
  Digit,
  Separator,  // one or more separators after something was written
};

}  // namespace

std::string to_kebab_case(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  Last last = Last::Nothing;
  for (const char c : text) {
    if (is_ascii_upper(c)) {
      const bool breaks = last == Last::Lower || last == Last::Digit || last == Last::Separator;
      if (breaks) {
        out.push_back('-');
      }
      out.push_back(ascii_lower(c));
      last = (last == Last::UpperStart || last == Last::UpperContinue) ? Last::UpperContinue
                                                                       : Last::UpperStart;
    } else if (is_ascii_lower(c)) {
      if (last == Last::UpperContinue) {
        // The last capital of a run begins the new word: "JSONBody" -> "json-body".
        const char capital = out.back();
        out.back() = '-';
        out.push_back(capital);
      } else if (last == Last::Digit || last == Last::Separator) {
        out.push_back('-');
      }
      out.push_back(c);
      last = Last::Lower;
    } else if (is_ascii_digit(c)) {
      if (last == Last::Separator) {
        out.push_back('-');
      }
      out.push_back(c);
      last = Last::Digit;
    } else if (last != Last::Nothing) {
      last = Last::Separator;
    }
  }
  return out;
}

}  // namespace platform::args
