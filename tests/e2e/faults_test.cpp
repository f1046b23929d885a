// The binary against servers on 127.0.0.1 that misbehave on purpose. Each
// run must end with the documented text and exit status, within the client's
// time-outs. Two cases wait for the 15-second time-out; ctest runs them in
// parallel. The two that read answers of tens of megabytes against that
// time-out run alone (RUN_SERIAL, see CMakeLists.txt): beside other tests on
// a machine of two cores their time grows with the others' and would reach
// it. (Closed output streams and unreadable input files have their own
// end-to-end tests.)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/loopback_server.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::Connection;
using test_support::LoopbackServer;
using test_support::Reply;

constexpr int kFailure = 1;
constexpr std::string_view kBodyUnreadable =
    "error: Invalid Response Body Bytes: error decoding response body\n";

// ---------------------------------------------------------------------------
// Running the binary, with its output captured and its peak memory measured.

struct RunResult {
  std::string standard_output;
  std::string standard_error;
  int exit_status = -1;
  int signal = 0;
  bool timed_out = false;
  std::chrono::milliseconds elapsed{0};
  long peak_rss_kib = 0;
};

struct Launch {
  std::vector<std::string> args;  // after the program's path
  std::chrono::seconds time_limit{60};
  /// The program's limit of address space in bytes (as `ulimit -v` sets
  /// it); none: the test's own.
  std::optional<rlim_t> address_space = std::nullopt;
};

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

RunResult run(const Launch& launch) {
  RunResult result;
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  if (::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(err.data(), O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }

  std::vector<std::string> argv{ZENDRAL_BINARY};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv_pointers;
  for (std::string& arg : argv) {
    argv_pointers.push_back(arg.data());
  }
  argv_pointers.push_back(nullptr);
  // Nothing is inherited: no proxy, colour or base-URL variable reaches the run.
  std::array<char*, 1> environment{nullptr};

  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_input = ::open("/dev/null", O_RDONLY);
    if (null_input < 0 || ::dup2(null_input, STDIN_FILENO) < 0 ||
        ::dup2(out[1], STDOUT_FILENO) < 0 || ::dup2(err[1], STDERR_FILENO) < 0) {
      ::_exit(127);
    }
    // The test process may ignore SIGPIPE; the program must set it up itself.
    ::signal(SIGPIPE, SIG_DFL);
    if (launch.address_space) {
      const rlimit limit{*launch.address_space, *launch.address_space};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) {
        ::_exit(127);
      }
    }
    ::execve(argv_pointers[0], argv_pointers.data(), environment.data());
    ::_exit(127);
  }
  close_fd(out[1]);
  close_fd(err[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close_fd(out[0]);
    close_fd(err[0]);
    return result;
  }

  const auto deadline = started + launch.time_limit;
  std::array<char, 1 << 16> buffer{};
  while (out[0] >= 0 || err[0] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    std::array<pollfd, 2> fds{pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) {
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n <= 0) {
        close_fd(i == 0 ? out[0] : err[0]);
        continue;
      }
      (i == 0 ? result.standard_output : result.standard_error)
          .append(buffer.data(), static_cast<std::size_t>(n));
    }
  }
  close_fd(out[0]);
  close_fd(err[0]);

  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  result.peak_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

// The whole outcome of a run in one comparable text.
std::string outcome(const RunResult& r) {
  return "status " + std::to_string(r.exit_status) + (r.signal ? " signal " : "") +
         (r.signal ? std::to_string(r.signal) : "") + (r.timed_out ? " (killed: time limit)" : "") +
         "\nstdout: " + r.standard_output + "\nstderr: " + r.standard_error;
}

std::string expected(int status, std::string_view out, std::string_view err) {
  return "status " + std::to_string(status) + "\nstdout: " + std::string(out) +
         "\nstderr: " + std::string(err);
}

std::string temp_dir() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zendral-faults-" + std::to_string(::getpid()) +
                                                "-" + info->test_suite_name() + "-" + info->name());
  std::filesystem::create_directories(dir);
  return dir.string();
}

void write_file(const std::string& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
}

// ---------------------------------------------------------------------------
// Broken answer bodies: the answer's status and headers arrive, its body does
// not arrive whole.

struct BrokenBody {
  const char* name;
  std::string answer;  // the bytes written before the connection closes
};

void PrintTo(const BrokenBody& broken, std::ostream* os) {
  *os << broken.name;
}

class BrokenBodyTest : public testing::TestWithParam<BrokenBody> {};

