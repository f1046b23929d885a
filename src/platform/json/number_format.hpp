#pragma once

#include <cstddef>
#include <string>

namespace platform::json {

/// The most bytes write_double produces.
inline constexpr std::size_t kMaxDoubleText = 32;

/// Writes a finite double in its JSON form at `out`, which has room for
/// kMaxDoubleText bytes; returns the end of what was written. The form is
/// the shortest digits that read back as the same double, without exponent
/// for decimal exponents from -5 to 15 (100.0, 0.00001234), else as
/// d.ddde±X (1e+16, 1.5e-7); zero is 0.0 or -0.0.
char* write_double(char* out, double d);

/// Appends a finite double in the form of write_double.
void append_double(std::string& out, double d);

}  // namespace platform::json
