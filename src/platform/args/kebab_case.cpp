#include "platform/args/kebab_case.hpp"

namespace platform::args {

namespace {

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

bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char lowered(char c) {
  return static_cast<char>(c - 'A' + 'a');
}

}  // namespace

std::string to_kebab_case(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  Last last = Last::Nothing;
  for (const char c : text) {
    if (is_upper(c)) {
      const bool breaks = last == Last::Lower || last == Last::Digit || last == Last::Separator;
      if (breaks) {
        out.push_back('-');
      }
      out.push_back(lowered(c));
      last = (last == Last::UpperStart || last == Last::UpperContinue) ? Last::UpperContinue
                                                                       : Last::UpperStart;
    } else if (is_lower(c)) {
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
    } else if (is_digit(c)) {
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