TEST_P(BrokenBodyTest, ReportsTheUnreadableBody) {
  LoopbackServer server({Reply::raw_then_close(GetParam().answer)});
  const RunResult r = run({{server.url(""), "config", "get"}});
  EXPECT_EQ(outcome(r), expected(kFailure, "", kBodyUnreadable));
  EXPECT_EQ(server.requests().size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenBodyTest,
    testing::Values(
        BrokenBody{"ContentLengthLongerThanTheBody",
                   "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n"
                   "\r\n{\"evidence_extractor_url\":"},
        // An announced length is no promise: nothing is set aside for it up front
        // beyond what memory allows.
        BrokenBody{"ContentLengthFarBeyondMemory",
                   "HTTP/1.1 200 OK\r\nContent-Length: 999999999999999\r\n\r\n{\"evidence"},
        BrokenBody{"ChunkSizeNotHexadecimal",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n"},
        BrokenBody{
            "ChunkLongerThanItsSize",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{\"evidence\r\n0\r\n\r\n"},
        BrokenBody{"ChunkedBodyCutOff",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n{\"evidence_"},
        // A documented error status reads its body the same way.
        BrokenBody{"ErrorStatusBodyCutOff",
                   "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 50\r\n\r\n{\"mess"}),
    [](const testing::TestParamInfo<BrokenBody>& param) { return std::string(param.param.name); });

TEST(Faults, ConnectionResetMidBody) {
  LoopbackServer server([](Connection& connection) {
    if (!connection.read_request()) {
      return;
    }
    connection.write(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n"
        "{\"evidence_extractor_url\":\"");
    connection.pause(200ms);
    // Closing with a zero linger time sends a reset instead of an orderly end.
    const linger reset{1, 0};
    ::setsockopt(connection.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  });
  const RunResult r = run({{server.url(""), "config", "get"}});
  EXPECT_EQ(outcome(r), expected(kFailure, "", kBodyUnreadable));
}

// ---------------------------------------------------------------------------
// Time-outs and redirects.

TEST(Faults, HeadersThatNeverFinishTimeOut) {
  Reply stall;
  stall.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  stall.after = Reply::After::Stall;
  LoopbackServer server({stall});
  const RunResult r = run({{server.url(""), "config", "get"}});
  EXPECT_EQ(outcome(r), expected(kFailure, "",
                                 "error: Communication Error: error sending request for url (" +
                                     server.url("/config") + ")\n"));
  // The client's whole-request time-out of 15 s ended it, not an earlier one.
  EXPECT_GE(r.elapsed, 14s);
}

TEST(Faults, RedirectLoopStopsAfterTenRedirects) {
  LoopbackServer server({Reply::redirect(307, "/config")});
  const RunResult r = run({{server.url(""), "config", "get"}});
  EXPECT_EQ(outcome(r), expected(kFailure, "",
                                 "error: Communication Error: error following redirect for url (" +
                                     server.url("/config") + ")\n"));
  EXPECT_EQ(server.requests().size(), 11U);
}

TEST(Faults, UploadThatIsNeverReadTimesOut) {
  // Accepts the connection and never reads from it.
  LoopbackServer server([](Connection& connection) { connection.hold(); });
  const std::string dir = temp_dir();
  const std::string file = dir + "/large.template";
  // Far more than the socket buffers of both ends hold.
  write_file(file, std::string(64 << 20, 'x'));
  const RunResult r = run({{server.url(""), "templates", "submit", file}});
  EXPECT_EQ(outcome(r), expected(kFailure, "",
                                 "error: Communication Error: error sending request for url (" +
                                     server.url("/templates") + ")\n"));
  EXPECT_GE(r.elapsed, 14s);
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------
// A very large answer is read whole and printed, with memory bounded by a few
// copies of it.

TEST(Faults, SixtyFourMegabyteAnswerIsReadWhole) {
  // Nothing in the program changes course between the 4 MB past which its
  // buffers ask for huge pages and the 64 MiB it reserves for an announced
  // length at most, so a larger answer shows nothing more. This one takes
  // about 2 s of the 15 s deadline in either build on two cores, where 200 MB
  // took 5 to 7 s alone and passed the deadline beside other tests.
  constexpr std::size_t kSize = 64U << 20;
  std::string url = "http://e/";
  url.resize(kSize - 64, 'u');
  const std::string body = "{\"evidence_extractor_url\":\"" + url + "\"}";
  LoopbackServer server({Reply::text(200, body)});
  const RunResult r = run({{server.url(""), "config", "get"}});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(r.standard_error, "");
  // Compared whole, without printing 64 MB on a mismatch.
  EXPECT_TRUE(r.standard_output == "{\n  \"evidence_extractor_url\": \"" + url + "\"\n}\n")
      << r.standard_output.size() << " bytes";
  // The body, the decoded text and the printed text, with room for growth;
  // not one copy per layer or per read. The sanitizer build keeps up to
  // 256 MiB of freed memory in quarantine on top.
  std::size_t bound = 4 * kSize;
#if defined(__SANITIZE_ADDRESS__)
  bound += 256U << 20;
#endif
  EXPECT_LT(r.peak_rss_kib, static_cast<long>(bound / 1024)) << "peak KiB";
}

// ---------------------------------------------------------------------------
// An answer of many small free-form objects: each is indexed apart, and its
// memory must grow with its own size, not with the answer's.

TEST(Faults, ManySmallFreeFormObjectsStayNearTheAnswersSize) {
  std::string signatures;
  constexpr int kSigners = 20000;
  for (int i = 0; i < kSigners; ++i) {
    signatures += i == 0 ? "" : ",";
    signatures +=
        R"({"Multisig":{"pub_key":{"signers":{"k":"a\nb"},"threshold":1},"signatures":[]}})";
  }
  const std::string body =
      R"({"payload":{"attrs":{"fields":{"x":"y\tz"}},"id":"i","template_id":"t"},)"
      R"("signature":{"Multisig":{"pub_key":{"signers":{},"threshold":2},"signatures":[)" +
      signatures + "]}}}";
  LoopbackServer server({Reply::text(200, body)});
  const RunResult r = run({{server.url(""), "intents", "get", "--intent-id", "i"}});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(r.standard_error, "");
  EXPECT_NE(r.standard_output.find(R"("k": "a\nb")"), std::string::npos);
  // The answer is 1.6 MB; 64 MB leaves room for the program itself.
  std::size_t bound = std::size_t{64} << 20;
#if defined(__SANITIZE_ADDRESS__)
  bound += 256U << 20;
#endif
  EXPECT_LT(r.peak_rss_kib, static_cast<long>(bound / 1024)) << "peak KiB";
}

// A huge answer of the wrong type is reported whole, as the answer's bytes and
// again inside the reader's message; the report is written as it is formed,
// not built in memory first.
TEST(Faults, FortyMegabyteAnswerOfTheWrongTypeIsReportedWhole) {
  constexpr std::size_t kSize = 40U << 20;
  // One copy of the answer in this process when the program starts: the
  // started program's peak memory counts what it shared of this one before
  // it replaced its image.
  std::string body(kSize + 2, 'u');
  body.front() = '"';
  body.back() = '"';
  std::vector<Reply> replies;
  replies.push_back(Reply::text(200, std::move(body)));
  LoopbackServer server(std::move(replies));
  const RunResult r = run({{server.url(""), "config", "get"}});
  EXPECT_EQ(r.exit_status, kFailure);
  EXPECT_EQ(r.standard_output, "");
  const std::string text(kSize, 'u');
  const std::string report = "error: Invalid Response Payload (b\"\\\"" + text +
                             "\\\"\"): invalid type: string \"" + text +
                             "\", expected struct RuntimeConfigResponse at line 1 column " +
                             std::to_string(kSize + 2) + "\n";
  // Compared whole, without printing 80 MB on a mismatch.
  EXPECT_TRUE(r.standard_error == report) << r.standard_error.size() << " bytes";
  // The body and the reader's message, which holds the string again, with
  // room; not a copy per layer.
  std::size_t bound = 2 * kSize + (48U << 20);
#if defined(__SANITIZE_ADDRESS__)
  bound += 256U << 20;
#endif
  EXPECT_LT(r.peak_rss_kib, static_cast<long>(bound / 1024)) << "peak KiB";
}

// ---------------------------------------------------------------------------
// Under a limit of address space, as some services and batch systems set
// (`ulimit -v`), the outcome of an answer is the same as without one: an
// announced length that the server does not keep is a cut body, and a body
// that really does not fit is a reported failure, never an abnormal end.
// AddressSanitizer reserves terabytes of address space for its shadow
// memory, so its build cannot start under such a limit.

constexpr rlim_t kMiB = rlim_t{1} << 20;

TEST(Faults, AnnouncedLengthBeyondTheAddressSpaceLimitIsACutBody) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer build cannot run under a limit of address space";
#endif
  for (const rlim_t limit : {300 * kMiB, 600 * kMiB}) {
    SCOPED_TRACE(std::to_string(limit / kMiB) + " MiB");
    LoopbackServer server(
        {Reply::raw_then_close("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n"
                               "{\"evidence_extractor_url\":\"x\"}")});
    const RunResult r = run({.args = {server.url(""), "config", "get"}, .address_space = limit});
    EXPECT_EQ(outcome(r), expected(kFailure, "", kBodyUnreadable));
  }
}

TEST(Faults, BodyBeyondTheAddressSpaceLimitIsAReportedFailure) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer build cannot run under a limit of address space";
#endif
  // 400 MB really sent, written piece by piece so that the test itself
  // holds little of it, under a limit of 300 MiB.
  constexpr std::size_t kSize = 400U << 20;
  LoopbackServer server([](Connection& connection) {
    if (!connection.read_request()) {
      return;
    }
    const std::string start = "{\"evidence_extractor_url\":\"";
    if (!connection.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) +
                          "\r\n\r\n" + start)) {
      return;
    }
    const std::string piece(1U << 20, 'u');
    std::size_t left = kSize - start.size() - 2;
    while (left > 0) {
      const std::size_t n = std::min(left, piece.size());
      if (!connection.write(std::string_view(piece).substr(0, n))) {
        return;  // the client has gone, or the server stops
      }
      left -= n;
    }
    connection.write("\"}");
  });
  const RunResult r = run({.args = {server.url(""), "config", "get"}, .address_space = 300 * kMiB});
  EXPECT_EQ(outcome(r), expected(kFailure, "", kBodyUnreadable));
}

}  // namespace
