# The loopback server (loopback_server.hpp) as a library of its own, without
# GoogleTest, so that the fuzz targets (built with clang, without the tests)
# and the benchmarks link the same server as the tests. Included by each of
# them; the first inclusion defines it.
include_guard(GLOBAL)
add_library(loopback_server STATIC "${CMAKE_CURRENT_LIST_DIR}/loopback_server.cpp")
# Included as "support/loopback_server.hpp", as the other test helpers are.
target_include_directories(loopback_server PUBLIC "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(loopback_server PUBLIC OpenSSL::SSL OpenSSL::Crypto)
