#include "platform/json/writer.hpp"

#include <charconv>

#include "platform/json/number_format.hpp"
#include "platform/json/scan.hpp"

namespace platform::json {

void append_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  for (;;) {
    const std::size_t i = find_special(s.data(), start, s.size());
    out.append(s.data() + start, i - start);
    if (i == s.size()) {
      break;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escaped, sizeof escaped);
      }
    }
    start = i + 1;
  }
  out += '"';
}

Writer::Writer(std::string& out, std::string_view unit) : out_(out), unit_(unit) {
  if (!unit_.empty()) {
    indent_ = "\n";
  }
}

void Writer::set_sink(std::function<void(std::string_view)> sink, std::size_t chunk) {
  sink_ = std::move(sink);
  chunk_ = chunk;
}

void Writer::flush() {
  if (sink_ && !out_.empty()) {
    sink_(out_);
    out_.clear();
  }
}

void Writer::separate() {
  if (!first_) {
    out_ += ',';
  }
  first_ = false;
  out_ += indent_;
  if (sink_ && out_.size() >= chunk_) {
    flush();
  }
}

void Writer::begin_object() {
  out_ += '{';
  indent_ += unit_;
  first_ = true;
}

void Writer::key(std::string_view key) {
  separate();
  append_string(out_, key);
  if (unit_.empty()) {
    out_ += ':';
  } else {
    out_ += ": ";
  }
}

void Writer::end_object() {
  indent_.resize(indent_.size() - unit_.size());
  if (!first_) {
    out_ += indent_;
  }
  out_ += '}';
  first_ = false;
}

void Writer::begin_array() {
  out_ += '[';
  indent_ += unit_;
  first_ = true;
}

void Writer::element() {
  separate();
}

void Writer::end_array() {
  indent_.resize(indent_.size() - unit_.size());
  if (!first_) {
    out_ += indent_;
  }
  out_ += ']';
  first_ = false;
}

void Writer::null() {
  out_ += "null";
}

void Writer::boolean(bool b) {
  out_ += b ? "true" : "false";
}

void Writer::unsigned_integer(std::uint64_t u) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, r.ptr);
}

void Writer::signed_integer(std::int64_t i) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
}

void Writer::floating(double d) {
  append_double(out_, d);
}

void Writer::string(std::string_view s) {
  append_string(out_, s);
}

void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNull:
      null();
      break;
    case Value::Kind::kBool:
      boolean(v.as_bool());
      break;
    case Value::Kind::kUnsigned:
      unsigned_integer(v.as_unsigned());
      break;
    case Value::Kind::kNegative:
      signed_integer(v.as_negative());
      break;
    case Value::Kind::kDouble:
      floating(v.as_double());
      break;
    case Value::Kind::kString:
      string(v.as_string());
      break;
    case Value::Kind::kArray:
      begin_array();
      for (const Value& element_value : v.as_array()) {
        element();
        value(element_value);
      }
      end_array();
      break;
    case Value::Kind::kObject:
      begin_object();
      for (const Member& member : v.as_object()) {
        key(member.key());
        value(member.value());
      }
      end_object();
      break;
  }
}

std::string to_json(const Value& v, std::string_view unit) {
  std::string out;
  Writer writer(out, unit);
  writer.value(v);
  return out;
}

}  // namespace platform::json
