// Arbitrary bytes as the answer of the service, through the real HTTP layer
// and the operation's decoding: a server on 127.0.0.1 inside this program
// writes the bytes as its answer to every connection, then ends its side.
//
// Input: the first byte picks the operation (byte % 3: config get, which
// reads and decodes the body; intents get, which decodes a signed message;
// templates delete, which leaves the body unread); the rest is the answer.
//
// Redirects to other hosts reach the same server as the HTTP and HTTPS proxy
// (127.0.0.1 itself goes direct), so nothing leaves loopback and no name is
// looked up.
//
// Checked: every run ends in an answer or an error, and never by the
// deadline (the server ends each connection, so nothing has to wait for
// it: a time-out among an error's causes is a finding, and libFuzzer's own
// time limit catches a run that goes on past the deadline); a success is a 200; an undocumented
// status is never a success nor a decoded error; each error text starts with its kind's text;
// nothing gets past the head of an answer whose first line is no HTTP/1.x status line.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

#include "api/api_error.hpp"
#include "api/client.hpp"
#include "support/loopback_server.hpp"

namespace {

// The program's own deadline. Runs are timed by what they report, not by the
// clock: room for a large announced body takes the sanitizer's allocator
// long to map on a busy machine.
constexpr std::chrono::milliseconds kDeadline{15000};

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "answer_fuzz: %s: \"%.*s\"\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// The answer every connection gets: the request read, then the input's
// bytes, then the sending side ended; the server waits for the client to
// leave, so that closing never resets what the client has not read yet.
class Answer {
 public:
  void set(std::string_view bytes) {
    const std::scoped_lock lock(mutex_);
    bytes_.assign(bytes);
  }

  test_support::Reply operator()(const test_support::ReceivedRequest&) const {
    test_support::Reply reply;
    {
      const std::scoped_lock lock(mutex_);
      reply.raw = bytes_;
    }
    reply.after = test_support::Reply::After::EndSendingThenStall;
    return reply;
  }

 private:
  mutable std::mutex mutex_;
  std::string bytes_;
};

Answer* next_answer = nullptr;
test_support::LoopbackServer* server = nullptr;
std::string base_url;

bool starts_with(const std::string& text, std::string_view head) {
  return text.starts_with(head);
}

// The kinds an operation's failure may take, and what each text starts with.
void check_error(const api::ApiError& error, std::initializer_list<std::uint16_t> documented) {
  for (const std::string& cause : error.causes()) {
    if (cause == "operation timed out" || cause == "connection timed out") {
      fail("a run that waited for its deadline", error.display_alternate());
    }
  }
  const auto is_documented = [&](std::uint16_t code) {
    return code == 200 || std::find(documented.begin(), documented.end(), code) != documented.end();
  };
  const std::string text = error.display();
  using E = api::ApiError;
  if (error.get_if<E::InvalidRequest>() != nullptr || error.get_if<E::Other>() != nullptr ||
      error.get_if<E::InvalidResponseUpgrade>() != nullptr) {
    fail("a kind that no answer can cause", text);
  }
  if (const auto* status = error.get_if<E::ErrorStatus>()) {
    const auto code = status->response.status();
    if (code == 200 || !is_documented(code)) {
      fail("an undocumented status decoded as an error answer", text);
    }
    return;
  }
  if (const auto* unexpected = error.get_if<E::UnexpectedResponse>()) {
    const auto code = unexpected->response.status();
    if (is_documented(code)) {
      fail("a documented status reported as unexpected", text);
    }
    if (!starts_with(text, "Unexpected Response: Response { url: \"http")) {
      fail("unexpected-response text", text);
    }
    return;
  }
  if (error.get_if<E::CommunicationError>() != nullptr &&
      !starts_with(text, "Communication Error: ")) {
    fail("communication-error text", text);
  }
  if (error.get_if<E::InvalidResponseBodyBytes>() != nullptr &&
      text != "Invalid Response Body Bytes: error decoding response body") {
    fail("body-error text", text);
  }
  if (error.get_if<E::InvalidResponsePayload>() != nullptr &&
      !starts_with(text, "Invalid Response Payload (b\"")) {
    fail("payload-error text", text);
  }
}

// Whether `answer` begins with a status line that HTTP/1.1 allows: "HTTP/1.0"
// or "HTTP/1.1", spaces (the client tolerates more than one), three digits,
// then a space or the line's end.
bool starts_with_status_line(std::string_view answer) {
  if (!answer.starts_with("HTTP/1.0 ") && !answer.starts_with("HTTP/1.1 ")) {
    return false;
  }
  const std::size_t code = answer.find_first_not_of(' ', 8);
  if (code == std::string_view::npos || answer.size() < code + 4) {
    return false;
  }
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::string_view rest = answer.substr(code + 3);
  return digit(answer[code]) && digit(answer[code + 1]) && digit(answer[code + 2]) &&
         (rest.starts_with(' ') || rest.starts_with("\r\n") || rest.starts_with('\n'));
}

// `answer_begins_well`: whether the answer's first line is a status line. The
// server answers every connection with the same bytes, so any outcome but a
// failure to communicate means the client took that line as one.
template <class Builder>
void run_operation(Builder builder, std::initializer_list<std::uint16_t> documented,
                   bool answer_begins_well) {
  auto outcome = std::move(builder).send();
  if (!answer_begins_well &&
      (outcome ||
       outcome.error().template get_if<api::ApiError::CommunicationError>() == nullptr)) {
    fail("an answer taken past a malformed status line",
         outcome ? std::to_string(outcome->status()) : outcome.error().display());
  }
  if (outcome) {
    if (outcome->status() != 200) {
      fail("a success with another status than 200", std::to_string(outcome->status()));
    }
    return;
  }
  check_error(outcome.error(), documented);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Both live as long as the process; the server's threads use them to the end.
  next_answer = new Answer();
  server = new test_support::LoopbackServer(
      [](const test_support::ReceivedRequest& request) { return (*next_answer)(request); });
  const std::string self = server->url("");
  base_url = self;
  for (const char* name :
       {"ALL_PROXY", "all_proxy", "http_proxy", "https_proxy", "no_proxy", "REQUEST_METHOD"}) {
    ::unsetenv(name);
  }
  ::setenv("HTTP_PROXY", self.c_str(), 1);
  ::setenv("HTTPS_PROXY", self.c_str(), 1);
  ::setenv("NO_PROXY", "127.0.0.1", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const int operation = data[0] % 3;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  next_answer->set(bytes);
  const bool begins_well = starts_with_status_line(bytes);
  {
    auto client = api::Client::make(base_url, {.connect_timeout = kDeadline, .timeout = kDeadline});
    if (!client) {
      fail("no client", client.error().display_alternate());
    }
    switch (operation) {
      case 0:
        run_operation(client->config_get(), {500}, begins_well);
        break;
      case 1:
        run_operation(client->intents_get().intent_id(api::IntentId{"i"}), {404, 500}, begins_well);
        break;
      default:
        run_operation(client->templates_delete().template_id(api::TemplateId{"t"}), {404, 500},
                      begins_well);
        break;
    }
  }
  // The requests are never looked at. Dropped within the run that made them,
  // they leave no memory behind it, which would make libFuzzer look for a leak
  // after every run, nor a log that grows with a long run.
  server->forget_requests();
  return 0;
}
