#pragma once

#include <curl/curl.h>

namespace platform::http {

/// What TLS told of the connection that brings one answer.
struct TlsState {
  /// The origin's TLS session (OpenSSL's SSL) that the answer arrives on;
  /// null until its head arrives, and on plain HTTP.
  const void* answer_session = nullptr;
  /// The origin ended that session with its close message.
  bool close_notify_received = false;

  /// Notes the session that `easy`'s answer arrives on; called as each line
  /// of its head arrives.
  void note_answer_session(CURL* easy);
};

/// What the client accepts of TLS: versions 1.2 and 1.3, forward-secret AEAD
/// suites, modern groups and signature algorithms, the server's certificate
/// checked for its host name against the system's trust store (which
/// SSL_CERT_FILE and SSL_CERT_DIR may name; a trust file or folder that is
/// not a regular file or a folder, or a file that OpenSSL may open in a
/// trust folder by its hashed name that is not a regular file, fails the
/// set-up at once).
class TlsPolicy {
 public:
  /// Sets the policy on a transfer (its proxy connection included), whose
  /// connections report to `state` (may be null); false when libcurl refuses
  /// a setting.
  [[nodiscard]] static bool apply(CURL* easy, TlsState* state);
};

}  // namespace platform::http
