#include "platform/json/error.hpp"

#include <gtest/gtest.h>

namespace {

using platform::json::Error;

TEST(Error, DisplayShowsPositionOnlyWhenKnown) {
  EXPECT_EQ((Error{"expected value", 1, 1}).display(), "expected value at line 1 column 1");
  EXPECT_EQ((Error{"EOF while parsing a value", 1, 0}).display(),
            "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ((Error{"trailing characters", 0, 0}).display(), "trailing characters");
}

}  // namespace
