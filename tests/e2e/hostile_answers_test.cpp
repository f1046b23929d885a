// The binary against answers that a broken or hostile server, or anyone on
// the path of a plain-HTTP request, might send: malformed or misleading heads,
// heads without end, bodies cut short. Each must end at once with the exact
// text and status the answer deserves: never a failure taken for success,
// never a crash, never a wait for the 15-second deadline. Every case runs
// over plain HTTP and over TLS; a last test runs cases through proxies.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "binary_run.hpp"
#include "support/loopback_server.hpp"
#include "support/test_authority.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::failed;
using e2e::Outcome;
using e2e::printed;
using test_support::LoopbackServer;
using test_support::Reply;
using test_support::TestAuthority;

// Far below the client's 15-second deadline, far above a run's real time.
constexpr auto kTimeBound = 5s;

const std::string kConfig = R"({"evidence_extractor_url":"http://e"})";
const std::string kConfigPrinted = "{\n  \"evidence_extractor_url\": \"http://e\"\n}\n";
// Thirty bytes, for answers whose Content-Length is written out.
const std::string kShortConfig = R"({"evidence_extractor_url":"x"})";
const std::string kShortConfigPrinted = "{\n  \"evidence_extractor_url\": \"x\"\n}\n";
const std::string kBodyUnreadable = "Invalid Response Body Bytes: error decoding response body";

std::string with_length(std::string_view head, std::string_view body) {
  return std::string(head) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         std::string(body);
}

std::string lines(std::string_view line, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += line;
  }
  return out;
}

// "{url}" in an expected text stands for the server's URL without a path.
std::string fill(std::string text, const std::string& url) {
  for (auto at = text.find("{url}"); at != std::string::npos; at = text.find("{url}")) {
    text.replace(at, 5, url);
  }
  return text;
}

std::string sending_failed(std::string_view path) {
  return "Communication Error: error sending request for url ({url}" + std::string(path) + ")";
}

std::string unexpected(int status, std::string_view headers) {
  return "Unexpected Response: Response { url: \"{url}/config\", status: " +
         std::to_string(status) + ", headers: {" + std::string(headers) + "} }";
}

// A signed message whose signature names a scheme made of terminal controls.
const std::string kSignedWithControls =
    R"({"payload":{"attrs":{"fields":{}},"id":"i","template_id":"t"},)"
    R"("signature":{"\u001b]0;x\u0007":{}}})";
const std::string kSchemeNameReport =
    R"(Invalid Response Payload (b"{\"payload\":{\"attrs\":{\"fields\":{}},\"id\":\"i\",)"
    R"(\"template_id\":\"t\"},\"signature\":{\"\\u001b]0;x\\u0007\":{}}}"): )"
    "unknown variant `\x1b]0;x\x07`, expected one of `Ed25519`, `Passkey`, `Multisig` at line 1 "
    "column 93";

struct Hostile {
  const char* name;
  std::vector<std::string> args;  // after the base URL
  std::string answer;             // written as it is
  Reply::After after = Reply::After::Stall;
  Outcome outcome;
  std::optional<Outcome> over_tls = std::nullopt;  // where TLS must differ
  // The answer to a second request (the next hop of a redirect), if any.
  std::optional<std::string> next_answer = std::nullopt;
  Reply::After next_after = Reply::After::Stall;
};

void PrintTo(const Hostile& hostile, std::ostream* os) {
  *os << hostile.name;
}

const std::vector<std::string> kConfigGet = {"config", "get"};

