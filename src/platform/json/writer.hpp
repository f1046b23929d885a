#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/document.hpp"

namespace platform::json {

/// Writes JSON into a string, compact (no white space at all) or indented by
/// a unit per level. Calls describe the structure: begin_object, then key
/// and a value per member, end_object; begin_array, then element and a value
/// per element, end_array. Writing never fails.
class Writer {
 public:
  /// Appends to `out`; an empty unit writes compact.
  explicit Writer(std::string& out, std::string_view unit = {});

  /// Hands the output to `sink` whenever about `chunk` bytes have gathered,
  /// so that large documents need not be held whole; flush() hands the rest.
  void set_sink(std::function<void(std::string_view)> sink, std::size_t chunk);
  void flush();

  void begin_object();
  void key(std::string_view key);
  void end_object();
  void begin_array();
  void element();
  void end_array();

  void null();
  void boolean(bool b);
  void unsigned_integer(std::uint64_t u);
  void signed_integer(std::int64_t i);
  void floating(double d);
  void string(std::string_view s);
  /// A free-form object, in the byte order of its keys.
  void free_object(const FreeObject& o);
  /// The value a compact document holds, objects in the byte order of their
  /// keys with the later of a repeated key kept.
  void document(const Document& d);

 private:
  // Between open() and close() the output string is grown to its capacity
  // and written through cur_, so that each piece costs a bounds check and a
  // copy rather than a call into std::string; close() trims it back. Outside
  // that span out_ holds exactly what was written, so callers may append too.
  void open();
  // Writes an opening bracket and enters a level / leaves a level and writes
  // the closing bracket, on a new line when the container has members.
  // enter and leave work inside an open buffer; the _container forms open
  // and close it around them.
  void enter(char bracket) {
    need(1);
    put(bracket);
    set_depth(depth_ + 1);
    first_ = true;
  }
  void leave(char bracket) {
    set_depth(depth_ - 1);
    if (!first_) {
      put_indent();
    }
    need(1);
    put(bracket);
    first_ = false;
  }
  void open_container(char bracket);
  void close_container(char bracket);
  void close();
  void need(std::size_t n) {
    if (static_cast<std::size_t>(end_ - cur_) < n) {
      grow(n);
    }
  }
  void grow(std::size_t n);
  void put(char c) { *cur_++ = c; }
  void put(std::string_view s);
  // A line feed and a unit per level, when indenting.
  void put_indent();
  void set_depth(std::size_t depth);
  void put_string(std::string_view s);
  void put_separator();
  // The compact entry at `at`.
  void put_entry(const Document& d, std::size_t at);
  void put_compact_object(const Document& d, std::size_t at);
  // `n` bytes of the document's text as they stand.
  void put_text(const Document& d, const char* text, std::size_t n);
  void maybe_flush();

  std::string& out_;
  std::string unit_;
  // A line feed followed by units, at least `depth_` of them.
  std::string indent_;
  std::size_t depth_ = 0;
  // The bytes of indentation at depth_: none when writing compact.
  std::size_t indent_size_ = 0;
  bool first_ = true;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::function<void(std::string_view)> sink_;
  std::size_t chunk_ = 0;
  // The members of the compact objects being written, innermost last, while
  // their keys are put in order.
  struct KeyOrder {
    std::uint64_t prefix;  // the key's first eight bytes, big-endian
    std::size_t at;        // the key's tape index
  };
  std::vector<KeyOrder> order_;
};

/// The value a compact document holds, as text: compact when `unit` is
/// empty, else indented.
[[nodiscard]] std::string to_json(const Document& d, std::string_view unit = {});

/// Appends `s` as a JSON string with its quotes.
void append_string(std::string& out, std::string_view s);

}  // namespace platform::json
