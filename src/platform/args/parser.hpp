#pragma once

#include <expected>
#include <span>
#include <string>

#include "platform/args/command.hpp"
#include "platform/args/matches.hpp"
#include "platform/args/styling.hpp"

namespace platform::args {

/// Where an outcome's text is to be written.
enum class Stream { StandardOutput, StandardError };

/// A parse that ends the run instead of yielding arguments: help or the
/// version (standard output, status 0) or a usage error (standard error,
/// status 2). The caller writes the text and exits with the status.
struct Outcome {
  std::string text;
  Stream stream = Stream::StandardError;
  int status = 0;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

/// Exit status of a usage error.
inline constexpr int kUsageErrorStatus = 2;

/// Parses `words` (the program's path first, then its arguments, as raw
/// bytes) against the tree under `root`. The program name in usage lines and
/// errors is the file name of the first word. Texts for a stream are coloured
/// only where `styling` allows it.
[[nodiscard]] std::expected<Matches, Outcome> parse(const Command& root,
                                                    std::span<const std::string> words,
                                                    Styling styling = {});

}  // namespace platform::args
