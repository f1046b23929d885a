// static_server: a small, fast HTTP/1.1 server on 127.0.0.1 for whole-process
// benchmarks. It answers GET PATH with status 200, Content-Type
// application/json, Content-Length and the bytes of a prepared file, one
// request per connection, so that the client under test and the reference
// client pay the same, small cost on the server side. Any other request gets
// 404 with an empty body.
//
//   static_server [--max-seconds N] [--max-requests N] PATH=FILE...
//
// It prints "listening on http://127.0.0.1:PORT" once it listens, and stops
// after N seconds (default 600) or after N requests (default unbounded).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Route {
  std::string path;
  std::string head;  // status line and headers, up to the blank line
  const char* body = nullptr;
  std::size_t size = 0;
};

constexpr std::string_view kNotFound =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr int kIoTimeoutMs = 10'000;

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(2);
}

bool load(Route& route, const char* file) {
  const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  route.size = static_cast<std::size_t>(st.st_size);
  if (route.size > 0) {
    void* map = ::mmap(nullptr, route.size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) {
      ::close(fd);
      return false;
    }
    route.body = static_cast<const char*>(map);
  }
  ::close(fd);
  route.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(route.size) + "\r\nConnection: close\r\n\r\n";
  return true;
}

// Writes all bytes, waiting at most kIoTimeoutMs for the peer each time it
// stalls; false when the peer went away or stalled too long.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, kIoTimeoutMs) <= 0) {
        return false;
      }
      continue;
    }
    return false;
  }
  return true;
}

// Reads the request head; the request line's target, or empty on failure.
std::string read_target(int fd, std::string& method) {
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > kMaxHead) {
      return {};
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kIoTimeoutMs) <= 0) {
      return {};
    }
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return {};
    }
    head.append(buf, static_cast<std::size_t>(n));
  }
  const std::size_t sp1 = head.find(' ');
  const std::size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
  if (sp2 == std::string::npos) {
    return {};
  }
  method = head.substr(0, sp1);
  return head.substr(sp1 + 1, sp2 - sp1 - 1);
}

void serve(int fd, const std::vector<Route>& routes) {
  std::string method;
  const std::string target = read_target(fd, method);
  if (target.empty()) {
    return;
  }
  for (const Route& route : routes) {
    if (method == "GET" && target == route.path) {
      if (send_all(fd, route.head.data(), route.head.size())) {
        send_all(fd, route.body, route.size);
      }
      return;
    }
  }
  send_all(fd, kNotFound.data(), kNotFound.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  long max_seconds = 600;
  long max_requests = -1;
  std::vector<Route> routes;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--max-seconds" && i + 1 < argc) {
      max_seconds = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--max-requests" && i + 1 < argc) {
      max_requests = std::strtol(argv[++i], nullptr, 10);
    } else if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
      Route route;
      route.path = std::string(arg.substr(0, eq));
      const std::string file(arg.substr(eq + 1));
      if (!load(route, file.c_str())) {
        fail(file.c_str());
      }
      routes.push_back(std::move(route));
    } else {
      std::fputs("usage: static_server [--max-seconds N] [--max-requests N] PATH=FILE...\n",
                 stderr);
      return 2;
    }
  }

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    fail("socket");
  }
  const int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 64) != 0) {
    fail("bind/listen");
  }
  socklen_t len = sizeof addr;
  if (::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    fail("getsockname");
  }
  std::printf("listening on http://127.0.0.1:%u\n", static_cast<unsigned>(ntohs(addr.sin_port)));
  std::fflush(stdout);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(max_seconds);
  for (long served = 0; max_requests < 0 || served < max_requests;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd p{listener, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) {
      fail("poll");
    }
    if (ready <= 0 || !(p.revents & POLLIN)) {
      continue;
    }
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      continue;
    }
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    serve(fd, routes);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    ++served;
  }
  return 0;
}
