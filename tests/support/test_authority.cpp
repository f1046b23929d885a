/*
 * Creates a throwaway certificate authority for tests. The constructor makes a P-256 key and a
 * self-signed authority certificate and writes both as PEM files into a new temporary directory.
 * Each `issue` call reads those files back, signs a fresh server key's certificate with them, and
 * writes the pair as numbered files in the same directory. Any OpenSSL or file failure throws
 * through `require`, and the destructor deletes the whole directory.
 */
#include "support/test_authority.hpp"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace test_support {

namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct FileDeleter {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

// Every failure becomes a `std::runtime_error` prefixed "test authority: ", so a half-built
// authority or identity is never returned.
void require(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string("test authority: ") + what);
  }
}

Key make_key() {
  Key key(EVP_EC_gen("P-256"));
  require(key != nullptr, "cannot make a key");
  return key;
}

void add_extension(X509* certificate, X509V3_CTX* context, int nid, const std::string& value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str());
  require(extension != nullptr, "cannot make an extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

bool is_ip_address(const std::string& name) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, name.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, name.c_str(), bytes) == 1;
}

// A certificate for `key` named `common_name`, signed by the issuer (itself
// when `issuer` is null). An authority when `names` is empty.
Certificate make_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer,
                             EVP_PKEY* issuer_key, const std::vector<std::string>& names,
                             long serial) {
  Certificate certificate(X509_new());
  X509* cert = certificate.get();
  require(cert != nullptr, "cannot make a certificate");
  // The value 2 selects X.509 version 3, which the extensions added below require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Validity runs from 86400 seconds (one day) before now to one day after, which tolerates small
  // clock differences between the test process and the code checking the certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert), -86400);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  // Without an issuer the certificate is self-signed, so its issuer name is its own subject.
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : subject);

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The issuer certificate is set in the context so that "keyid:always" can take the authority key
  // identifier from it; a self-signed certificate acts as its own issuer.
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : cert, cert, nullptr, nullptr, 0);
  const bool authority = names.empty();
  add_extension(cert, &context, NID_basic_constraints,
                authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
  add_extension(cert, &context, NID_key_usage,
                authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  add_extension(cert, &context, NID_subject_key_identifier, "hash");
  if (!authority) {
    add_extension(cert, &context, NID_authority_key_identifier, "keyid:always");
    add_extension(cert, &context, NID_ext_key_usage, "serverAuth");
    std::string alternatives;
    for (const auto& name : names) {
      alternatives += alternatives.empty() ? "" : ",";
      alternatives += (is_ip_address(name) ? "IP:" : "DNS:") + name;
    }
    add_extension(cert, &context, NID_subject_alt_name, alternatives);
  }
  // Signs with the issuer's key, or with the certificate's own key when self-signed.
  require(X509_sign(cert, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0,
          "cannot sign");
  return certificate;
}

void write_certificate(const std::string& path, X509* certificate) {
  std::unique_ptr<std::FILE, FileDeleter> file(std::fopen(path.c_str(), "w"));
  require(file != nullptr && PEM_write_X509(file.get(), certificate) == 1,
          "cannot write a certificate");
}

void write_key(const std::string& path, EVP_PKEY* key) {
  std::unique_ptr<std::FILE, FileDeleter> file(std::fopen(path.c_str(), "w"));
  require(file != nullptr &&
              PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "cannot write a key");
}

Key read_key(const std::string& path) {
  std::unique_ptr<std::FILE, FileDeleter> file(std::fopen(path.c_str(), "r"));
  require(file != nullptr, "cannot open a key");
  Key key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  require(key != nullptr, "cannot read a key");
  return key;
}

Certificate read_certificate(const std::string& path) {
  std::unique_ptr<std::FILE, FileDeleter> file(std::fopen(path.c_str(), "r"));
  require(file != nullptr, "cannot open a certificate");
  Certificate certificate(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
  require(certificate != nullptr, "cannot read a certificate");
  return certificate;
}

}  // namespace

TestAuthority::TestAuthority(std::string name) {
  // mkdtemp replaces the trailing XXXXXX in place, so after the call `pattern` holds the path of
  // the created directory.
  std::string pattern = (std::filesystem::temp_directory_path() / "loopback-pki-XXXXXX").string();
  require(::mkdtemp(pattern.data()) != nullptr, "cannot make a temporary directory");
  directory_ = pattern;
  certificate_file_ = directory_ + "/authority.pem";
  key_file_ = directory_ + "/authority.key";
  const Key key = make_key();
  // The authority takes serial 1; issued server certificates continue from 2.
  const Certificate certificate = make_certificate(key.get(), name, nullptr, nullptr, {}, 1);
  write_certificate(certificate_file_, certificate.get());
  write_key(key_file_, key.get());
}

TestAuthority::~TestAuthority() {
  // The error_code overload keeps the destructor from throwing, and a failed removal is ignored.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

TlsIdentity TestAuthority::issue(const std::vector<std::string>& names) {
  require(!names.empty(), "a server certificate needs a name");
  // The counter is bumped first, so the first call uses serial 2 and files server1.pem and
  // server1.key, and no two calls share a file or serial.
  ++issued_;
  // The authority key and certificate are reread from disk on each call, so those files must still
  // exist in the directory.
  const Key authority_key = read_key(key_file_);
  const Certificate authority = read_certificate(certificate_file_);
  const Key key = make_key();
  // The first name becomes the common name, while every name, the first included, goes into the
  // subject alternative names.
  const Certificate certificate = make_certificate(key.get(), names.front(), authority.get(),
                                                   authority_key.get(), names, 1 + issued_);
  TlsIdentity identity;
  identity.certificate_file = directory_ + "/server" + std::to_string(issued_) + ".pem";
  identity.private_key_file = directory_ + "/server" + std::to_string(issued_) + ".key";
  write_certificate(identity.certificate_file, certificate.get());
  write_key(identity.private_key_file, key.get());
  return identity;
}

}  // namespace test_support
