#pragma once

#include <string>
#include <string_view>

namespace cli {

/// Writes the failure report to a file descriptor in pieces as it is formed,
/// through a buffer of bounded size. Text that came from outside (the
/// service's message, names taken from an answer) goes through outside():
/// where the descriptor is a terminal, its control characters (the C0 ones
/// but tab and line feed, DEL, the C1 ones) are written in the escaped form
/// of the text debug form, so that an answer cannot drive the user's
/// terminal; anywhere else (a log, a pipe) it is written byte for byte.
/// A failed write ends the process abnormally.
class ReportWriter {
 public:
  explicit ReportWriter(int fd);
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  /// Text of the program's own, written as it is.
  void own(std::string_view text);
  /// Text from outside, escaped on a terminal.
  void outside(std::string_view text);
  /// Writes what the buffer holds.
  void flush();

 private:
  void append(std::string_view text);

  int fd_;
  bool terminal_;
  std::string buffer_;
};

}  // namespace cli
