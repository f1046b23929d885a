/*
 * Replays a Value tree depth-first as calls on platform::json::Writer: one call per scalar and a
 * begin/end pair per container. to_json points a writer at a fresh string and returns what it
 * wrote.
 */
#include "support/json_reference/tree_writer.hpp"

namespace reference::json {

void write(platform::json::Writer& writer, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNull:
      writer.null();
      break;
    case Value::Kind::kBool:
      writer.boolean(v.as_bool());
      break;
    case Value::Kind::kUnsigned:
      writer.unsigned_integer(v.as_unsigned());
      break;
    case Value::Kind::kNegative:
      writer.signed_integer(v.as_negative());
      break;
    case Value::Kind::kDouble:
      writer.floating(v.as_double());
      break;
    case Value::Kind::kString:
      writer.string(v.as_string());
      break;
    case Value::Kind::kArray:
      writer.begin_array();
      for (const Value& element : v.as_array()) {
        // Arrays announce each element with element(); objects announce each member with key()
        // instead.
        writer.element();
        write(writer, element);
      }
      writer.end_array();
      break;
    case Value::Kind::kObject:
      writer.begin_object();
      // Members come out in the object's stored order, which is ascending key bytes.
      for (const Member& member : v.as_object()) {
        writer.key(member.key());
        write(writer, member.value());
      }
      writer.end_object();
      break;
  }
}

std::string to_json(const Value& v, std::string_view unit) {
  std::string out;
  platform::json::Writer writer(out, unit);
  write(writer, v);
  return out;
}

}  // namespace reference::json
