#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "cli/system_error.hpp"

namespace cli {

/// The whole content of the file at `path` (taken unchanged; a relative path
/// from the working directory). A directory fails when it is read, with the
/// system's "is a directory" error.
[[nodiscard]] std::expected<std::string, SystemError> read_file(const std::filesystem::path& path);

/// Everything on standard input up to its end.
[[nodiscard]] std::expected<std::string, SystemError> read_standard_input();

/// Writes all of `bytes` to the descriptor `fd`: one write call for the whole
/// text, continued after a partial write or an interruption. A descriptor in
/// non-blocking mode that is full for now (its reader is slow) is waited for,
/// without a time limit: the reader decides when it reads. Only a refusal
/// (a closed pipe, a full disk, a closed descriptor) fails. Allocates nothing
/// and calls only async-signal-safe functions, so that the abnormal end may
/// use it too.
[[nodiscard]] std::expected<void, SystemError> write_all(int fd, std::string_view bytes) noexcept;

/// Puts a stand-in on each of standard input, output and error that is not
/// open, one on which every read or write still fails with "bad file
/// descriptor". Without it the next file or socket opened would take the
/// free number, and an answer meant for standard output would land there.
void hold_closed_standard_descriptors() noexcept;

}  // namespace cli
