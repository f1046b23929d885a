#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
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

// Trust files and folders of every kind, in a fresh temporary folder.
class TrustKindTest : public TlsTest {
 protected:
  // What libcurl reports when the TLS set-up refuses the trust store.
  static constexpr const char* kSetUpRefused = "error signaled by ssl ctx callback";

  struct Case {
    std::string name;
    std::string file;
    std::optional<std::string> folder;
  };

  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("zendral-trust-" + std::to_string(::getpid()));
  LoopbackServer server_{{Reply::text(200, "")}, authority_.issue({"127.0.0.1"})};
  // Every FIFO made, so that a client stuck opening one can be let go.
  std::vector<std::string> fifos_;

  void SetUp() override {
    TlsTest::SetUp();
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The name OpenSSL looks up in a trust folder for certificates issued by
  // the test authority: the hash of its name.
  std::string issuer_hash() const {
    std::unique_ptr<FILE, int (*)(FILE*)> file(
        std::fopen(authority_.certificate_file().c_str(), "r"), &std::fclose);
    EXPECT_TRUE(file);
    std::unique_ptr<X509, void (*)(X509*)> certificate(
        PEM_read_X509(file.get(), nullptr, nullptr, nullptr), &X509_free);
    EXPECT_TRUE(certificate);
    char hash[16];
    std::snprintf(
        hash, sizeof hash, "%08lx",
        X509_NAME_hash_ex(X509_get_subject_name(certificate.get()), nullptr, nullptr, nullptr));
    return hash;
  }

  std::string folder(const std::string& name) const {
    const auto path = dir_ / name;
    std::filesystem::create_directories(path);
    return path.string();
  }

  std::string fifo(const std::string& path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    fifos_.push_back(path);
    return path;
  }

  // A request with the trust file and folder of `c`.
  std::expected<Response, Error> get_with(const Case& c) {
    environment_.set("SSL_CERT_FILE", c.file);
    if (c.folder) {
      environment_.set("SSL_CERT_DIR", *c.folder);
    } else {
      environment_.unset("SSL_CERT_DIR");
    }
    return get(server_.url("/"));
  }

  // Each case fails the TLS set-up at once, before anything is sent.
  void expect_refused_at_once(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Should the client open a FIFO, writers that come and go after a
      // while let it go on (OpenSSL may open one again and again), so the
      // test fails instead of hanging: by the time, and by the cause, as
      // OpenSSL then reads nothing from it.
      std::atomic<bool> done{false};
      std::thread release([&] {
        for (int i = 0; !done; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          for (const auto& path : fifos_) {
            if (i >= 50 && !done) {
              ::close(::open(path.c_str(), O_RDWR | O_NONBLOCK));
            }
          }
        }
      });
      const auto started = std::chrono::steady_clock::now();
      auto response = get_with(c);
      const auto elapsed = std::chrono::steady_clock::now() - started;
      done = true;
      release.join();
      EXPECT_LT(elapsed, std::chrono::seconds(4));
      if (response) {
        ADD_FAILURE() << "the request succeeded";
        continue;
      }
      EXPECT_EQ(response.error().display(),
                "error sending request for url (" + server_.url("/") + ")");
      EXPECT_EQ(response.error().causes(), std::vector<std::string>{kSetUpRefused});
    }
    EXPECT_TRUE(server_.requests().empty());
  }
};

