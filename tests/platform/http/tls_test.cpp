#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/client.hpp"
#include "support/loopback_server.hpp"
#include "support/scoped_environment.hpp"
#include "support/test_authority.hpp"

namespace platform::http {
namespace {

using test_support::LoopbackServer;
using test_support::Reply;
using test_support::ScopedEnvironment;
using test_support::TestAuthority;
using test_support::TlsIdentity;

class TlsTest : public ::testing::Test {
 protected:
  ScopedEnvironment environment_{ScopedEnvironment::proxy_variables()};
  TestAuthority authority_;

  void SetUp() override {
    environment_.set("SSL_CERT_FILE", authority_.certificate_file()).unset("SSL_CERT_DIR");
  }

  static std::expected<Response, Error> get(const std::string& url) {
    auto client = Client::build({.connect_timeout = std::chrono::milliseconds(5000),
                                 .timeout = std::chrono::milliseconds(5000)});
    EXPECT_TRUE(client);
    auto request = RequestBuilder(Method::Get, url).build();
    EXPECT_TRUE(request);
    return client->execute(std::move(*request));
  }
};

TEST_F(TlsTest, AServerCertifiedByATrustedAuthorityIsReached) {
  LoopbackServer server({Reply::text(200, "secure")},
                        authority_.issue({"localhost", "127.0.0.1", "::1"}));
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    const std::string url = "https://" + host + ":" + std::to_string(server.port()) + "/s";
    auto response = get(url);
    ASSERT_TRUE(response) << response.error().display_alternate();
    EXPECT_EQ(response->status(), 200);
    EXPECT_EQ(response->url(), url);
    EXPECT_EQ(std::move(*response).read_body(), "secure");
  }
  // The application protocol offered is HTTP/1.1 alone.
  EXPECT_EQ(server.alpn_offers(), (std::vector<std::string>{"http/1.1", "http/1.1"}));
}

TEST_F(TlsTest, AnUntrustedOrMisnamedCertificateFailsTheRequest) {
  TestAuthority stranger("Someone Else");
  struct Case {
    std::string name;
    TlsIdentity identity;
  };
  const std::vector<Case> cases = {
      {"untrusted authority", stranger.issue({"127.0.0.1"})},
      {"another host name", authority_.issue({"other.test"})},
      {"another address", authority_.issue({"127.0.0.2"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server({Reply::text(200, "")}, c.identity);
    auto response = get(server.url("/x"));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind(), Error::Kind::Request);
    EXPECT_EQ(response.error().display(),
              "error sending request for url (" + server.url("/x") + ")");
    EXPECT_EQ(response.error().causes().size(), 1u);
    EXPECT_TRUE(server.requests().empty());
  }
}

TEST_F(TlsTest, OnlyModernVersionsSuitesAndGroupsAreAccepted) {
  struct Case {
    std::string name;
    std::function<void(SSL_CTX*)> configure;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"TLS 1.3", [](SSL_CTX* ctx) { SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION); }, true},
      {"TLS 1.2 with AES-GCM",
       [](SSL_CTX* ctx) {
         SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
         SSL_CTX_set_cipher_list(ctx, "ECDHE-ECDSA-AES256-GCM-SHA384");
       },
       true},
      {"TLS 1.2 with ChaCha20",
       [](SSL_CTX* ctx) {
         SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
         SSL_CTX_set_cipher_list(ctx, "ECDHE-ECDSA-CHACHA20-POLY1305");
       },
       true},
      {"TLS 1.2 with CBC",
       [](SSL_CTX* ctx) {
         SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
         SSL_CTX_set_cipher_list(ctx, "ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES128-SHA");
       },
       false},
      {"TLS 1.1",
       [](SSL_CTX* ctx) {
         SSL_CTX_set_security_level(ctx, 0);
         SSL_CTX_set_min_proto_version(ctx, TLS1_1_VERSION);
         SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
       },
       false},
      {"group P-384", [](SSL_CTX* ctx) { SSL_CTX_set1_groups_list(ctx, "P-384"); }, true},
      {"group P-521 only", [](SSL_CTX* ctx) { SSL_CTX_set1_groups_list(ctx, "P-521"); }, false},
      {"group ffdhe2048 only", [](SSL_CTX* ctx) { SSL_CTX_set1_groups_list(ctx, "ffdhe2048"); },
       false},
      {"signature ECDSA with SHA-1 only",
       [](SSL_CTX* ctx) {
         SSL_CTX_set_security_level(ctx, 0);
         SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
         SSL_CTX_set1_sigalgs_list(ctx, "ECDSA+SHA1");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TlsIdentity identity = authority_.issue({"127.0.0.1"});
    identity.configure = c.configure;
    LoopbackServer server({Reply::text(200, "")}, identity);
    auto response = get(server.url("/"));
    EXPECT_EQ(response.has_value(), c.accepted)
        << (response ? "accepted" : response.error().display_alternate());
  }
}

TEST_F(TlsTest, TheTrustStoreComesFromTheSystemWhenNotOverridden) {
  // Without SSL_CERT_FILE the test authority is unknown.
  environment_.unset("SSL_CERT_FILE");
  LoopbackServer server({Reply::text(200, "")}, authority_.issue({"127.0.0.1"}));
  auto response = get(server.url("/"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().display(), "error sending request for url (" + server.url("/") + ")");
}

// A trust file or folder that is something else (a FIFO that nobody writes,
// a folder, a plain file) would block OpenSSL's read or feed it nothing:
// the TLS set-up fails at once instead.
TEST_F(TlsTest, ATrustFileOrFolderOfAnotherKindFailsAtOnce) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zendral-trust-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = (dir / "folder").string();
  std::filesystem::create_directories(folder);
  struct Case {
    std::string name;
    std::string file;
    std::optional<std::string> folder;
  };
  const std::vector<Case> cases = {
      {"file is a FIFO", fifo, std::nullopt},
      {"file is a folder", folder, std::nullopt},
      {"folder is a FIFO", authority_.certificate_file(), fifo},
      {"folder is a plain file", authority_.certificate_file(), authority_.certificate_file()},
      {"second folder of the list is a FIFO", authority_.certificate_file(), folder + ":" + fifo},
  };
  LoopbackServer server({Reply::text(200, "")}, authority_.issue({"127.0.0.1"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    environment_.set("SSL_CERT_FILE", c.file);
    if (c.folder) {
      environment_.set("SSL_CERT_DIR", *c.folder);
    } else {
      environment_.unset("SSL_CERT_DIR");
    }
    // Should the client open the FIFO, a writer that comes and goes after a
    // while lets it go on, so the test fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread release([&] {
      for (int i = 0; i < 30 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (!done) {
        ::close(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
      }
    });
    const auto started = std::chrono::steady_clock::now();
    auto response = get(server.url("/"));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    done = true;
    release.join();
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().display(),
              "error sending request for url (" + server.url("/") + ")");
    EXPECT_LT(elapsed, std::chrono::seconds(2));
  }
  EXPECT_TRUE(server.requests().empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform::http
