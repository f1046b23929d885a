#include "platform/http/client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/scoped_environment.hpp"

namespace platform::http {
namespace {

using test_support::LoopbackServer;
using test_support::Reply;
using test_support::ScopedEnvironment;

using Headers = std::vector<std::pair<std::string, std::string>>;

// A client with short time-outs and no proxy from the surroundings.
class ClientTest : public ::testing::Test {
 protected:
  ScopedEnvironment environment_{ScopedEnvironment::proxy_variables()};

  static Client client(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    auto built = Client::build({.connect_timeout = timeout, .timeout = timeout});
    EXPECT_TRUE(built.has_value());
    return std::move(*built);
  }

  static std::expected<Response, Error> send(const Client& client, RequestBuilder builder) {
    auto request = std::move(builder).build();
    if (!request) {
      return std::unexpected(request.error());
    }
    return client.execute(std::move(*request));
  }

  static std::string display(const std::expected<Response, Error>& result) {
    return result ? "success" : result.error().display();
  }
};

TEST_F(ClientTest, GetSendsOnlyTheGivenHeadersAndWhatHttpNeeds) {
  LoopbackServer server({Reply::text(200, "hello")});
  RequestBuilder builder(Method::Get, server.url("/a/b?x=1&y"));
  builder.header("Accept", "application/json").header("api-version", "0.4.1");
  auto response = send(client(), std::move(builder));
  ASSERT_TRUE(response) << display(response);
  EXPECT_EQ(response->status(), 200);
  EXPECT_EQ(response->url(), server.url("/a/b?x=1&y"));
  auto body = std::move(*response).read_body();
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "hello");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(requests[0].head, "GET /a/b?x=1&y HTTP/1.1\r\nHost: " + host +
                                  "\r\nAccept: application/json\r\napi-version: 0.4.1\r\n\r\n");
}

TEST_F(ClientTest, RequestWithoutAcceptGetsTheDefaultAccept) {
  LoopbackServer server({Reply::text(200, "")});
  auto response = send(client(), RequestBuilder(Method::Delete, server.url("/t/1")));
  ASSERT_TRUE(response) << display(response);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "DELETE");
  EXPECT_EQ(requests[0].header_names(), (std::vector<std::string>{"host", "accept"}));
  EXPECT_EQ(requests[0].header("Accept"), "*/*");
  EXPECT_EQ(requests[0].body, "");
}

TEST_F(ClientTest, BodiesCarryContentLengthAndNoExpectOrDefaultContentType) {
  struct Case {
    Method method;
    std::string method_text;
    std::optional<std::string> content_type;
    std::string body;
  };
  const std::vector<Case> cases = {
      {Method::Post, "POST", "application/json", R"({"a":1})"},
      {Method::Put, "PUT", "application/json", std::string(3 * 1024 * 1024, 'x')},
      {Method::Post, "POST", "text/plain", ""},
      {Method::Post, "POST", std::nullopt, "raw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method_text + " " + c.content_type.value_or("none"));
    LoopbackServer server({Reply::text(200, "")});
    RequestBuilder builder(c.method, server.url("/p"));
    builder.header("Accept", "application/json");
    if (c.content_type) {
      builder.header("Content-Type", *c.content_type);
    }
    builder.body(c.body);
    auto response = send(client(), std::move(builder));
    ASSERT_TRUE(response) << display(response);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, c.method_text);
    EXPECT_EQ(requests[0].body, c.body);
    std::vector<std::string> names = {"host", "accept"};
    if (c.content_type) {
      names.push_back("content-type");
    }
    names.push_back("content-length");
    EXPECT_EQ(requests[0].header_names(), names);
    EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(c.body.size()));
    EXPECT_EQ(requests[0].header("Content-Type"), c.content_type);
  }
}

TEST_F(ClientTest, CredentialsInTheUrlBecomeBasicAuthorizationAndLeaveTheUrl) {
  // The user information as the URL holds it, and the Authorization value:
  // base64 of the decoded "user:password", whose length leaves no byte, one
  // or two bytes over a multiple of three (no padding, "==", "=").
  struct Case {
    std::string userinfo;
    std::string authorization;
  };
  const std::vector<Case> cases = {
      {"us%20er:p%40ss:w", "Basic dXMgZXI6cEBzczp3"},  // "us er:p@ss:w", 12 bytes
      {"a:bc", "Basic YTpiYw=="},                      // 4 bytes
      {"a:bcd", "Basic YTpiY2Q="},                     // 5 bytes
      {"a:", "Basic YTo="},                            // no password, 2 bytes
      {"%FF%FE:%00", "Basic //46AA=="},                // bytes that use the last two letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userinfo);
    LoopbackServer server({Reply::text(404, "")});
    const std::string url =
        "http://" + c.userinfo + "@127.0.0.1:" + std::to_string(server.port()) + "/x";
    auto response = send(client(), RequestBuilder(Method::Get, url));
    ASSERT_TRUE(response) << display(response);
    EXPECT_EQ(response->status(), 404);
    EXPECT_EQ(response->url(), server.url("/x"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), c.authorization);
    EXPECT_EQ(requests[0].target, "/x");
  }
}

