/*
 * Ends the process abnormally. abnormal_end writes a prefixed one-line diagnostic to standard
 * error, then exits with status 101. end_on_uncaught_exception derives the diagnostic text from
 * the active exception. write_or_abort calls abnormal_end when writing output fails, naming the
 * stream.
 */
#include "cli/abnormal_end.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "cli/file_io.hpp"

namespace cli {

namespace {

constexpr int kAbnormalEndStatus = 101;
constexpr std::string_view kPrefix = "brivet-zendral: abnormal end: ";
constexpr std::string_view kFailedWrite = "failed writing to ";

}  // namespace

void abnormal_end(std::string_view text) {
  // Composed without allocating, since exhausted memory may be the reason,
  // and written at once where it fits.
  std::array<char, 512> buffer;
  // The 1 is the line feed. The prefix is 30 bytes, so with a 20-byte text, size is 51, well
  // within the 512-byte buffer.
  const std::size_t size = kPrefix.size() + text.size() + 1;
  // Nothing more can be done when standard error itself is gone.
  if (size <= buffer.size()) {
    char* out = std::copy(kPrefix.begin(), kPrefix.end(), buffer.data());
    out = std::copy(text.begin(), text.end(), out);
    *out = '\n';
    (void)write_all(STDERR_FILENO, std::string_view(buffer.data(), size));
  } else {
    (void)(write_all(STDERR_FILENO, kPrefix) && write_all(STDERR_FILENO, text) &&
           write_all(STDERR_FILENO, "\n"));
  }
  // std::_Exit runs no destructors or exit handlers and flushes no stdio buffers. The diagnostic
  // went straight to the descriptor, so it is not lost.
  std::_Exit(kAbnormalEndStatus);
}

void end_on_uncaught_exception() noexcept {
  std::string_view text = "uncaught exception";
  // The active exception is rethrown only to learn its type. With none active, or with a type
  // outside std::exception, text stays "uncaught exception".
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      text = "out of memory";
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
  }
  abnormal_end(text);
}

void write_or_abort(int fd, std::string_view bytes) {
  if (!write_all(fd, bytes)) {
    std::string text(kFailedWrite);
    // Names the stream by descriptor, e.g. 1 gives "failed writing to stdout"; any descriptor
    // other than 1 or 2 is called "output". A failed write to standard error still ends the
    // process, even though its own diagnostic may not get out.
    text.append(fd == STDOUT_FILENO ? "stdout" : fd == STDERR_FILENO ? "stderr" : "output");
    abnormal_end(text);
  }
}

}  // namespace cli
