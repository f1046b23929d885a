#pragma once

#include <string>
#include <vector>

#include "support/loopback_server.hpp"

namespace test_support {

/// A certificate authority made at test time (P-256 keys), with the server
/// certificates it issues. Its files live in a temporary directory that is
/// removed on destruction.
class TestAuthority {
 public:
  explicit TestAuthority(std::string name = "Loopback Test Root");
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;
  ~TestAuthority();

  /// The PEM file of the authority's own certificate (for SSL_CERT_FILE).
  [[nodiscard]] const std::string& certificate_file() const { return certificate_file_; }

  /// A server certificate for `names` (DNS names, or IP addresses written as
  /// such), signed by this authority, valid from yesterday until tomorrow.
  [[nodiscard]] TlsIdentity issue(const std::vector<std::string>& names);

 private:
  std::string directory_;
  std::string certificate_file_;
  std::string key_file_;
  int issued_ = 0;
};

}  // namespace test_support