TEST_F(ClientTest, UnbuildableUrlsSendNothing) {
  struct Case {
    std::string url;
    std::string display;
  };
  const std::vector<Case> cases = {
      {"", "builder error"},
      {"/config", "builder error"},
      {"127.0.0.1:8080/config", "builder error"},
      {"localhost:8080/config", "builder error for url (localhost:8080/config)"},
      {"ftp://u:p@example.com/config", "builder error for url (ftp://example.com/config)"},
      {"file:///etc/passwd", "builder error for url (file:///etc/passwd)"},
      {"HTTP://[::1", "builder error"},
  };
  const Client c = client();
  for (const auto& test : cases) {
    SCOPED_TRACE(test.url);
    auto request = RequestBuilder(Method::Get, test.url).build();
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().kind(), Error::Kind::Builder);
    EXPECT_EQ(request.error().display(), test.display);
  }
}

TEST_F(ClientTest, HeadersThatWouldBreakTheRequestAreBuilderErrors) {
  RequestBuilder value_builder(Method::Get, "http://127.0.0.1/");
  value_builder.header("X-A", "one\r\nInjected: yes");
  auto bad_value = std::move(value_builder).build();
  ASSERT_FALSE(bad_value);
  EXPECT_EQ(bad_value.error().display_alternate(), "builder error: invalid HTTP header value");
  RequestBuilder name_builder(Method::Get, "http://127.0.0.1/");
  name_builder.header("X A", "1");
  auto bad_name = std::move(name_builder).build();
  ASSERT_FALSE(bad_name);
  EXPECT_EQ(bad_name.error().display_alternate(), "builder error: invalid HTTP header name");
}

TEST(RequestBuilder, HasHeaderComparesNamesWithoutCase) {
  RequestBuilder builder(Method::Get, "http://127.0.0.1/");
  builder.header("Accept", "a").header("x-one", "1");
  EXPECT_TRUE(builder.has_header("X-ONE"));
  EXPECT_TRUE(builder.has_header("accept"));
  EXPECT_FALSE(builder.has_header("X-Two"));
}

TEST_F(ClientTest, StatusesAndRepeatedHeadersAreKeptInGroups) {
  Reply reply = Reply::text(418, "teapot");
  reply.headers = {
      {"Set-Cookie", "a=1"},    {"X-Mixed", "one"},    {"set-cookie", "b=2"},    {"Empty", ""},
      {"X-MIXED", "two\xe9\\"}, {"SET-COOKIE", "c=3"}, {"Spaced", "  inner  s "}};
  LoopbackServer server({reply});
  auto response = send(client(), RequestBuilder(Method::Get, server.url("/")));
  ASSERT_TRUE(response) << display(response);
  EXPECT_EQ(response->status(), 418);
  EXPECT_EQ(response->headers().entries(), (Headers{{"set-cookie", "a=1"},
                                                    {"set-cookie", "b=2"},
                                                    {"set-cookie", "c=3"},
                                                    {"x-mixed", "one"},
                                                    {"x-mixed", "two\xe9\\"},
                                                    {"empty", ""},
                                                    {"spaced", "inner  s"},
                                                    {"content-length", "6"}}));
}

TEST_F(ClientTest, InterimAnswersAreSkipped) {
  LoopbackServer server(
      {Reply::raw_then_close("HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n"
                             "HTTP/1.1 201 Created\r\nX-Final: 2\r\nContent-Length: 2\r\n\r\nok")});
  auto response = send(client(), RequestBuilder(Method::Get, server.url("/")));
  ASSERT_TRUE(response) << display(response);
  EXPECT_EQ(response->status(), 201);
  EXPECT_EQ(response->headers().entries(), (Headers{{"x-final", "2"}, {"content-length", "2"}}));
  EXPECT_EQ(std::move(*response).read_body(), "ok");
}

TEST_F(ClientTest, BodiesOfEveryFramingAreReadWhole) {
  const std::vector<std::string> answers = {
      "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n"
      "Trailer: x\r\n\r\n",
      "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello world",
      "HTTP/1.0 200 OK\r\n\r\nhello world",
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer);
    LoopbackServer server({Reply::raw_then_close(answer)});
    auto response = send(client(), RequestBuilder(Method::Get, server.url("/")));
    ASSERT_TRUE(response) << display(response);
    auto body = std::move(*response).read_body();
    ASSERT_TRUE(body) << body.error().display_alternate();
    EXPECT_EQ(*body, "hello world");
  }
}

