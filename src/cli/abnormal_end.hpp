#pragma once

#include <string_view>

namespace cli {

/// Ends the process for a broken invariant or a failed write of output: a
/// diagnostic carrying `text` on standard error, then exit status 101.
[[noreturn]] void abnormal_end(std::string_view text);

/// Writes all of `bytes` to the file descriptor `fd`; a write that fails
/// (a closed pipe included) ends the process abnormally.
void write_or_abort(int fd, std::string_view bytes);

}  // namespace cli
