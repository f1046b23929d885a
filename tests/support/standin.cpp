#include "support/standin.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Generous bounds: a loaded CI machine may start Python slowly, but nothing here may hang.
constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kExchangeTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(5);
// 256 MiB cap on what raw_exchange accepts.
constexpr std::size_t kMaxAnswerBytes = 256u * 1024u * 1024u;
constexpr std::string_view kListening = "listening on http://127.0.0.1:";
constexpr std::string_view kControlPath = "/__standin/next";

std::string system_text(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Clamped to 0, because a negative poll timeout would wait forever; at 0, poll returns at once and
// the caller reports a timeout.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// ASCII only, so the result does not depend on the locale.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) {
      return false;
    }
  }
  return true;
}

// Reads the log's JSON lines. The stand-in writes ASCII only and stores raw bytes in strings
// as Latin-1 characters (\u0000-\u00FF), so every escape decodes to exactly one byte.
class LogLineReader {
 public:
  explicit LogLineReader(std::string_view line) : text_(line) {}

  // Parses one flat object whose keys may come in any order. A repeated key overwrites the earlier
  // value, a missing key leaves its field at its default, and an unknown key fails the whole line.
  std::expected<LoggedRequest, std::string> read() {
    LoggedRequest request;
    if (!consume('{')) {
      return fail("expected {");
    }
    bool first = true;
    // A '}' right after '{' is accepted, giving an empty request.
    while (!consume('}')) {
      if (!first && !consume(',')) {
        return fail("expected , or }");
      }
      first = false;
      auto key = string();
      if (!key || !consume(':')) {
        return fail("expected a key");
      }
      bool ok = true;
      if (*key == "method") {
        ok = assign(request.method);
      } else if (*key == "target") {
        ok = assign(request.target);
      } else if (*key == "version") {
        ok = assign(request.version);
      } else if (*key == "headers") {
        ok = headers(request.headers);
      } else if (*key == "body_base64") {
        std::string encoded;
        ok = assign(encoded) && decode_base64(encoded, request.body);
      } else {
        return fail("unknown key " + *key);
      }
      if (!ok) {
        return fail("bad value of " + *key);
      }
    }
    skip_space();
    if (pos_ != text_.size()) {
      return fail("trailing text");
    }
    return request;
  }

 private:
  std::unexpected<std::string> fail(std::string what) const {
    return std::unexpected("request log: " + what + " at offset " + std::to_string(pos_));
  }

