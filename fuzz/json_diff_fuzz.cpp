// The program's compact JSON form against the reference tree of values
// (tests/support/json_reference), on arbitrary documents.
//
// Input: one selector byte, then the document, as json_fuzz takes it
// (fuzz/wire_type_input.hpp).
//
// Checked, for the document as one free JSON value: the compact document and
// the tree accept the same documents, fail with the same message at the same
// line and column, and write the same compact and indented bytes, also
// through a small sink.
//
// Checked, for the wire type: read from bytes it shares (as an answer's body)
// and from bytes it copies (as a file's text), the same acceptance, failure,
// compact and indented bytes, and equal records, whose chunked writing is
// their indented writing; and every free-form object of an accepted record,
// read again from its own bytes into the tree, writes the same compact and
// indented bytes as the record's compact document of it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/types/json_form.hpp"
#include "platform/json/document.hpp"
#include "platform/json/writer.hpp"
#include "support/json_reference/tree_reader.hpp"
#include "support/json_reference/tree_writer.hpp"
#include "wire_type_input.hpp"

namespace {

using platform::json::FreeObject;
using platform::json::Input;
using platform::json::Writer;
namespace types = api::types;

[[noreturn]] void fail(const char* what, std::string_view type, std::string_view a,
                       std::string_view b) {
  std::fprintf(stderr, "json_diff_fuzz: %.*s: %s:\n  expected: \"%.*s\"\n  found:    \"%.*s\"\n",
               static_cast<int>(type.size()), type.data(), what, static_cast<int>(a.size()),
               a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}

void same(std::string_view type, const char* what, std::string_view expected,
          std::string_view found) {
  if (expected != found) {
    fail(what, type, expected, found);
  }
}

// What `write` writes, indented, through a sink that takes `chunk` bytes at a
// time.
std::string chunked(const std::function<void(Writer&)>& write, std::size_t chunk) {
  std::string collected;
  std::string buffer;
  Writer writer(buffer, "  ");
  writer.set_sink([&collected](std::string_view piece) { collected += piece; }, chunk);
  write(writer);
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

// The free-form objects a record holds, nested records' included.
using Objects = std::vector<const FreeObject*>;
template <class T>
void free_objects(const T&, Objects&) {}
void free_objects(const types::Signature& signature, Objects& out);
void free_objects(const types::InputMap& map, Objects& out) {
  out.push_back(&map.fields);
}
void free_objects(const types::Intent& intent, Objects& out) {
  free_objects(intent.attrs, out);
}
void free_objects(const types::MultisigPubKey& key, Objects& out) {
  out.push_back(&key.signers);
}
void free_objects(const types::MultisigScheme& scheme, Objects& out) {
  free_objects(scheme.pub_key, out);
  for (const types::Signature& signature : scheme.signatures) {
    free_objects(signature, out);
  }
}
void free_objects(const types::Signature& signature, Objects& out) {
  std::visit([&out](const auto& scheme) { free_objects(scheme, out); }, signature.scheme);
}
void free_objects(const types::BaseSignedMessage& message, Objects& out) {
  free_objects(message.payload, out);
  free_objects(message.signature, out);
}

// A free-form object of a record read from a document against the tree of
// its own bytes.
void same_as_tree(std::string_view type, const FreeObject& object, Input from) {
  const platform::json::Document* document = object.document();
  if (document == nullptr) {
    fail("a free-form object read from the document holds no document", type, "a document", "none");
  }
  const std::string_view text(document->text(),
                              static_cast<std::size_t>(document->text_end() - document->text()));
  const auto tree = reference::json::parse(text, from);
  if (!tree) {
    fail("a free-form object's bytes do not read as a tree", type, text, tree.error().display());
  }
  same(type, "free-form object, compact writing", reference::json::to_json(*tree),
       platform::json::to_json(*document));
  same(type, "free-form object, indented writing", reference::json::to_json(*tree, "  "),
       platform::json::to_json(*document, "  "));
}

template <class T>
void fuzz_type(std::string_view type, std::string_view document, Input from, std::size_t chunk) {
  // Shared bytes, as an answer's body is handed over.
  const auto owner = std::make_shared<const std::string>(document);
  const auto shared = types::deserialize<T>(*owner, from, types::ReadOptions{owner});
  // Copied bytes, as a file's text is read.
  const auto copied = types::deserialize<T>(document, from);

  const std::string expected = outcome(copied);
  same(type, "shared and copied bytes", expected, outcome(shared));
  if (!copied) {
    return;
  }
  if (!(*copied == *shared)) {
    fail("the records compare unequal", type, expected, outcome(shared));
  }
  same(type, "chunked output", types::serialize(*shared, "  "),
       chunked([&](Writer& writer) { types::write(writer, *shared); }, chunk));
  Objects objects;
  free_objects(*shared, objects);
  for (const FreeObject* object : objects) {
    same_as_tree(type, *object, from);
  }
}

void fuzz_value(std::string_view document, Input from, std::size_t chunk) {
  const auto tree = reference::json::parse(document, from);
  const auto compact = platform::json::parse_compact(document, from);
  if (!tree || !compact) {
    same("value", "failure", tree ? "accepted" : tree.error().display(),
         compact ? "accepted" : compact.error().display());
    return;
  }
  same("value", "compact writing", reference::json::to_json(*tree),
       platform::json::to_json(*compact));
  const std::string indented = reference::json::to_json(*tree, "  ");
  same("value", "indented writing", indented, platform::json::to_json(*compact, "  "));
  same("value", "chunked tree writing", indented,
       chunked([&](Writer& writer) { reference::json::write(writer, *tree); }, chunk));
  same("value", "chunked compact writing", indented,
       chunked([&](Writer& writer) { writer.document(*compact); }, chunk));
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
    fuzz_value(input->document, input->from, input->chunk);
  }
  return 0;
}
