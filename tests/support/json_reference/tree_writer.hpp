#pragma once

#include <string>
#include <string_view>

#include "platform/json/writer.hpp"
#include "support/json_reference/value.hpp"

namespace reference::json {

/// Writes a tree of values through the public calls of
/// platform::json::Writer (begin_object, key, element, the scalars), in the
/// writer's layout and through its sink: objects in the byte order of their
/// keys, as the tree keeps them.
void write(platform::json::Writer& writer, const Value& v);

/// A whole value as text: compact when `unit` is empty, else indented by
/// `unit` per level.
[[nodiscard]] std::string to_json(const Value& v, std::string_view unit = {});

}  // namespace reference::json
