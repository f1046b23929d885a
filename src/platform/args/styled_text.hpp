#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::args {

/// The roles that parts of help and error texts play; each has its own look
/// on a colour terminal.
enum class Style : unsigned char {
  Plain,
  Header,       ///< "Usage:", "Options:" and the like
  Literal,      ///< names typed as shown: commands, option names
  Placeholder,  ///< "<VALUE>", "[OPTIONS]"
  Error,        ///< the "error:" prefix
  Valid,        ///< suggested and expected names, "tip:"
  Invalid,      ///< what the user typed wrongly
};

/// A text made of styled parts, rendered with or without terminal colours.
class StyledText {
 public:
  /// Appends `text` in `style`; empty text adds nothing.
  StyledText& push(std::string_view text, Style style = Style::Plain);
  /// Appends every part of `other`.
  StyledText& push(const StyledText& other);

  /// The text with escape sequences around styled parts when `colour` is
  /// set, and the bare text otherwise.
  [[nodiscard]] std::string render(bool colour) const;

 private:
  std::vector<std::pair<Style, std::string>> parts_;
};

}  // namespace platform::args
