/*
 * Builds a Value tree from JSON text by driving a platform::json::Reader one step at a time. value
 * dispatches on the first byte after white space and recurses through array_body and object_body.
 * Those two stage each open container's children on the shared elements_ and members_ stacks, then
 * move them into the finished container. Each nested container is bracketed by the reader's enter
 * and leave and closed by end_array or end_object. parse reads one value, then requires
 * end_document, and returns the reader's error on any failure.
 */
#include "support/json_reference/tree_reader.hpp"

#include <span>
#include <utility>

namespace reference::json {

namespace {

using platform::json::Number;
using platform::json::Reader;
namespace msg = platform::json::msg;

}  // namespace

bool TreeReader::value(Value& out) {
  const int c = reader_.peek_ws();
  switch (c) {
    case -1:
      return reader_.fail_next(msg::kEofValue);
    case 'n':
      // The letter that chose this case is consumed first, so ident is given only the letters that
      // remain.
      reader_.bump();
      if (!reader_.ident("ull")) {
        return false;
      }
      out = Value();
      return true;
    case 't':
      reader_.bump();
      if (!reader_.ident("rue")) {
        return false;
      }
      out = Value(true);
      return true;
    case 'f':
      reader_.bump();
      if (!reader_.ident("alse")) {
        return false;
      }
      out = Value(false);
      return true;
    case '"': {
      reader_.bump();
      std::string_view s;
      if (!reader_.string(s)) {
        return false;
      }
      out = Value(s);
      return true;
    }
    case '[': {
      // enter comes before the bracket is consumed, and leave runs whether or not the body
      // succeeded, so every successful enter is matched by exactly one leave.
      if (!reader_.enter()) {
        return false;
      }
      reader_.bump();
      Array array;
      const bool ok = array_body(array);
      reader_.leave();
      // The closing step runs after a failure too: it consumes what it can,
      // and the first failure stands.
      if (!reader_.end_array(ok) || !ok) {
        return false;
      }
      out = Value(std::move(array));
      return true;
    }
    case '{': {
      if (!reader_.enter()) {
        return false;
      }
      reader_.bump();
      Object object;
      const bool ok = object_body(object);
      reader_.leave();
      if (!reader_.end_object(ok) || !ok) {
        return false;
      }
      out = Value(std::move(object));
      return true;
    }
    default:
      break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    // A minus sign is consumed here and passed on as positive == false: for "-12" the reader's
    // number step starts at '1', and the result is stored as Kind::kNegative.
    const bool positive = c != '-';
    if (!positive) {
      reader_.bump();
    }
    Number n;
    if (!reader_.number(positive, n)) {
      return false;
    }
    switch (n.kind) {
      case Number::Kind::kUnsigned:
        out = Value(n.u);
        break;
      case Number::Kind::kNegative:
        out = Value(n.i);
        break;
      case Number::Kind::kDouble:
        out = Value(n.d);
        break;
    }
    return true;
  }
  return reader_.fail_next(msg::kExpectedValue);
}

bool TreeReader::array_body(Array& out) {
  // Nested containers push above base and cut back to their own base before returning, so after
  // the loop the slice from base to the end holds exactly this array's elements. With base 3 and
  // four elements the stack size is 7, and the array reserves 4.
  const std::size_t base = elements_.size();
  bool first = true;
  for (;;) {
    const Reader::Step step = reader_.array_next(first);
    if (step == Reader::Step::Fail) {
      // A failed array leaves nothing of its own on the stack for the enclosing container.
      elements_.resize(base);
      return false;
    }
    if (step == Reader::Step::End) {
      break;
    }
    Value element;
    if (!value(element)) {
      elements_.resize(base);
      return false;
    }
    elements_.push_back(std::move(element));
  }
  out.reserve(elements_.size() - base);
  for (std::size_t i = base; i < elements_.size(); ++i) {
    out.push_back(std::move(elements_[i]));
  }
  elements_.resize(base);
  return true;
}

bool TreeReader::object_body(Object& out) {
  const std::size_t base = members_.size();
  const auto drop = [&] {
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(base), members_.end());
  };
  bool first = true;
  for (;;) {
    const Reader::Step step = reader_.object_next(first);
    if (step == Reader::Step::Fail) {
      drop();
      return false;
    }
    if (step == Reader::Step::End) {
      break;
    }
    std::string_view key;
    if (!reader_.string(key)) {
      drop();
      return false;
    }
    // The key is copied before the value is read: reading may reuse the
    // reader's scratch, where an escaped key was decoded.
    const std::size_t index = members_.size();
    members_.emplace_back(key, Value());
    if (!reader_.object_colon()) {
      drop();
      return false;
    }
    Value v;
    if (!value(v)) {
      drop();
      return false;
    }
    // Written through the index rather than a reference taken earlier, because reading a nested
    // object pushes onto members_ and may reallocate it.
    members_[index].value() = std::move(v);
  }
  // adopt moves the members out of the slice and orders them; drop then destroys the emptied
  // members left behind.
  out = Object::adopt(std::span<Member>(members_).subspan(base));
  drop();
  return true;
}

std::expected<Value, platform::json::Error> parse(std::string_view document,
                                                  platform::json::Input from) {
  Reader reader(document, from);
  TreeReader tree(reader);
  Value value;
  if (!tree.value(value) || !reader.end_document()) {
    return std::unexpected(reader.error());
  }
  return value;
}

}  // namespace reference::json
