#pragma once

// A minimal JSON reader for the web-platform-tests URL data files, which are
// well-formed. It knows just enough JSON for them: objects, arrays, strings
// (with \u escapes; a lone surrogate becomes U+FFFD, as a browser turns it
// into a scalar value string), null, booleans and numbers kept as text.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/utf8.hpp"

namespace wpt {

struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a string's content or a number's digits
  std::vector<Value> items;
  std::map<std::string, Value> members;

  [[nodiscard]] bool is_null() const { return kind == Kind::Null; }
  [[nodiscard]] bool is_string() const { return kind == Kind::String; }
  [[nodiscard]] bool is_object() const { return kind == Kind::Object; }
  [[nodiscard]] bool has(const std::string& key) const { return members.contains(key); }
  [[nodiscard]] const Value& at(const std::string& key) const { return members.at(key); }
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Value document() {
    Value value = read();
    skip_space();
    if (at_ != text_.size()) {
      fail("trailing text");
    }
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error("JSON: " + why + " at byte " + std::to_string(at_));
  }

  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }

  char next() {
    if (at_ >= text_.size()) {
      fail("unexpected end");
    }
    return text_[at_++];
  }

  void expect(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) {
      fail("expected " + std::string(word));
    }
    at_ += word.size();
  }

  Value read() {
    skip_space();
    Value value;
    if (at_ >= text_.size()) {
      fail("unexpected end");
    }
    const char c = text_[at_];
    if (c == '{') {
      value.kind = Value::Kind::Object;
      ++at_;
      skip_space();
      if (text_[at_] == '}') {
        ++at_;
        return value;
      }
      while (true) {
        skip_space();
        if (next() != '"') {
          fail("expected a key");
        }
        std::string key = string_body();
        skip_space();
        if (next() != ':') {
          fail("expected ':'");
        }
        value.members[key] = read();
        skip_space();
        const char after = next();
        if (after == '}') {
          return value;
        }
        if (after != ',') {
          fail("expected ',' or '}'");
        }
      }
    }
    if (c == '[') {
      value.kind = Value::Kind::Array;
      ++at_;
      skip_space();
      if (text_[at_] == ']') {
        ++at_;
        return value;
      }
      while (true) {
        value.items.push_back(read());
        skip_space();
        const char after = next();
        if (after == ']') {
          return value;
        }
        if (after != ',') {
          fail("expected ',' or ']'");
        }
      }
    }
    if (c == '"') {
      ++at_;
      value.kind = Value::Kind::String;
      value.text = string_body();
      return value;
    }
    if (c == 'n') {
      expect("null");
      return value;
    }
    if (c == 't' || c == 'f') {
      value.kind = Value::Kind::Bool;
      value.boolean = c == 't';
      expect(value.boolean ? "true" : "false");
      return value;
    }
    value.kind = Value::Kind::Number;
    while (at_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos) {
      value.text += text_[at_++];
    }
    if (value.text.empty()) {
      fail("unexpected character");
    }
    return value;
  }

  unsigned hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = next();
      value *= 16;
      if (h >= '0' && h <= '9') {
        value += static_cast<unsigned>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        value += static_cast<unsigned>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        value += static_cast<unsigned>(h - 'A' + 10);
      } else {
        fail("bad \\u escape");
      }
    }
    return value;
  }

  // After the opening quote; up to and past the closing one.
  std::string string_body() {
    std::string out;
    while (true) {
      const char c = next();
      if (c == '"') {
        return out;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      const char e = next();
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp = hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
            const std::size_t saved = at_;
            at_ += 2;
            const std::uint32_t low = hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              at_ = saved;  // the next escape stands on its own
            }
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
          }
          platform::text::append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

/// Reads and parses a whole JSON file.
inline Value read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot open " + path);
  }
  std::ostringstream content;
  content << in.rdbuf();
  return Reader(content.str()).document();
}

}  // namespace wpt