TEST_F(ClientTest, BrokenBodiesAreDecodeErrorsWithoutUrl) {
  const std::vector<std::string> answers = {
      // malformed chunk sizes
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
      // the connection ends inside a chunk
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nhello",
      // the connection ends before the last chunk
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
      // Content-Length longer than the body
      "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello",
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer);
    LoopbackServer server({Reply::raw_then_close(answer)});
    auto response = send(client(), RequestBuilder(Method::Get, server.url("/")));
    ASSERT_TRUE(response) << display(response);
    auto body = std::move(*response).read_body();
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().kind(), Error::Kind::Decode);
    EXPECT_EQ(body.error().display(), "error decoding response body");
    EXPECT_FALSE(body.error().url());
    ASSERT_EQ(body.error().causes().size(), 2u);
    EXPECT_EQ(body.error().causes()[0], "request or response body error");
  }
}

TEST_F(ClientTest, ATimeOutDuringTheBodyIsADecodeError) {
  Reply reply = Reply::raw_then_close("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello");
  reply.after = Reply::After::Stall;
  LoopbackServer server({reply});
  auto response =
      send(client(std::chrono::milliseconds(400)), RequestBuilder(Method::Get, server.url("/")));
  ASSERT_TRUE(response) << display(response);
  auto body = std::move(*response).read_body();
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().display_alternate(),
            "error decoding response body: request or response body error: operation timed out");
}

TEST_F(ClientTest, TheWholeRequestTimeOutKeepsRunningWhileTheAnswerWaitsUnread) {
  // The body comes 500 ms after the headers and is asked for after 250 ms.
  Reply reply = Reply::raw_then_close("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
  reply.later = "hello";
  reply.later_delay = std::chrono::milliseconds(500);
  struct Case {
    std::chrono::milliseconds timeout;
    bool completes;
  };
  for (const auto& c :
       {Case{std::chrono::milliseconds(400), false}, Case{std::chrono::milliseconds(3000), true}}) {
    SCOPED_TRACE(c.timeout.count());
    LoopbackServer server({reply});
    auto response = send(client(c.timeout), RequestBuilder(Method::Get, server.url("/")));
    ASSERT_TRUE(response) << display(response);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    auto body = std::move(*response).read_body();
    if (c.completes) {
      EXPECT_EQ(body, "hello");
    } else {
      ASSERT_FALSE(body);
      EXPECT_EQ(body.error().display_alternate(),
                "error decoding response body: request or response body error: operation timed "
                "out");
    }
  }
}

TEST_F(ClientTest, AServerThatNeverAnswersTimesOut) {
  LoopbackServer server({Reply::silence()});
  auto response = send(client(std::chrono::milliseconds(300)),
                       RequestBuilder(Method::Get, server.url("/slow")));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind(), Error::Kind::Request);
  EXPECT_EQ(response.error().display_alternate(),
            "error sending request for url (" + server.url("/slow") + "): operation timed out");
}

TEST_F(ClientTest, TheConnectTimeOutBoundsEachConnection) {
  // A listener that never accepts, with its queue full: further connection
  // attempts wait for an answer that never comes.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(filler);
  }
  // And a server that takes the connection but never speaks TLS.
  LoopbackServer silent({Reply::silence()});
  const std::vector<std::string> urls = {
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/",
      "https://127.0.0.1:" + std::to_string(silent.port()) + "/",
  };
  auto built = Client::build(
      {.connect_timeout = std::chrono::milliseconds(300), .timeout = std::chrono::seconds(60)});
  ASSERT_TRUE(built);
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    auto response = send(*built, RequestBuilder(Method::Get, url));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().display_alternate(),
              "error sending request for url (" + url + "): connection timed out");
  }
  for (const int fd : fillers) {
    ::close(fd);
  }
  ::close(listener);
}

TEST_F(ClientTest, ARefusedConnectionIsASendingError) {
  const auto port = test_support::closed_port();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  auto response = send(client(), RequestBuilder(Method::Get, url));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().display(), "error sending request for url (" + url + ")");
  ASSERT_EQ(response.error().causes().size(), 1u);
}

TEST_F(ClientTest, AnAnswerThatIsNotHttpIsASendingError) {
  LoopbackServer server({Reply::raw_then_close("SSH-2.0-OpenSSH\r\n")});
  auto response = send(client(), RequestBuilder(Method::Get, server.url("/")));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().display(), "error sending request for url (" + server.url("/") + ")");
}

TEST_F(ClientTest, ReleasingAnAnswerUnreadReadsNoFurther) {
  // A body far larger than the socket buffers: reading it would take the
  // stalled writer out of its wait; releasing it must close the connection.
  Reply reply = Reply::text(200, std::string(32 * 1024 * 1024, 'x'));
  reply.after = Reply::After::Close;
  LoopbackServer server({reply});
  const Client c = client();
  {
    auto response = send(c, RequestBuilder(Method::Get, server.url("/big")));
    ASSERT_TRUE(response) << display(response);
    EXPECT_EQ(response->status(), 200);
  }
  // The server's write fails only once the client has closed the connection
  // without taking the body; a client that read on would let it finish.
  for (int i = 0; i < 100 && server.failed_writes() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(server.failed_writes(), 1u);
  auto next = send(c, RequestBuilder(Method::Get, server.url("/next")));
  ASSERT_TRUE(next) << display(next);
}

}  // namespace
}  // namespace platform::http
