#pragma once

#include <string>

namespace platform::json {

/// Appends a finite double in its JSON form: the shortest digits that read
/// back as the same double, without exponent for decimal exponents from -5
/// to 15 (100.0, 0.00001234), else as d.ddde±X (1e+16, 1.5e-7); zero is 0.0
/// or -0.0.
void append_double(std::string& out, double d);

}  // namespace platform::json
