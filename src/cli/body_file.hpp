#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "cli/cli_error.hpp"

namespace cli {

/// A path as messages show it: its bytes as given, not resolved or
/// normalised, with each maximal ill-formed UTF-8 subsequence as U+FFFD.
[[nodiscard]] std::string display_path(const std::filesystem::path& path);

/// Reads the `--json-body` file at `path` whole and parses it as one `T`.
/// Fails with "failed to read " and the displayed path when the file cannot
/// be read or is not UTF-8, and with "failed to parse " and the displayed path
/// when its text is not one `T`; the reason is kept as the cause. Defined for
/// UpdateRuntimeConfigRequest, BaseSignedMessage and Proposal.
template <class T>
[[nodiscard]] std::expected<T, CliError> read_body_file(const std::filesystem::path& path);

}  // namespace cli