  // Only spaces and newlines count as whitespace here.
  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n')) {
      ++pos_;
    }
  }

  bool consume(char c) {
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool assign(std::string& out) {
    auto value = string();
    if (!value) {
      return false;
    }
    out = std::move(*value);
    return true;
  }

  std::optional<std::string> string() {
    if (!consume('"')) {
      return std::nullopt;
    }
    std::string out;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') {
        return out;
      }
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) {
        return std::nullopt;
      }
      char escape = text_[pos_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out.push_back(escape);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          unsigned value = 0;
          if (pos_ + 4 > text_.size()) {
            return std::nullopt;
          }
          // The end check makes all four characters hex digits: "00G1" stops at G and is rejected.
          auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, value, 16);
          if (ec != std::errc{} || end != text_.data() + pos_ + 4 || value > 0xFF) {
            return std::nullopt;
          }
          pos_ += 4;
          out.push_back(static_cast<char>(static_cast<unsigned char>(value)));
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // Expects an array of two-string arrays such as [["Host","x"]]. Only the pairs after the first
  // need a comma before them.
  bool headers(HeaderList& out) {
    if (!consume('[')) {
      return false;
    }
    while (!consume(']')) {
      if (!out.empty() && !consume(',')) {
        return false;
      }
      std::pair<std::string, std::string> header;
      if (!consume('[') || !assign(header.first) || !consume(',') || !assign(header.second) ||
          !consume(']')) {
        return false;
      }
      out.push_back(std::move(header));
    }
    return true;
  }

  // The length must be a multiple of 4, and decoding stops at the first '='. Each character adds 6
  // bits, and a byte is emitted whenever 8 are held. For "TWE=": T(19) and W(22) give 12 bits and
  // emit 77 ('M'); E(4) brings 10 bits and emits 97 ('a'); the 2 bits left over are dropped.
  static bool decode_base64(std::string_view in, std::string& out) {
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (in.size() % 4 != 0) {
      return false;
    }
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : in) {
      if (c == '=') {
        break;
      }
      auto index = alphabet.find(c);
      if (index == std::string_view::npos) {
        return false;
      }
      bits = (bits << 6) | static_cast<std::uint32_t>(index);
      count += 6;
      if (count >= 8) {
        count -= 8;
        out.push_back(static_cast<char>((bits >> count) & 0xFFu));
      }
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Reads one line from `fd` (the stand-in's standard output) until the deadline.
std::expected<std::string, std::string> read_line(int fd, Clock::time_point deadline) {
  // Chunks are appended until a newline arrives; whatever was read after the first newline is
  // discarded.
  std::string line;
  while (line.find('\n') == std::string::npos) {
    pollfd poller{fd, POLLIN, 0};
    int ready = ::poll(&poller, 1, remaining_ms(deadline));
    if (ready == 0) {
      return std::unexpected("no 'listening on' line from the stand-in in time");
    }
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(system_text("poll"));
    }
    char buffer[256];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    // End of file before a newline means the child ended before printing its line.
    if (got == 0) {
      return std::unexpected("the stand-in ended before it listened; output: " + line);
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(system_text("read"));
    }
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line.substr(0, line.find('\n'));
}

// Sends one request with Connection: close to the control path, because raw_exchange reads until
// the peer closes. Any status other than 200 is a failure.
testing::AssertionResult control(std::uint16_t port, std::string_view method,
                                 std::string_view body) {
  std::string request = std::string(method) + " " + std::string(kControlPath) +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                        "Content-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                        std::string(body);
  auto bytes = raw_exchange(port, request);
  if (!bytes) {
    return testing::AssertionFailure() << "stand-in control request: " << bytes.error();
  }
  auto answer = parse_answer(*bytes);
  if (!answer) {
    return testing::AssertionFailure() << "stand-in control answer: " << answer.error();
  }
  if (answer->status != 200) {
    return testing::AssertionFailure()
           << "stand-in refused " << body << ": " << answer->status << " " << answer->body;
  }
  return testing::AssertionSuccess();
}

}  // namespace

// Every value of `name` in the order received, with the name compared without regard to ASCII
// case.
std::vector<std::string> LoggedRequest::header_values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name)) {
      values.push_back(value);
    }
  }
  return values;
}

