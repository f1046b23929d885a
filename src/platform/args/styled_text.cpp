/*
 * Builds help and error texts as a list of (style, text) parts and renders them either as bare
 * text or with each styled part wrapped in its escape sequence and a reset.
 */
#include "platform/args/styled_text.hpp"

namespace platform::args {

namespace {

std::string_view escape_for(Style style) {
  switch (style) {
    case Style::Header:
      return "\x1b[1m\x1b[4m";
    case Style::Literal:
      return "\x1b[1m";
    case Style::Error:
      return "\x1b[1m\x1b[31m";
    case Style::Valid:
      return "\x1b[32m";
    case Style::Invalid:
      return "\x1b[33m";
    case Style::Plain:
    case Style::Placeholder:
      break;
  }
  // Plain and Placeholder have no escape, so render writes them bare and without a reset even when
  // colour is on.
  return {};
}

constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

StyledText& StyledText::push(std::string_view text, Style style) {
  if (text.empty()) {
    return *this;
  }
  // Adjacent parts of one style are merged so render emits one escape and one reset for the run;
  // pushing "a" then "b" as Literal leaves a single part "ab".
  if (!parts_.empty() && parts_.back().first == style) {
    parts_.back().second.append(text);
  } else {
    parts_.emplace_back(style, std::string(text));
  }
  return *this;
}

StyledText& StyledText::push(const StyledText& other) {
  for (const auto& [style, text] : other.parts_) {
    push(text, style);
  }
  return *this;
}

std::string StyledText::render(bool colour) const {
  std::string out;
  for (const auto& [style, text] : parts_) {
    const std::string_view escape = colour ? escape_for(style) : std::string_view{};
    out.append(escape);
    out.append(text);
    if (!escape.empty()) {
      out.append(kReset);
    }
  }
  return out;
}

}  // namespace platform::args
