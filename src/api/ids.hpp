#pragma once

#include <string>
#include <utility>

namespace api {

/// The ID of a stored intent: any text, not validated; a path parameter only.
class IntentId {
 public:
  explicit IntentId(std::string value) : value_(std::move(value)) {}
  [[nodiscard]] const std::string& value() const& { return value_; }
  [[nodiscard]] std::string value() && { return std::move(value_); }
  friend bool operator==(const IntentId&, const IntentId&) = default;

 private:
  std::string value_;
};

/// The ID of a compiled template: any text, not validated; a path parameter only.
class TemplateId {
 public:
  explicit TemplateId(std::string value) : value_(std::move(value)) {}
  [[nodiscard]] const std::string& value() const { return value_; }
  friend bool operator==(const TemplateId&, const TemplateId&) = default;

 private:
  std::string value_;
};

}  // namespace api