// Each field is set as soon as its resource exists. An early return destroys the local `standin`,
// so stop() kills the child, closes the pipe and removes the directory created so far.
std::expected<Standin, std::string> Standin::start(const Options& options) {
  Standin standin;
  std::error_code ec;
  auto temp = std::filesystem::temp_directory_path(ec);
  if (ec) {
    return std::unexpected("no temporary directory: " + ec.message());
  }
  // mkdtemp replaces the XXXXXX in place, which is why pattern.data() is passed writable.
  std::string pattern = (temp / "zendral-standin-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(system_text("mkdtemp"));
  }
  standin.dir_ = pattern;
  standin.log_path_ = standin.dir_ + "/requests.jsonl";

  std::string script = std::string(ZENDRAL_SOURCE_DIR) + "/tests/standin/zendral_standin.py";
  std::vector<std::string> args = {"python3",         script,          "--port", "0", "--log",
                                   standin.log_path_, "--max-seconds", "900"};
  if (!options.prefix.empty()) {
    args.insert(args.end(), {"--prefix", options.prefix});
  }
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  // The child gets the write end as its standard output. The parent closes its own copy right
  // after the spawn, so a child that exits shows up as end of file in read_line.
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    return std::unexpected(system_text("pipe"));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null and standard error is inherited, so only standard output is read
  // here.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = -1;
  // posix_spawnp searches PATH for python3.
  int spawned = ::posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::unexpected(std::string("cannot start python3: ") + std::strerror(spawned));
  }
  standin.pid_ = pid;
  standin.stdout_fd_ = out[0];

  auto line = read_line(standin.stdout_fd_, Clock::now() + kStartTimeout);
  if (!line) {
    return std::unexpected(line.error());
  }
  std::string_view rest = *line;
  unsigned port = 0;
  if (!rest.starts_with(kListening) ||
      std::from_chars(rest.data() + kListening.size(), rest.data() + rest.size(), port).ec !=
          std::errc{} ||
      port == 0 || port > 65535) {
    return std::unexpected("unexpected first line from the stand-in: " + *line);
  }
  standin.port_ = static_cast<std::uint16_t>(port);
  standin.base_url_ =
      std::string(rest.substr(std::string_view("listening on ").size())) + options.prefix;
  return standin;
}

// The moved-from object is left with pid -1, fd -1 and an empty dir, so its destructor's stop()
// does nothing. std::exchange guarantees the empty dir, which a moved-from string does not.
Standin::Standin(Standin&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      port_(other.port_),
      base_url_(std::move(other.base_url_)),
      dir_(std::exchange(other.dir_, {})),
      log_path_(std::move(other.log_path_)) {}

// The process and directory this object held are released before it takes over the other's.
Standin& Standin::operator=(Standin&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    stdout_fd_ = std::exchange(other.stdout_fd_, -1);
    port_ = other.port_;
    base_url_ = std::move(other.base_url_);
    dir_ = std::exchange(other.dir_, {});
    log_path_ = std::move(other.log_path_);
  }
  return *this;
}

Standin::~Standin() {
  stop();
}

// SIGTERM first, then waitpid is polled every 5 ms for up to 5 s, and SIGKILL plus a blocking wait
// after that. Each step is guarded, so calling stop twice is harmless. The error_code overload of
// remove_all keeps it from throwing.
void Standin::stop() noexcept {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    auto deadline = Clock::now() + kStopTimeout;
    int status = 0;
    // WNOHANG returns 0 while the child still runs; a reaped child or an error ends the loop.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
  }
  if (stdout_fd_ >= 0) {
    ::close(stdout_fd_);
    stdout_fd_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
}

testing::AssertionResult Standin::queue(std::string_view answers_json) const {
  return control(port_, "POST", answers_json);
}

testing::AssertionResult Standin::clear_queue() const {
  return control(port_, "DELETE", "");
}

// Expects exactly one request logged since `seen`, then advances `seen` and returns the newest.
// With seen 2 and three logged requests, it returns the third and sets seen to 3. With four
// logged, an EXPECT fails, but the fourth is still returned and seen becomes 4.
std::optional<LoggedRequest> Standin::next_request(std::size_t& seen) const {
  auto logged = requests();
  if (!logged) {
    ADD_FAILURE() << logged.error();
    return std::nullopt;
  }
  // No new request gives nullopt; the EXPECT fails only when the log has shrunk.
  if (logged->size() <= seen) {
    EXPECT_EQ(logged->size(), seen) << "requests vanished from the log";
    return std::nullopt;
  }
  EXPECT_EQ(logged->size(), seen + 1) << "more than one request was sent";
  seen = logged->size();
  return std::move(logged->back());
}

