#pragma once

#include <string>

namespace cli {

/// A failure of the operating system, named by its error number.
class SystemError {
 public:
  explicit SystemError(int code) noexcept : code_(code) {}

  /// The error of the system call that failed last on this thread.
  [[nodiscard]] static SystemError last() noexcept;

  /// The system's description of the error, then " (os error N)", as in
  /// "No such file or directory (os error 2)".
  [[nodiscard]] std::string display() const;

  friend bool operator==(const SystemError&, const SystemError&) = default;

 private:
  int code_;
};

}  // namespace cli
