// The compact form of free-form objects against the tree of values it
// replaced, on arbitrary documents.
//
// Input: one selector byte, then the document, as json_fuzz takes it
// (fuzz/wire_type_input.hpp).
//
// Checked, for the wire type and for the document as one free JSON value:
// the tree path and the compact path (indexing bytes it shares, as an
// answer's body, and bytes it copies, as a file's text) accept the same
// documents, fail with the same message at the same line and column, and
// write the same compact and indented bytes, also through a small sink.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "api/types/json_form.hpp"
#include "platform/json/document.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "platform/text/utf8.hpp"
#include "wire_type_input.hpp"

namespace {

using platform::json::Input;
using Form = platform::json::Reader::Form;
namespace types = api::types;

[[noreturn]] void fail(const char* what, std::string_view type, std::string_view a,
                       std::string_view b) {
  std::fprintf(stderr, "json_diff_fuzz: %.*s: %s:\n  tree:    \"%.*s\"\n  compact: \"%.*s\"\n",
               static_cast<int>(type.size()), type.data(), what, static_cast<int>(a.size()),
               a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}

void same(std::string_view type, const char* what, std::string_view tree,
          std::string_view compact) {
  if (tree != compact) {
    fail(what, type, tree, compact);
  }
}

template <class T>
std::string chunked(const T& record, std::size_t chunk) {
  std::string collected;
  std::string buffer;
  platform::json::Writer writer(buffer, "  ");
  writer.set_sink([&collected](std::string_view piece) { collected += piece; }, chunk);
  types::write(writer, record);
  writer.flush();
  return collected + buffer;
}

// The outcome of a read as text: the failure's display, or the compact and
// the indented writing.
template <class T>
std::string outcome(const std::expected<T, platform::json::Error>& read) {
  if (!read) {
    return "error: " + read.error().display();
  }
  return types::serialize(*read) + "\n" + types::serialize(*read, "  ");
}

template <class T>
void fuzz_type(std::string_view type, std::string_view document, Input from, std::size_t chunk) {
  const auto tree = types::deserialize<T>(document, from, types::ReadOptions{nullptr, Form::Tree});
  // Shared bytes, as an answer's body is handed over.
  const auto owner = std::make_shared<const std::string>(document);
  const auto shared = types::deserialize<T>(*owner, from, types::ReadOptions{owner, Form::Compact});
  // Copied bytes, as a file's text is read.
  const auto copied = types::deserialize<T>(document, from);

  const std::string expected = outcome(tree);
  same(type, "shared bytes", expected, outcome(shared));
  same(type, "copied bytes", expected, outcome(copied));
  if (tree) {
    same(type, "chunked output", chunked(*tree, chunk), chunked(*shared, chunk));
    if (!(*tree == *shared)) {
      fail("the records compare unequal", type, expected, outcome(shared));
    }
  }
}

void fuzz_value(std::string_view document, Input from) {
  const auto tree = platform::json::parse(document, from);
  const auto compact = platform::json::parse_compact(document, from);
  if (!tree || !compact) {
    same("value", "failure", tree ? "accepted" : tree.error().display(),
         compact ? "accepted" : compact.error().display());
    return;
  }
  same("value", "compact writing", platform::json::to_json(*tree),
       platform::json::to_json(*compact));
  same("value", "indented writing", platform::json::to_json(*tree, "  "),
       platform::json::to_json(*compact, "  "));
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
  if (const auto input = fuzzing::run_on_wire_type<Target>(data, size)) {
    fuzz_value(input->document, input->from);
  }
  return 0;
}