// Rereads the whole log on every call.
std::expected<std::vector<LoggedRequest>, std::string> Standin::requests() const {
  std::ifstream file(log_path_, std::ios::binary);
  std::vector<LoggedRequest> requests;
  if (!file) {
    // The stand-in creates the log at start, so a missing file is a fault, not "no requests".
    return std::unexpected("cannot open the request log " + log_path_);
  }
  std::string line;
  // An empty line fails to parse ("expected {"); a final line without a newline is still read.
  while (std::getline(file, line)) {
    auto request = LogLineReader(line).read();
    if (!request) {
      return std::unexpected(request.error());
    }
    requests.push_back(std::move(*request));
  }
  return requests;
}

// Reads until the peer closes, so the request must make the server close the connection. The
// deadline bounds only the waits for reading, since the sends block.
std::expected<std::string, std::string> raw_exchange(std::uint16_t port, std::string_view request) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return std::unexpected(system_text("socket"));
  }
  // Closes the socket on every return path.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(system_text("connect"));
  }
  auto deadline = Clock::now() + kExchangeTimeout;
  while (!request.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE.
    ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(system_text("send"));
    }
    request.remove_prefix(static_cast<std::size_t>(sent));
  }
  std::string answer;
  char buffer[65536];
  for (;;) {
    pollfd poller{fd, POLLIN, 0};
    int ready = ::poll(&poller, 1, remaining_ms(deadline));
    if (ready == 0) {
      return std::unexpected("no end of the answer in time; got: " + answer);
    }
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(system_text("poll"));
    }
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got == 0) {
      return answer;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(system_text("recv"));
    }
    answer.append(buffer, static_cast<std::size_t>(got));
    if (answer.size() > kMaxAnswerBytes) {
      return std::unexpected("answer too large");
    }
  }
}

// Requires an HTTP/1.1 status line. The body is everything after the blank line, taken as is: no
// chunked decoding and no Content-Length check. For example, "HTTP/1.1 404 Not Found\r\nA:
// b\r\n\r\nx" gives status 404, headers [("A","b")] and body "x".
std::expected<RawAnswer, std::string> parse_answer(std::string_view bytes) {
  auto head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string_view::npos) {
    return std::unexpected("no end of the header section in: " + std::string(bytes));
  }
  std::string_view head = bytes.substr(0, head_end);
  RawAnswer answer;
  answer.body = std::string(bytes.substr(head_end + 4));

  auto line_end = head.find("\r\n");
  std::string_view status_line = head.substr(0, line_end);
  constexpr std::string_view version = "HTTP/1.1 ";
  // The size check comes first, so the three characters read after "HTTP/1.1 " always exist.
  if (!status_line.starts_with(version) || status_line.size() < version.size() + 3 ||
      std::from_chars(status_line.data() + version.size(), status_line.data() + version.size() + 3,
                      answer.status)
              .ec != std::errc{}) {
    return std::unexpected("bad status line: " + std::string(status_line));
  }
  // Each pass drops the previous line and its CRLF. When no CRLF remains, the rest of the head is
  // the last line.
  while (line_end != std::string_view::npos) {
    head.remove_prefix(line_end + 2);
    line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) {
      return std::unexpected("bad header line: " + std::string(line));
    }
    std::string_view value = line.substr(colon + 1);
    // Only leading spaces are stripped; names and trailing text are kept as written.
    while (!value.empty() && value.front() == ' ') {
      value.remove_prefix(1);
    }
    answer.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return answer;
}

// Content-Length is sent whenever there is a body or a content type, so an empty body with a
// content type gets Content-Length: 0. Connection: close is always sent, which raw_exchange needs.
std::string api_request(std::string_view method, std::string_view target,
                        std::string_view content_type, std::string_view body) {
  std::ostringstream out;
  out << method << ' ' << target << " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      << "Accept: application/json\r\n";
  if (!content_type.empty()) {
    out << "Content-Type: " << content_type << "\r\n";
  }
  out << "api-version: 0.4.1\r\n";
  if (!body.empty() || !content_type.empty()) {
    out << "Content-Length: " << body.size() << "\r\n";
  }
  out << "Connection: close\r\n\r\n" << body;
  return out.str();
}

}  // namespace test_support
