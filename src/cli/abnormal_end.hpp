#pragma once

#include <string_view>

namespace cli {

/// Ends the process for a broken invariant or a failed write of output: a
/// diagnostic carrying `text` on standard error, then exit status 101.
[[noreturn]] void abnormal_end(std::string_view text);

/// The terminate handler main installs: an exception that nothing catches
/// (exhausted memory, mostly) ends the process abnormally with its text,
/// "out of memory" for std::bad_alloc, instead of aborting.
[[noreturn]] void end_on_uncaught_exception() noexcept;

/// Writes all of `bytes` to the file descriptor `fd`; a write that fails
/// (a closed pipe included) ends the process abnormally. A destination that
/// is only slow to take the bytes is waited for (see write_all).
void write_or_abort(int fd, std::string_view bytes);

}  // namespace cli
