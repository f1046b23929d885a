#pragma once

#include <string>

#include "api/types/records.hpp"

namespace api::types {

/// `ErrorResponse { message: "..." }`, the message in the text debug form.
[[nodiscard]] std::string debug_form(const ErrorResponse& response);

}  // namespace api::types