// A trust file or folder that is something else (a FIFO that nobody writes,
// a folder, a plain file, a socket), or a file OpenSSL would open in a trust
// folder while it checks the server's certificate that is not a regular
// file, would block OpenSSL's read or feed it nothing: the TLS set-up fails
// at once instead.
TEST_F(TrustKindTest, ATrustFileOrFolderOfAnotherKindFailsAtOnce) {
  const std::string lone_fifo = fifo((dir_ / "fifo").string());
  const std::string plain_folder = folder("folder");
  const std::string socket_path = (dir_ / "socket").string();
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const std::string hash = issuer_hash();
  const std::string hashed_fifo = folder("hashed-fifo");
  fifo(hashed_fifo + "/" + hash + ".0");
  // OpenSSL goes on to the next number after each file it could open.
  const std::string second_fifo = folder("second-fifo");
  std::filesystem::copy_file(authority_.certificate_file(), second_fifo + "/" + hash + ".0");
  fifo(second_fifo + "/" + hash + ".1");
  const std::string list_fifo = folder("revocation-list-fifo");
  std::filesystem::copy_file(authority_.certificate_file(), list_fifo + "/" + hash + ".0");
  fifo(list_fifo + "/" + hash + ".r0");
  const std::string hashed_folder = folder("hashed-folder");
  folder("hashed-folder/" + hash + ".0");

  const std::string nowhere = (dir_ / "nonexistent").string();
  expect_refused_at_once({
      {"file is a FIFO", lone_fifo, std::nullopt},
      {"file is a folder", plain_folder, std::nullopt},
      {"file is a Unix socket", socket_path, std::nullopt},
      {"folder is a FIFO", authority_.certificate_file(), lone_fifo},
      {"folder is a plain file", authority_.certificate_file(), authority_.certificate_file()},
      {"second folder of the list is a FIFO", authority_.certificate_file(),
       plain_folder + ":" + lone_fifo},
      {"FIFO named by the issuer's hash in the folder", nowhere, hashed_fifo},
      {"FIFO named by the issuer's hash in the second folder", nowhere,
       plain_folder + ":" + hashed_fifo},
      {"FIFO by the issuer's hash after a certificate", nowhere, second_fifo},
      {"FIFO by the name of a revocation list", nowhere, list_fifo},
      {"folder named by the issuer's hash in the folder", nowhere, hashed_folder},
  });
  ::close(socket_fd);
}

TEST_F(TrustKindTest, ABlockDeviceAsTrustFileOrInATrustFolderFailsAtOnce) {
  std::optional<std::string> device;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ignored)) {
    if (entry.is_block_file(ignored)) {
      device = entry.path().string();
      break;
    }
  }
  if (!device) {
    GTEST_SKIP() << "no block device under /dev";
  }
  const std::string hashed = folder("hashed-device");
  std::filesystem::create_symlink(*device, hashed + "/" + issuer_hash() + ".0");
  expect_refused_at_once({
      {"file is a block device", *device, std::nullopt},
      {"link named by the issuer's hash to a block device", (dir_ / "nonexistent").string(),
       hashed},
  });
}

// The look at a trust folder refuses only what OpenSSL may open: the
// authority's certificate is found there by its hash, as a file or a link,
// beside a dangling link where OpenSSL stops looking and FIFOs by names that
// OpenSSL never opens.
TEST_F(TrustKindTest, ATrustFolderIsReadByHashBesideNamesNeverOpened) {
  const std::string hash = issuer_hash();
  const std::string copied = folder("copied");
  std::filesystem::copy_file(authority_.certificate_file(), copied + "/" + hash + ".0");
  const std::string linked = folder("linked");
  std::filesystem::create_symlink(authority_.certificate_file(), linked + "/" + hash + ".0");
  std::filesystem::create_symlink(dir_ / "missing", linked + "/" + hash + ".1");
  for (const std::string& name : std::vector<std::string>{
           "fifo", hash + ".01", hash.substr(1) + ".0", hash + "0.0", hash + ".", hash + ".x0",
           std::string(8, 'A') + ".0", hash + ".0.pem"}) {
    fifo(linked + "/" + name);
  }
  const std::string nowhere = (dir_ / "nonexistent").string();
  for (const Case& c : std::vector<Case>{
           {"a copy", nowhere, copied},
           {"a link beside others", nowhere, linked},
           {"a link in the second folder", nowhere, (dir_ / "missing").string() + "::" + linked}}) {
    SCOPED_TRACE(c.name);
    auto response = get_with(c);
    ASSERT_TRUE(response) << response.error().display_alternate();
    EXPECT_EQ(std::move(*response).read_body(), "");
  }
}

}  // namespace
}  // namespace platform::http
