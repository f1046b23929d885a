// static_server: a fast HTTP/1.1 server on 127.0.0.1 for whole-process
// benchmarks, the tests' loopback server in its static-file mode. It answers
// GET PATH with status 200, Content-Type application/json, Content-Length and
// the bytes of a prepared file, one request per connection, so that the
// client under test and the reference client pay the same, small cost on the
// server side. Any other request gets 404 with an empty body.
//
//   static_server [--max-seconds N] [--max-requests N] PATH=FILE...
//
// It prints "listening on http://127.0.0.1:PORT" once it listens, and stops
// after N seconds (default 600) or after N requests (default unbounded).

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/loopback_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the whole of `file` into `content`; false when it cannot be read.
bool load(const std::string& file, std::string& content) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  if (!in || size < 0) {
    return false;
  }
  content.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(content.data(), size));
}

}  // namespace

int main(int argc, char** argv) {
  long max_seconds = 600;
  long max_requests = -1;
  std::vector<test_support::StaticFile> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--max-seconds" && i + 1 < argc) {
      max_seconds = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--max-requests" && i + 1 < argc) {
      max_requests = std::strtol(argv[++i], nullptr, 10);
    } else if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
      test_support::StaticFile file{std::string(arg.substr(0, eq)), {}};
      const std::string name(arg.substr(eq + 1));
      if (!load(name, file.content)) {
        std::perror(name.c_str());
        return 2;
      }
      files.push_back(std::move(file));
    } else {
      std::fputs("usage: static_server [--max-seconds N] [--max-requests N] PATH=FILE...\n",
                 stderr);
      return 2;
    }
  }

  // Counts the connections served whole, so that the last one counted is
  // never cut off by the server's stop; wakes this thread at the last only.
  std::mutex mutex;
  std::condition_variable counted;
  long served = 0;
  test_support::LoopbackServer server([serve = test_support::serve_static_files(std::move(files)),
                                       max_requests, &mutex, &counted,
                                       &served](test_support::Connection& connection) {
    serve(connection);
    const std::scoped_lock lock(mutex);
    if (++served == max_requests) {
      counted.notify_all();
    }
  });
  std::printf("listening on %s\n", server.url("").c_str());
  std::fflush(stdout);

  std::unique_lock lock(mutex);
  counted.wait_until(lock, Clock::now() + std::chrono::seconds(max_seconds),
                     [&] { return max_requests >= 0 && served >= max_requests; });
  return 0;
}
