#include "cli/abnormal_end.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace cli {
namespace {

[[noreturn]] void throw_length_error() {
  throw std::length_error("sequence too long");
}
[[noreturn]] void throw_bad_alloc() {
  throw std::bad_alloc();
}
[[noreturn]] void throw_int() {
  throw 7;
}

// An exception that escapes (here through a noexcept frame, as one escaping
// main would) reaches the terminate handler, which must end with status 101
// and the diagnostic instead of SIGABRT.
struct UncaughtCase {
  const char* name;
  void (*escape)() noexcept;
  std::string diagnostic;
};

TEST(AbnormalEndDeathTest, UncaughtExceptionsEndWithStatus101) {
  const UncaughtCase cases[] = {
      {"a standard exception, by its text", []() noexcept { throw_length_error(); },
       "brivet-zendral: abnormal end: sequence too long\n"},
      {"memory exhausted", []() noexcept { throw_bad_alloc(); },
       "brivet-zendral: abnormal end: out of memory\n"},
      {"something else", []() noexcept { throw_int(); },
       "brivet-zendral: abnormal end: uncaught exception\n"},
  };
  for (const UncaughtCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          std::set_terminate(end_on_uncaught_exception);
          c.escape();
        },
        ::testing::ExitedWithCode(101), c.diagnostic);
  }
}

}  // namespace
}  // namespace cli
