#include "platform/json/number_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

using Limits = std::numeric_limits<double>;

// Doubles where a digit, the exponent or the choice of layout is easiest to
// get wrong: the ends of the range, the subnormals, neighbours of the powers
// of ten where the layout switches (1e-5 / 1e-6 and 1e15 / 1e16), and
// decimals that binary cannot hold exactly.
const struct {
  double value;
  std::string_view expected;
} kEdges[] = {
    {Limits::denorm_min(), "5e-324"},
    {-Limits::denorm_min(), "-5e-324"},
    {2 * Limits::denorm_min(), "1e-323"},
    {3 * Limits::denorm_min(), "1.5e-323"},
    {100 * Limits::denorm_min(), "4.94e-322"},
    {1e-320, "1e-320"},
    {std::nextafter(Limits::min(), 0.0), "2.225073858507201e-308"},
    {Limits::min(), "2.2250738585072014e-308"},
    {std::nextafter(Limits::min(), 1.0), "2.225073858507202e-308"},
    {Limits::max(), "1.7976931348623157e+308"},
    {-Limits::max(), "-1.7976931348623157e+308"},
    {std::nextafter(Limits::max(), 0.0), "1.7976931348623155e+308"},
    {1e308, "1e+308"},
    {1e100, "1e+100"},
    {1e99, "1e+99"},
    {1e-99, "1e-99"},
    {1e-100, "1e-100"},
    {0.1, "0.1"},
    {0.2, "0.2"},
    {0.3, "0.3"},
    {1.0 / 3, "0.3333333333333333"},
    {2.0 / 3, "0.6666666666666666"},
    {std::nextafter(1.0, 0.0), "0.9999999999999999"},
    {std::nextafter(1.0, 2.0), "1.0000000000000002"},
    // The smallest exponent written without one, and its neighbours.
    {1e-5, "0.00001"},
    {std::nextafter(1e-5, 1.0), "0.000010000000000000003"},
    {1.2345e-5, "0.000012345"},
    {std::nextafter(1e-5, 0.0), "9.999999999999999e-6"},
    {9.5e-6, "9.5e-6"},
    {1e-6, "1e-6"},
    {1e-7, "1e-7"},
    {1.5e-7, "1.5e-7"},
    {1e-9, "1e-9"},
    {1e-10, "1e-10"},
    // The largest exponent written without one, and its neighbours.
    {std::nextafter(1e15, 0.0), "999999999999999.9"},
    {1e15, "1000000000000000.0"},
    {std::nextafter(1e15, 1e16), "1000000000000000.1"},
    {123456789012345.67, "123456789012345.67"},
    {9007199254740992.0, "9007199254740992.0"},
    {9999999999999998.0, "9999999999999998.0"},
    {1e16, "1e+16"},
    {std::nextafter(1e16, 1e17), "1.0000000000000002e+16"},
    {1.5e16, "1.5e+16"},
    {9223372036854775808.0, "9.223372036854776e+18"},
    {std::nextafter(1e21, 0.0), "9.999999999999999e+20"},
    {1e21, "1e+21"},
    {1.2345e21, "1.2345e+21"},
    {1e22, "1e+22"},
    {1e23, "1e+23"},
};

TEST(NumberFormat, DoublesAtTheEdges) {
  for (const auto& edge : kEdges) {
    SCOPED_TRACE(edge.expected);
    std::string out;
    platform::json::append_double(out, edge.value);
    EXPECT_EQ(out, edge.expected);
    // The table itself: each text reads back as its double.
    double back = 0;
    const char* end = edge.expected.data() + edge.expected.size();
    ASSERT_EQ(std::from_chars(edge.expected.data(), end, back).ptr, end);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(edge.value));
  }
}

}  // namespace
