#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "api/types/records.hpp"
#include "api/types/signature.hpp"
#include "platform/json/error.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"

namespace api::types {

/// Reads a whole JSON document as a T. Defined for all thirteen wire types.
template <class T>
[[nodiscard]] std::expected<T, platform::json::Error> deserialize(std::string_view document,
                                                                  platform::json::Input from);

/// How deserialize reads.
struct ReadOptions {
  /// The owner of the document's bytes, if the caller shares them: the
  /// free-form objects then index those bytes in place rather than copying
  /// their text.
  std::shared_ptr<const std::string> owner;
};

template <class T>
[[nodiscard]] std::expected<T, platform::json::Error> deserialize(std::string_view document,
                                                                  platform::json::Input from,
                                                                  const ReadOptions& options);

/// Writes a T compact: no white space anywhere.
template <class T>
[[nodiscard]] std::string serialize(const T& value);

/// Writes a T indented by `unit` per level, without a final line feed.
template <class T>
[[nodiscard]] std::string serialize(const T& value, std::string_view unit);

/// Writes a T through `writer`, in the writer's layout. For output that is
/// handed on in chunks (see platform::json::Writer::set_sink).
template <class T>
void write(platform::json::Writer& writer, const T& value);

}  // namespace api::types
