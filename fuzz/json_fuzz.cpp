// The JSON reader and writer of every wire type on arbitrary documents.
//
// Input: one selector byte, then the document; fuzz/wire_type_input.hpp says
// how the byte picks the wire type and the source.
//
// Checked: a failure has a position inside the document and a one-line
// text; a valid UTF-8 document reads the same from bytes and from text; what
// was read, written compact or indented, reads back to the same record and
// writes the same bytes again; the compact form has no white space outside
// strings; writing in small chunks through a sink gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "api/types/json_form.hpp"
#include "platform/json/writer.hpp"
#include "platform/text/utf8.hpp"
#include "wire_type_input.hpp"

namespace {

using platform::json::Input;
namespace types = api::types;

[[noreturn]] void fail(const char* what, std::string_view type, std::string_view detail) {
  std::fprintf(stderr, "json_fuzz: %.*s: %s: \"%.*s\"\n", static_cast<int>(type.size()),
               type.data(), what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

struct Checker {
  std::string_view type;
  void operator()(bool condition, const char* what, std::string_view detail) const {
    if (!condition) {
      fail(what, type, detail);
    }
  }
};

// Whether the failure's line and column name a place inside the document
// (p bytes up to and including the byte, p = 0 only for an empty one).
bool position_inside(const platform::json::Error& error, std::string_view document) {
  if (error.line == 0) {
    return false;
  }
  std::size_t line_start = 0;
  for (std::size_t line = 1; line < error.line; ++line) {
    const auto feed = document.find('\n', line_start);
    if (feed == std::string_view::npos) {
      return false;
    }
    line_start = feed + 1;
  }
  return error.column <= document.size() - line_start;
}

bool white_space_outside_strings(std::string_view json) {
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      return true;
    }
  }
  return false;
}

template <class T>
void check_written(const T& record, const std::string& compact, Input from, const Checker& check) {
  const auto again = types::deserialize<T>(compact, from);
  check(again.has_value(), "the compact form does not read back", compact);
  check(*again == record, "the compact form reads back to another record", compact);
  check(types::serialize(*again) == compact, "the compact form is not stable", compact);
}

template <class T>
void fuzz_type(std::string_view type, std::string_view document, Input from, std::size_t chunk) {
  const Checker check{type};
  const auto read = types::deserialize<T>(document, from);

  if (platform::text::is_valid_utf8(document)) {
    const Input other = from == Input::Bytes ? Input::Text : Input::Bytes;
    const auto read_other = types::deserialize<T>(document, other);
    check(read.has_value() == read_other.has_value(), "bytes and text disagree", document);
    if (read) {
      check(*read == *read_other, "bytes and text read different records", document);
    } else {
      check(read.error() == read_other.error(), "bytes and text fail differently",
            read.error().display() + " / " + read_other.error().display());
    }
  }

  if (!read) {
    const std::string text = read.error().display();
    check(!read.error().message.empty(), "empty message", text);
    // A bare scheme name as a whole Signature document leaves its position to
    // an enclosing record or list, and there is none; the program never reads
    // a Signature as a document of its own.
    const bool unplaced = std::is_same_v<T, types::Signature> && read.error().line == 0;
    check(unplaced || position_inside(read.error(), document), "position outside the document",
          text);
    // Every message is one line, but for an unknown scheme name, which is
    // quoted as read (escapes decoded) and may hold line breaks.
    check(read.error().message.starts_with("unknown variant `") ||
              text.find_first_of("\r\n") == std::string::npos,
          "message spans lines", text);
    return;
  }

  const std::string compact = types::serialize(*read);
  check(platform::text::is_valid_utf8(compact), "compact form is not UTF-8", compact);
  check(!white_space_outside_strings(compact), "white space in the compact form", compact);
  check_written(*read, compact, Input::Bytes, check);
  check_written(*read, compact, Input::Text, check);

  const std::string indented = types::serialize(*read, "  ");
  check(!indented.empty() && indented.back() != '\n', "indented form ends badly", indented);
  const auto from_indented = types::deserialize<T>(indented, Input::Bytes);
  check(from_indented.has_value(), "the indented form does not read back", indented);
  check(*from_indented == *read, "the indented form reads back to another record", indented);
  check(types::serialize(*from_indented) == compact, "indented and compact forms differ", indented);
  check(types::serialize(*from_indented, "  ") == indented, "the indented form is not stable",
        indented);

  // The same output, handed on in chunks.
  std::string collected;
  std::string buffer;
  platform::json::Writer writer(buffer, "  ");
  writer.set_sink([&collected](std::string_view piece) { collected += piece; }, chunk);
  types::write(writer, *read);
  writer.flush();
  check(collected + buffer == indented, "chunked output differs", collected + buffer);
}

// Each wire type the input selects is read by fuzz_type.
struct Target {
  template <class T>
  static void run(std::string_view type, const fuzzing::WireTypeInput& input) {
    fuzz_type<T>(type, input.document, input.from, input.chunk);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)fuzzing::run_on_wire_type<Target>(data, size);
  return 0;
}
