#include "platform/http/tls_policy.hpp"

#include <dirent.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace platform::http {

namespace {

// At least TLS 1.2, at most TLS 1.3 (libcurl keeps the maximum in the upper half).
constexpr long kTlsVersions =
    static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_TLSv1_3) << 16;

// TLS 1.2 suites: forward secrecy with an AEAD cipher only.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kTls13Ciphers =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* kGroups = "X25519:P-256:P-384";
constexpr const char* kSignatureAlgorithms =
    "ecdsa_secp256r1_sha256:ecdsa_secp384r1_sha384:ecdsa_secp521r1_sha512:ed25519:"
    "rsa_pss_rsae_sha256:rsa_pss_rsae_sha384:rsa_pss_rsae_sha512:"
    "rsa_pss_pss_sha256:rsa_pss_pss_sha384:rsa_pss_pss_sha512:"
    "rsa_pkcs1_sha256:rsa_pkcs1_sha384:rsa_pkcs1_sha512";

// The trust file or folder that OpenSSL's default locations name: the
// environment's, else the built-in one.
std::string trust_location(const char* variable, const char* built_in) {
  const char* value = std::getenv(variable);
  return value != nullptr ? value : built_in;
}

// Whether `path` may be handed to OpenSSL: missing (OpenSSL skips it), or of
// the kind asked for. Anything else (a FIFO, a device) could block the read
// or feed it endlessly.
bool usable(const std::string& path, mode_t kind) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return true;
  }
  return (status.st_mode & S_IFMT) == kind;
}

// Whether OpenSSL may open a file of this name in a trust folder while it
// checks a certificate: the hash of the issuer's name as OpenSSL writes it
// ("%08lx"), '.', 'r' for a revocation list, and a number written as "%d"
// (0, 1, 2, ... until a name is missing).
bool looked_up(std::string_view name) {
  constexpr std::size_t kHashLength = 8;
  if (name.size() < kHashLength + 2 || name[kHashLength] != '.') {
    return false;
  }
  const auto lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  if (!std::ranges::all_of(name.substr(0, kHashLength), lower_hex)) {
    return false;
  }
  std::string_view number = name.substr(kHashLength + 1);
  if (number.front() == 'r') {
    number.remove_prefix(1);
  }
  return !number.empty() && (number.size() == 1 || number.front() != '0') &&
         std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; });
}

// Whether every file OpenSSL may open in the folder is a regular file (or
// missing, a dangling link included: OpenSSL then stops looking). Those
// files are opened only while a certificate is checked, by names no setting
// shows; one that is a FIFO would hold the handshake for ever, past every
// deadline. A folder that cannot be listed cannot be vouched for.
bool usable_entries(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) {
    return errno == ENOENT || errno == ENOTDIR;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_type == DT_REG || !looked_up(entry->d_name)) {
      continue;
    }
    struct stat status {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &status, 0) == 0 && !S_ISREG(status.st_mode)) {
      return false;
    }
  }
  return true;
}

// The trust folder setting is a list of folders, separated by colons (empty
// ones are skipped).
bool usable_folders(std::string_view list) {
  while (true) {
    const auto colon = list.find(':');
    const std::string folder(list.substr(0, colon));
    if (!folder.empty() && (!usable(folder, S_IFDIR) || !usable_entries(folder))) {
      return false;
    }
    if (colon == std::string_view::npos) {
      return true;
    }
    list.remove_prefix(colon + 1);
  }
}

// Every TLS session of the transfer reports here: the origin's on each
// connection, an HTTPS proxy's around a tunnel, and those of connections
// libcurl keeps for reuse (it may read an old one's close message while
// trying it for the next hop). Only the session that brings the answer
// counts. Sessions are told apart by their pointers: one freed earlier at
// the same address ended before the answer's head arrived, while none was
// noted, so its close message never counts.
void on_tls_event(const SSL* ssl, int where, int value) {
  auto* state = static_cast<TlsState*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (state != nullptr && (where & SSL_CB_READ_ALERT) == SSL_CB_READ_ALERT &&
      (value & 0xff) == SSL_AD_CLOSE_NOTIFY && ssl == state->answer_session) {
    state->close_notify_received = true;
  }
}

CURLcode configure_context(CURL*, void* ssl_ctx, void* user) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  auto* state = static_cast<TlsState*>(user);
  if (!usable(trust_location(X509_get_default_cert_file_env(), X509_get_default_cert_file()),
              S_IFREG) ||
      !usable_folders(
          trust_location(X509_get_default_cert_dir_env(), X509_get_default_cert_dir()))) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  if (SSL_CTX_set1_sigalgs_list(ctx, kSignatureAlgorithms) != 1) {
    return CURLE_SSL_CIPHER;
  }
  // A body that runs until the connection ends is whole only when TLS says
  // so: an end without the close message may be an attacker's cut, and
  // libcurl takes either end as the body's end.
  SSL_CTX_set_app_data(ctx, state);
  SSL_CTX_set_info_callback(ctx, &on_tls_event);
  return CURLE_OK;
}

}  // namespace

void TlsState::note_answer_session(CURL* easy) {
  // libcurl names the origin's session here (the uppermost TLS layer of the
  // connection), never that of an HTTPS proxy beneath it.
  curl_tlssessioninfo* info = nullptr;
  const void* session = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &info) == CURLE_OK && info != nullptr &&
      info->backend == CURLSSLBACKEND_OPENSSL) {
    session = info->internals;
  }
  if (session != answer_session) {
    answer_session = session;
    close_notify_received = false;
  }
}

bool TlsPolicy::apply(CURL* easy, TlsState* state) {
  bool ok = true;
  const auto check = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
  check(curl_easy_setopt(easy, CURLOPT_SSLVERSION, kTlsVersions));
  check(curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, kTls12Ciphers));
  check(curl_easy_setopt(easy, CURLOPT_TLS13_CIPHERS, kTls13Ciphers));
  check(curl_easy_setopt(easy, CURLOPT_SSL_EC_CURVES, kGroups));
  check(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  check(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  // libcurl's built-in bundle path would shadow SSL_CERT_FILE; the
  // trust store is loaded by configure_context instead.
  check(curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr));
  check(curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr));
  check(curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr));
  check(curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr));
  check(curl_easy_setopt(easy, CURLOPT_PROXY_SSLVERSION, kTlsVersions));
  check(curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &configure_context));
  check(curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, state));
  return ok;
}

}  // namespace platform::http
