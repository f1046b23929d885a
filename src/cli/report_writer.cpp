#include "cli/report_writer.hpp"

#include <unistd.h>

#include "cli/abnormal_end.hpp"
#include "platform/text/ascii.hpp"

namespace cli {

namespace {

// Written out whenever the buffer grows past this.
constexpr std::size_t kBufferBytes = 64 * 1024;

void append_code_point_escape(std::string& out, unsigned value) {
  out += "\\u{";
  if (value >= 0x10) {
    out += platform::text::kLowerHexDigits[value >> 4];
  }
  out += platform::text::kLowerHexDigits[value & 0xf];
  out += '}';
}

}  // namespace

ReportWriter::ReportWriter(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {
  buffer_.reserve(kBufferBytes);
}

void ReportWriter::flush() {
  write_or_abort(fd_, buffer_);
  buffer_.clear();
}

void ReportWriter::append(std::string_view text) {
  if (buffer_.size() + text.size() <= kBufferBytes) {
    buffer_ += text;
    return;
  }
  // A large piece goes out as it is, without a copy.
  flush();
  write_or_abort(fd_, text);
}

void ReportWriter::own(std::string_view text) {
  append(text);
}

void ReportWriter::outside(std::string_view text) {
  if (!terminal_) {
    append(text);
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = byte == 0xc2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9f;
    if (c1) {
      append_code_point_escape(buffer_, static_cast<unsigned char>(text[++i]));
    } else if (byte == 0) {
      buffer_ += "\\0";
    } else if (byte == '\r') {
      buffer_ += "\\r";
    } else if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7f) {
      append_code_point_escape(buffer_, byte);
    } else {
      buffer_ += text[i];
    }
    if (buffer_.size() >= kBufferBytes) {
      flush();
    }
  }
}

}  // namespace cli