const std::vector<Hostile> kCases = {
    // A line of the head that looks like a status line is a field like any
    // other; the 404 or 500 stays a failure.
    {"StatusLineLookalikeAfter404",
     {"templates", "delete", "--template-id", "abc"},
     "HTTP/1.1 404 Not Found\r\nHTTP/x: 200 ok\r\nContent-Length: 31\r\n\r\n"
     "{\"message\":\"no such template\"}\n",
     Reply::After::Stall,
     failed("no such template")},
    {"StatusLineLookalikeAfter500", kConfigGet,
     "HTTP/1.1 500 Internal Server Error\r\nHTTP/x: 200 ok\r\nContent-Length: 31\r\n\r\n"
     "{\"message\":\"no such template\"}\n",
     Reply::After::Stall, failed("no such template")},
    {"FieldNamedLikeAVersionAfter200", kConfigGet,
     with_length("HTTP/1.1 200 OK\r\nHTTP/x: 200 ok\r\n", kConfig), Reply::After::Stall,
     printed(kConfigPrinted)},
    // Folded (obsolete) continuation lines join their field with one space.
    {"BlankFoldedLineOfSpaces", kConfigGet,
     with_length("HTTP/1.1 200 OK\r\nX: 1\r\n   \r\n", kConfig), Reply::After::Stall,
     printed(kConfigPrinted)},
    {"BlankFoldedLineOfTabs", kConfigGet, with_length("HTTP/1.1 200 OK\r\nX: 1\r\n\t\r\n", kConfig),
     Reply::After::Stall, printed(kConfigPrinted)},
    {"FoldedFieldIsJoined", kConfigGet,
     with_length("HTTP/1.1 201 Created\r\nX-A: a\r\n\t b  c \r\n   d\r\nX-B: e\r\n", ""),
     Reply::After::Stall,
     failed(unexpected(201, R"("x-a": "a b  c d", "x-b": "e", "content-length": "0")"))},
    {"FoldedLineBeforeAnyField", kConfigGet, with_length("HTTP/1.1 200 OK\r\n  X: 1\r\n", kConfig),
     Reply::After::Stall, failed(sending_failed("/config"))},
    {"EmptyAndBlankFieldValues", kConfigGet,
     with_length("HTTP/1.1 201 Created\r\nY:\r\nZ: \t \r\n", ""), Reply::After::Stall,
     failed(unexpected(201, R"("y": "", "z": "", "content-length": "0")"))},
    // The status line as libcurl reads it.
    {"TwoSpacesBeforeTheStatusCode", kConfigGet, with_length("HTTP/1.1  200 OK\r\n", kConfig),
     Reply::After::Stall, printed(kConfigPrinted)},
    {"StatusCodeNotANumber", kConfigGet, with_length("HTTP/1.1 abc OK\r\n", kConfig),
     Reply::After::Stall, failed(sending_failed("/config"))},
    {"StatusCodeOfFourDigits", kConfigGet, with_length("HTTP/1.1 2000 OK\r\n", kConfig),
     Reply::After::Stall, failed(sending_failed("/config"))},
    {"NoStatusLine", kConfigGet, kConfig, Reply::After::Close, failed(sending_failed("/config"))},
    {"NoAnswerAtAll", kConfigGet, "", Reply::After::Close, failed(sending_failed("/config"))},
    // libcurl ends the head at a line that begins with CR, and reads the
    // rest as the body.
    {"LineBeginningWithCarriageReturnEndsTheHead",
     {"templates", "delete", "--template-id", "abc"},
     "HTTP/1.1 201 Created\r\n\r00 OK\r\n\r\n",
     Reply::After::Stall,
     failed("Unexpected Response: Response { url: \"{url}/templates/abc\", status: 201, headers: "
            "{} }")},
    {"HeadCutShort", kConfigGet, "HTTP/1.1 200 OK\r\nContent-Le", Reply::After::Close,
     failed(sending_failed("/config"))},
    {"NulInAField", kConfigGet,
     with_length(std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\n", 25), kConfig), Reply::After::Stall,
     failed(sending_failed("/config"))},
    {"FieldWithoutColon", kConfigGet, with_length("HTTP/1.1 200 OK\r\nnot a field\r\n", kConfig),
     Reply::After::Stall, failed(sending_failed("/config"))},
    // Interim heads come and go; the final head alone counts.
    {"InterimHeadsBeforeTheFinalOne", kConfigGet,
     "HTTP/1.1 100 Continue\r\nA: 1\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </x>\r\n\r\n" +
         with_length("HTTP/1.1 201 Created\r\nB: 2\r\n", ""),
     Reply::After::Stall, failed(unexpected(201, R"("b": "2", "content-length": "0")"))},
    // A switch of protocols nobody asked for ends HTTP on the connection: an
    // answer of its own, reported at once.
    {"UnaskedSwitchingProtocols", kConfigGet,
     "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
     Reply::After::Stall,
     failed(unexpected(101, R"("upgrade": "websocket", "connection": "Upgrade")"))},
    {"SwitchingProtocolsAfterAnInterimHead", kConfigGet,
     "HTTP/1.1 100 Continue\r\nA: 1\r\n\r\nHTTP/1.1 101 Switching Protocols\r\nB: 2\r\n\r\n",
     Reply::After::Stall, failed(unexpected(101, R"("b": "2")"))},
    // Reading a head of many thousand fields back would take minutes.
    {"HeadOfSeventyThousandLines", kConfigGet,
     with_length("HTTP/1.1 200 OK\r\n" + lines("a:\r\n", 70'000), kConfig), Reply::After::Stall,
     failed(sending_failed("/config"))},
    // A thousand lines, status line and blank line included, are the most.
    {"HeadOfAThousandLinesIsRead", kConfigGet,
     with_length("HTTP/1.1 201 Created\r\n" + lines("a: 1\r\n", 997), ""), Reply::After::Stall,
     failed(unexpected(201,
                       [] {
                         std::string fields;
                         for (int i = 0; i < 997; ++i) {
                           fields += "\"a\": \"1\", ";
                         }
                         return fields + "\"content-length\": \"0\"";
                       }()))},
    {"HeadOfAThousandAndOneLines", kConfigGet,
     with_length("HTTP/1.1 201 Created\r\n" + lines("a: 1\r\n", 998), ""), Reply::After::Stall,
     failed(sending_failed("/config"))},
    // A body that runs until the connection ends: over TLS the end must be
    // TLS's own close message, or the body may have been cut by someone else.
    {"BodyUntilTheConnectionEnds", kConfigGet,
     "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kConfig, Reply::After::Close,
     printed(kConfigPrinted)},
    {"BodyUntilTheConnectionEndsWithoutCloseMessage", kConfigGet,
     "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kConfig, Reply::After::CloseWithoutNotify,
     printed(kConfigPrinted), failed(kBodyUnreadable)},
    {"BodyCutWithoutCloseMessage", kConfigGet,
     "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"evidence_extractor_url\":\"http://e",
     Reply::After::CloseWithoutNotify,
     failed("Invalid Response Payload (b\"{\\\"evidence_extractor_"
            "url\\\":\\\"http://e\"): EOF while parsing a string "
            "at line 1 column 35"),
     failed(kBodyUnreadable)},
    {"BodyOfAnnouncedLengthWithoutCloseMessage", kConfigGet,
     with_length("HTTP/1.1 200 OK\r\n", kConfig), Reply::After::CloseWithoutNotify,
     printed(kConfigPrinted)},
    // The close message counts only on the connection that brought the body.
    // Here it ends the redirect's connection, which libcurl tries again for
    // the next hop, reads the message there, and goes on with a new one.
    {"CloseMessageOnlyOnTheRedirectsConnection", kConfigGet,
     "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n",
     Reply::After::EndSendingThenStall, printed(kConfigPrinted), failed(kBodyUnreadable),
     "HTTP/1.1 200 OK\r\n\r\n" + kConfig, Reply::After::CloseWithoutNotify},
    {"CloseMessageOnTheRedirectsConnectionAndTheBodys", kConfigGet,
     "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n",
     Reply::After::EndSendingThenStall, printed(kConfigPrinted), std::nullopt,
     "HTTP/1.1 200 OK\r\n\r\n" + kConfig, Reply::After::Close},
    // The service's message is printed as it came when standard error is not
    // a terminal (a log, a script).
    {"MessageWithTerminalControls", kConfigGet,
     with_length("HTTP/1.1 500 Internal Server Error\r\n",
                 R"({"message":"\u001b[2J\u001b[31mfake\u009b1m\u0007"})"),
     Reply::After::Stall,
     failed("\x1b[2J\x1b[31mfake\xc2\x9b"
            "1m\x07")},
    {"SchemeNameWithTerminalControls",
     {"intents", "get", "--intent-id", "i"},
     with_length("HTTP/1.1 200 OK\r\n", kSignedWithControls),
     Reply::After::Stall,
     failed(kSchemeNameReport)},

    // Framing that HTTP/1.1 gives no way to recover from, where libcurl
    // would guess: Content-Length fields that differ or are no number, and
    // status lines it reads past. Each fails at once, before any output,
    // whether or not the body would be read.
    {"ContentLengthsDifferShorterFirst", kConfigGet,
     "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 30\r\n\r\n" + kShortConfig,
     Reply::After::Stall, failed(sending_failed("/config"))},
    {"ContentLengthsDifferLongerFirst", kConfigGet,
     "HTTP/1.1 200 OK\r\nContent-Length: 30\r\nContent-Length: 5\r\n\r\n" + kShortConfig,
     Reply::After::Stall, failed(sending_failed("/config"))},
    {"ContentLengthListThatDiffers", kConfigGet,
     "HTTP/1.1 200 OK\r\nContent-Length: 30, 5\r\n\r\n" + kShortConfig, Reply::After::Stall,
     failed(sending_failed("/config"))},
    {"ContentLengthWithLettersAfterIt", kConfigGet,
     "HTTP/1.1 200 OK\r\nContent-Length: 30abc\r\n\r\n" + kShortConfig, Reply::After::Stall,
     failed(sending_failed("/config"))},
    {"ContentLengthWithSign",
     {"templates", "delete", "--template-id", "abc"},
     "HTTP/1.1 200 OK\r\nContent-Length: +30\r\n\r\n" + kShortConfig,
     Reply::After::Stall,
     failed(sending_failed("/templates/abc"))},
    {"ContentLengthInHexadecimal", kConfigGet,
     "HTTP/1.1 200 OK\r\nContent-Length: 0x1e\r\n\r\n" + kShortConfig, Reply::After::Stall,
     failed(sending_failed("/config"))},
    // libcurl cannot count that far, and would read until the connection ends.
    {"ContentLengthBeyondWhatCanBeCounted", kConfigGet,
     "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n" + kShortConfig,
     Reply::After::Close, failed(sending_failed("/config"))},
    {"ContentLengthNextToChunkedThatIsNoNumber", kConfigGet,
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 30abc\r\n\r\n1e\r\n" +
         kShortConfig + "\r\n0\r\n\r\n",
     Reply::After::Stall, failed(sending_failed("/config"))},
    // The same length more than once is one length, in fields of its own or
    // as a list in one field.
    {"ContentLengthRepeated", kConfigGet,
     "HTTP/1.1 200 OK\r\nContent-Length: 30\r\ncontent-length: 30\r\n\r\n" + kShortConfig,
     Reply::After::Stall, printed(kShortConfigPrinted)},
    {"ContentLengthRepeatedAsAList", kConfigGet,
     "HTTP/1.1 200 OK\r\nContent-Length: 30, 030,30\r\n\r\n" + kShortConfig, Reply::After::Stall,
     printed(kShortConfigPrinted)},
    {"StatusCodeWithLetterAfterIt", kConfigGet, with_length("HTTP/1.1 200x X\r\n", kConfig),
     Reply::After::Stall, failed(sending_failed("/config"))},
    {"StatusCodeWithPeriodAfterIt",
     {"templates", "delete", "--template-id", "abc"},
     "HTTP/1.1 201.1 2000 OK\r\n\r00 OK\r\n\r\n",
     Reply::After::Stall,
     failed(sending_failed("/templates/abc"))},
    {"TabBeforeTheStatusCode", kConfigGet, with_length("HTTP/1.1 \t200 OK\r\n", kConfig),
     Reply::After::Stall, failed(sending_failed("/config"))},
    {"ProtocolNameInLowerCase",
     {"templates", "delete", "--template-id", "abc"},
     with_length("http/1.1 200 OK\r\n", ""),
     Reply::After::Stall,
     failed(sending_failed("/templates/abc"))},
    // libcurl takes a version it cannot read for "HTTP/1.0 200", whatever
    // the code.
    {"UnreadableVersionWithA404", kConfigGet, with_length("HTTP/x 404 Not Found\r\n", kConfig),
     Reply::After::Stall, failed(sending_failed("/config"))},
    {"VersionTwoOnAnHttp11Connection", kConfigGet, with_length("HTTP/2 200 X\r\n", kConfig),
     Reply::After::Stall, failed(sending_failed("/config"))},
    {"MalformedInterimStatusLine", kConfigGet,
     "HTTP/1.1 100x Continue\r\n\r\n" + with_length("HTTP/1.1 200 OK\r\n", kConfig),
     Reply::After::Stall, failed(sending_failed("/config"))},
    {"LowerCaseFinalStatusLineAfterAnInterimOne", kConfigGet,
     "HTTP/1.1 100 Continue\r\n\r\n" + with_length("http/1.1 200 OK\r\n", kConfig),
     Reply::After::Stall, failed(sending_failed("/config"))},
    {"HttpVersionOneZeroIsRead", kConfigGet, with_length("HTTP/1.0 200 OK\r\n", kConfig),
     Reply::After::Stall, printed(kConfigPrinted)},
    {"StatusLineWithoutReasonIsRead", kConfigGet, with_length("HTTP/1.1 200\r\n", kConfig),
     Reply::After::Stall, printed(kConfigPrinted)},
};

class HostileAnswerTest : public testing::TestWithParam<std::tuple<Hostile, bool>> {};

TEST_P(HostileAnswerTest, EndsAtOnceWithTheDeservedOutcome) {
  const auto& [hostile, tls] = GetParam();
  std::optional<TestAuthority> authority;
  std::vector<std::string> environment;
  std::optional<test_support::TlsIdentity> identity;
  if (tls) {
    authority.emplace();
    identity = authority->issue({"127.0.0.1"});
    environment.push_back("SSL_CERT_FILE=" + authority->certificate_file());
  }
  std::vector<Reply> replies(1);
  replies[0].raw = hostile.answer;
  replies[0].after = hostile.after;
  if (hostile.next_answer) {
    replies.emplace_back();
    replies[1].raw = *hostile.next_answer;
    replies[1].after = hostile.next_after;
  }
  LoopbackServer server(replies, identity);

  std::vector<std::string> args = {server.url("")};
  args.insert(args.end(), hostile.args.begin(), hostile.args.end());
  const auto started = std::chrono::steady_clock::now();
  const Outcome outcome = e2e::run({.args = args, .environment = environment});
  const auto elapsed = std::chrono::steady_clock::now() - started;

  Outcome expected = tls && hostile.over_tls ? *hostile.over_tls : hostile.outcome;
  expected.err = fill(expected.err, server.url(""));
  EXPECT_EQ(outcome, expected);
  EXPECT_LT(elapsed, kTimeBound);
  EXPECT_EQ(server.requests().size(), replies.size());
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileAnswerTest,
                         testing::Combine(testing::ValuesIn(kCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Hostile, bool>>& param) {
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) ? "Tls" : "Plain");
                         });

// Through a proxy the origin's TLS runs inside the tunnel. An HTTPS proxy
// has TLS of its own on the outer connection, and its close message says
// nothing of the origin's: a body that runs until the connection ends is
// whole only after the origin's close message.
TEST(HostileAnswer, ThroughAProxyOnlyTheOriginsCloseMessageCounts) {
  struct Case {
    const char* name;
    bool proxy_tls;
    Reply::After origin_after;
    Outcome outcome;
  };
  const std::vector<Case> cases = {
      {"http proxy, origin without close message", false, Reply::After::CloseWithoutNotify,
       failed(kBodyUnreadable)},
      {"https proxy, origin without close message", true, Reply::After::CloseWithoutNotify,
       failed(kBodyUnreadable)},
      {"http proxy, origin with close message", false, Reply::After::Close,
       printed(kConfigPrinted)},
      {"https proxy, origin with close message", true, Reply::After::Close,
       printed(kConfigPrinted)},
  };
  TestAuthority authority;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::LoopbackProxy proxy(c.proxy_tls ? std::optional(authority.issue({"127.0.0.1"}))
                                                  : std::nullopt);
    Reply answer;
    answer.raw = "HTTP/1.1 200 OK\r\n\r\n" + kConfig;
    answer.after = c.origin_after;
    LoopbackServer origin({answer}, authority.issue({"127.0.0.1"}));
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome =
        e2e::run({.args = {origin.url(""), "config", "get"},
                  .environment = {"HTTPS_PROXY=" + proxy.url(),
                                  "SSL_CERT_FILE=" + authority.certificate_file()}});
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kTimeBound);
    EXPECT_EQ(proxy.request_lines(),
              (std::vector<std::string>{"CONNECT 127.0.0.1:" + std::to_string(origin.port()) +
                                        " HTTP/1.1"}));
  }
}

// Standard error on a terminal: control characters that came with the answer
// are shown escaped, so the answer cannot clear or recolour the user's
// screen; everything else of the report is as above.
struct OnTerminal {
  std::vector<std::string> args;
  std::string body;
  std::uint16_t status;
  std::string report;  // after "error: ", before the line feed
};

// Runs the program with standard error on a pseudo-terminal in raw mode (no
// line-end translation); what it wrote there, and its exit status.
std::pair<std::string, int> run_on_terminal(const std::vector<std::string>& args) {
  int terminal = -1;
  int device = -1;
  termios raw{};
  cfmakeraw(&raw);
  if (::openpty(&terminal, &device, nullptr, &raw, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed";
    return {"", -1};
  }
  std::vector<std::string> argv = {ZENDRAL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& arg : argv) {
    pointers.push_back(arg.data());
  }
  pointers.push_back(nullptr);
  char* environment[] = {nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(device, STDERR_FILENO);
    ::execve(pointers[0], pointers.data(), environment);
    ::_exit(127);
  }
  ::close(device);
  std::string out;
  std::array<char, 4096> buffer{};
  const auto until = std::chrono::steady_clock::now() + kTimeBound;
  while (std::chrono::steady_clock::now() < until) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) {
      continue;
    }
    const ssize_t n = ::read(terminal, buffer.data(), buffer.size());
    if (n <= 0) {
      break;  // the program has gone: the terminal reports EIO
    }
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(terminal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Every C1 control, U+0080 to U+009F, in the message as JSON escapes; then
// U+00A0, the first character past them, which is printable.
OnTerminal every_c1_control() {
  OnTerminal c{{"config", "get"}, R"({"message":")", 500, ""};
  for (unsigned code = 0x80; code <= 0xa0; ++code) {
    std::array<char, 8> escape{};
    std::snprintf(escape.data(), escape.size(), "\\u%04x", code);
    c.body += escape.data();
    if (code <= 0x9f) {
      std::snprintf(escape.data(), escape.size(), "\\u{%x}", code);
      c.report += escape.data();
    }
  }
  c.body += R"("})";
  c.report += "\xc2\xa0";
  return c;
}

TEST(HostileAnswer, ControlsFromTheAnswerAreEscapedOnATerminal) {
  const std::vector<OnTerminal> cases = {
      every_c1_control(),
      {{"config", "get"},
       R"({"message":"\u001b[2J\u001b[31mfake\u009b1m\u0007\u0000\u007f\ttab\nline\r é\\"})",
       500,
       "\\u{1b}[2J\\u{1b}[31mfake\\u{9b}1m\\u{7}\\0\\u{7f}\ttab\nline\\r é\\"},
      {{"intents", "get", "--intent-id", "i"},
       kSignedWithControls,
       200,
       R"(Invalid Response Payload (b"{\"payload\":{\"attrs\":{\"fields\":{}},\"id\":\"i\",)"
       R"(\"template_id\":\"t\"},\"signature\":{\"\\u001b]0;x\\u0007\":{}}}"): )"
       R"(unknown variant `\u{1b}]0;x\u{7}`, expected one of `Ed25519`, `Passkey`, )"
       "`Multisig` at line 1 column 93"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    LoopbackServer server({Reply::text(c.status, c.body)});
    std::vector<std::string> args = {server.url("")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto [written, status] = run_on_terminal(args);
    EXPECT_EQ(written, "error: " + c.report + "\n");
    EXPECT_EQ(status, 1);
  }
}

}  // namespace
