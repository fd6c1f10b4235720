#include "platform/tls_socket.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/text_format.h"

namespace zuvek {
namespace {

// Small records: some servers (ngircd with GnuTLS) read a record only partly per wake-up and
// leave the rest of it unread until more data arrives, so a large record of many queued
// commands would stall half-way. Two IRC lines fit in one.
constexpr long kMaxRecordBytes = 1024;

// OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE when the server has
// gone; this one sends with MSG_NOSIGNAL, so a lost server shows as an error instead.
int SocketOf(BIO* bio) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))); }

int BioWrite(BIO* bio, const char* data, size_t size, size_t* written) {
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t n = ::send(SocketOf(bio), data, size, MSG_NOSIGNAL);
    if (n >= 0) {
      *written = static_cast<size_t>(n);
      return 1;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_write(bio);
    return 0;
  }
}

int BioRead(BIO* bio, char* buffer, size_t size, size_t* read) {
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t n = ::recv(SocketOf(bio), buffer, size, 0);
    if (n > 0) {
      *read = static_cast<size_t>(n);
      return 1;
    }
    if (n == 0) {
      BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_read(bio);
    return 0;
  }
}

long BioControl(BIO* bio, int command, long, void* pointer) {
  switch (command) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_EOF:
      return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0;
    case BIO_C_GET_FD:
      if (pointer != nullptr) *static_cast<int*>(pointer) = SocketOf(bio);
      return SocketOf(bio);
    default:
      return 0;
  }
}

BIO_METHOD* SocketMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* created = BIO_meth_new(
        BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "zuvek socket");
    if (created != nullptr) {
      BIO_meth_set_write_ex(created, BioWrite);
      BIO_meth_set_read_ex(created, BioRead);
      BIO_meth_set_ctrl(created, BioControl);
    }
    return created;
  }();
  return method;
}

bool IsAddressLiteral(const std::string& host) {
  in6_addr ignored;
  return ::inet_pton(AF_INET, host.c_str(), &ignored) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), &ignored) == 1;
}

std::string OpenSslErrors() {
  std::string text;
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

// Keys with a passphrase are not taken: without this OpenSSL would ask for it on the terminal.
int NoPassphrase(char*, int, int, void*) { return 0; }

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Control characters, and those that turn the direction of the text around it, could make a
// name look like another one.
bool Misleading(char16_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

std::string Shown(std::string_view utf8) {
  std::u16string text = Utf8ToUtf16(utf8);
  for (char16_t& c : text) {
    if (Misleading(c)) c = u'\uFFFD';
  }
  return Utf16ToUtf8(text);
}

// RFC 2253 with its escapes, but UTF-8 kept as it is for names in other scripts.
std::string NameText(const X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr) return {};
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string text = size > 0 ? Shown(std::string_view(data, static_cast<size_t>(size))) : "";
  BIO_free(bio);
  return text;
}

std::string TimeText(const ASN1_TIME* time) {
  std::tm parts{};
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return "?";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

std::string FingerprintOf(const X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    if (i > 0) text += ':';
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

// The chain and validity errors a pinned certificate overrides; never a name that does not
// match.
bool PinOverrides(int error) {
  switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    // A pin is only ever made for a certificate the user was shown for this host and port; a
    // bouncer's own certificate rarely names the address it is reached by.
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool MayTrust(CertificateRefusalKind kind) {
  return kind == CertificateRefusalKind::kUnknownAuthority ||
         kind == CertificateRefusalKind::kSelfSigned || kind == CertificateRefusalKind::kExpired;
}

void TlsSocket::UseClientCertificate() {
  using Kind = ClientCertificateProblem::Kind;
  const std::string& keyFile = options_.keyFile.empty() ? options_.certFile : options_.keyFile;
  const auto refuse = [&](Kind kind, const std::string& file, std::string reason) {
    ERR_clear_error();
    clientProblem_ = {kind, file, std::move(reason)};
    failure_ = "client certificate: " + file + ": " + clientProblem_.reason;
  };

  // Opened first for the system's reason when it cannot be read; OpenSSL's says less.
  if (FILE* probe = std::fopen(options_.certFile.c_str(), "r")) {
    std::fclose(probe);
  } else {
    return refuse(Kind::kCertificate, options_.certFile, std::strerror(errno));
  }
  ERR_clear_error();
  if (SSL_CTX_use_certificate_chain_file(context_, options_.certFile.c_str()) != 1) {
    return refuse(Kind::kCertificate, options_.certFile, "it holds no PEM certificate");
  }

  // The key's permissions are checked on the descriptor it is then read from, so the file
  // checked is the file read. O_NONBLOCK: a FIFO in its place must not hang the open.
  const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return refuse(Kind::kKey, keyFile, std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return refuse(Kind::kKey, keyFile, "it is not a regular file");
  }
  FILE* stream = ::fdopen(fd, "r");
  if (stream == nullptr) {
    ::close(fd);
    return refuse(Kind::kKey, keyFile, std::strerror(errno));
  }
  EVP_PKEY* key = PEM_read_PrivateKey(stream, nullptr, NoPassphrase, nullptr);
  std::fclose(stream);
  if (key == nullptr) {
    return refuse(Kind::kKey, keyFile, "it holds no PEM private key without a passphrase");
  }
  // Checked once the file is known to hold a key: a certificate alone may be public.
  if ((status.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    EVP_PKEY_free(key);
    return refuse(Kind::kKeyExposed, keyFile, ModeText(status.st_mode));
  }
  const bool used = SSL_CTX_use_PrivateKey(context_, key) == 1;
  EVP_PKEY_free(key);
  if (!used || SSL_CTX_check_private_key(context_) != 1) {
    return refuse(Kind::kKey, keyFile, "it is not the key of the certificate");
  }
}

TlsSocket::TlsSocket(int fd, TlsOptions options) : FdSocket(fd), options_(std::move(options)) {
  context_ = SSL_CTX_new(TLS_client_method());
  if (context_ == nullptr) {
    failure_ = "cannot create a TLS context: " + OpenSslErrors();
    return;
  }
  if (SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION) != 1) {
    problem_ = "TLS 1.2 or later cannot be required";
    failure_ = problem_ + ": " + OpenSslErrors();
    return;
  }
  SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_max_send_fragment(context_, kMaxRecordBytes);
  // Without its trust store the check would refuse every server as unknown and offer to trust
  // it; the store's own problem is the one to tell.
  if (options_.caFile.empty() ? SSL_CTX_set_default_verify_paths(context_) != 1
                              : SSL_CTX_load_verify_locations(context_, options_.caFile.c_str(),
                                                              nullptr) != 1) {
    problem_ = "the trusted certificates cannot be loaded" +
               (options_.caFile.empty() ? std::string() : " from " + options_.caFile);
    failure_ = problem_ + ": " + OpenSslErrors();
    return;
  }
  ERR_clear_error();
  if (!options_.certFile.empty()) {
    UseClientCertificate();
    if (clientProblem_.kind != ClientCertificateProblem::Kind::kNone) return;
  }

  BIO* bio = SocketMethod() != nullptr ? BIO_new(SocketMethod()) : nullptr;
  ssl_ = SSL_new(context_);
  if (bio == nullptr || ssl_ == nullptr) {
    BIO_free(bio);
    failure_ = "cannot create a TLS connection: " + OpenSslErrors();
    return;
  }
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
  BIO_set_init(bio, 1);
  SSL_set_bio(ssl_, bio, bio);
  SSL_set_app_data(ssl_, this);
  SSL_set_verify(ssl_, SSL_VERIFY_PEER, &TlsSocket::VerifyCallback);
}

TlsSocket::~TlsSocket() {
  X509_free(peer_);
  SSL_free(ssl_);
  SSL_CTX_free(context_);
}

IoResult TlsSocket::Handshake(const std::string& host) {
  std::lock_guard guard(mutex_);
  if (IsClosed()) return {IoStatus::Closed, 0, 0};
  if (ssl_ == nullptr || NativeHandle() < 0) return {IoStatus::Error, 0, 0};
  if (handshakeDone_) return {IoStatus::Done, 0, 0};
  if (!named_) {
    // First call: name the server and what its certificate must say.
    if (host.empty()) {
      failure_ = "no host name to check the certificate against";
      return {IoStatus::Error, 0, 0};
    }
    bool named;
    if (IsAddressLiteral(host)) {
      // A literal address is checked against the certificate's IP entries; SNI takes names only.
      named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) == 1;
    } else {
      SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      named = SSL_set1_host(ssl_, host.c_str()) == 1 &&
              SSL_set_tlsext_host_name(ssl_, host.c_str()) == 1;
    }
    if (!named) {
      failure_ = "cannot use the host name \"" + host + "\": " + OpenSslErrors();
      return {IoStatus::Error, 0, 0};
    }
    named_ = true;
    host_ = host;
  }
  ERR_clear_error();
  const int ret = SSL_connect(ssl_);
  if (ret == 1) {
    if (SSL_get0_peer_certificate(ssl_) == nullptr || SSL_get_verify_result(ssl_) != X509_V_OK) {
      failure_ = "the server's certificate was not verified";
      return {IoStatus::Error, 0, 0};
    }
    handshakeDone_ = true;
    return {IoStatus::Done, 0, 0};
  }
  const int savedErrno = errno;
  const int error = SSL_get_error(ssl_, ret);
  if (error == SSL_ERROR_WANT_READ) return {IoStatus::WantRead, 0, 0};
  if (error == SSL_ERROR_WANT_WRITE) return {IoStatus::WantWrite, 0, 0};
  if (IsClosed()) return {IoStatus::Closed, 0, 0};
  const long verified = SSL_get_verify_result(ssl_);
  if (verified != X509_V_OK) {
    failure_ = std::string("certificate refused: ") + X509_verify_cert_error_string(verified);
  } else {
    const char* reason = ERR_reason_error_string(ERR_peek_error());
    problem_ = reason != nullptr ? reason : "the server ended the connection";
    const std::string errors = OpenSslErrors();
    failure_ = "TLS handshake failed" +
               (errors.empty() ? std::string(" (connection ended)") : ": " + errors);
  }
  return {IoStatus::Error, 0, error == SSL_ERROR_SYSCALL ? savedErrno : 0};
}

int TlsSocket::VerifyCallback(int ok, X509_STORE_CTX* store) {
  SSL* ssl = static_cast<SSL*>(
      X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* self = ssl != nullptr ? static_cast<TlsSocket*>(SSL_get_app_data(ssl)) : nullptr;
  return self != nullptr ? self->Verify(ok, store) : 0;
}

// Called by OpenSSL for each step of the check, inside Handshake (mutex_ held).
int TlsSocket::Verify(int ok, X509_STORE_CTX* store) {
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (peer_ == nullptr && leaf != nullptr && X509_up_ref(leaf) == 1) {
    peer_ = leaf;
    peerFingerprint_ = FingerprintOf(leaf);
    peerMatchesHost_ = IsAddressLiteral(host_)
                           ? X509_check_ip_asc(leaf, host_.c_str(), 0) == 1
                           : X509_check_host(leaf, host_.data(), host_.size(),
                                             X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
  }
  const std::string& pin = options_.pinnedFingerprint;
  if (pin.empty()) return ok;
  if (peer_ == nullptr || peerFingerprint_ != pin) {
    pinMismatch_ = true;
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  if (!ok && PinOverrides(X509_STORE_CTX_get_error(store))) {
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  return ok;
}

CertificateDetails TlsSocket::PeerDetails() const {
  std::lock_guard guard(mutex_);
  if (peer_ == nullptr) return {};
  return {NameText(X509_get_subject_name(peer_)), NameText(X509_get_issuer_name(peer_)),
          TimeText(X509_get0_notBefore(peer_)), TimeText(X509_get0_notAfter(peer_)),
          peerFingerprint_};
}

std::string TlsSocket::FailureReason() const {
  std::lock_guard guard(mutex_);
  return failure_;
}

std::string TlsSocket::HandshakeProblem() const {
  std::lock_guard guard(mutex_);
  return problem_;
}

CertificateRefusalKind TlsSocket::RefusalKind() const {
  using Kind = CertificateRefusalKind;
  const Kind kind = FirstRefusal();
  // The check stops at its first objection. An expired certificate comes from a known authority,
  // whose word on the name counts: one that names another host is never offered. A self-signed
  // or unknown authority's name says nothing the user's trust does not already say.
  std::lock_guard guard(mutex_);
  return kind == Kind::kExpired && !peerMatchesHost_ ? Kind::kWrongHost : kind;
}

CertificateRefusalKind TlsSocket::FirstRefusal() const {
  using Kind = CertificateRefusalKind;
  {
    std::lock_guard guard(mutex_);
    if (ssl_ == nullptr) return Kind::kNone;  // no handshake began, so nothing was checked
  }
  switch (VerifyResult()) {
    case X509_V_OK:
      return Kind::kNone;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return Kind::kWrongHost;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return Kind::kSelfSigned;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return Kind::kUnknownAuthority;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return Kind::kExpired;
    case X509_V_ERR_APPLICATION_VERIFICATION: {
      std::lock_guard guard(mutex_);
      return pinMismatch_ ? Kind::kNotPinned : Kind::kOther;
    }
    default:
      return Kind::kOther;
  }
}

std::string TlsSocket::CertificateRefusal() const {
  switch (RefusalKind()) {
    case CertificateRefusalKind::kNone:
      return {};
    case CertificateRefusalKind::kWrongHost:
      return "wrong host";
    case CertificateRefusalKind::kSelfSigned:
      return "self-signed";
    case CertificateRefusalKind::kUnknownAuthority:
      return "unknown authority";
    case CertificateRefusalKind::kExpired:
      return "expired";
    case CertificateRefusalKind::kNotPinned:
      return "not the certificate trusted for this server";
    case CertificateRefusalKind::kOther:
      break;
  }
  switch (const long result = VerifyResult()) {
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "not yet valid";
    case X509_V_ERR_CERT_REVOKED:
      return "revoked";
    default:
      return X509_verify_cert_error_string(result);
  }
}

long TlsSocket::VerifyResult() const {
  std::lock_guard guard(mutex_);
  return ssl_ != nullptr ? SSL_get_verify_result(ssl_) : X509_V_ERR_UNSPECIFIED;
}

IoResult TlsSocket::MapResult(int ret, size_t bytes) {
  if (ret == 1) return {IoStatus::Done, bytes, 0};
  const int savedErrno = errno;
  switch (SSL_get_error(ssl_, ret)) {
    case SSL_ERROR_WANT_READ:
      return {IoStatus::WantRead, 0, 0};
    case SSL_ERROR_WANT_WRITE:
      return {IoStatus::WantWrite, 0, 0};
    case SSL_ERROR_ZERO_RETURN:
      return {IoStatus::Closed, 0, 0};
    case SSL_ERROR_SYSCALL:
      if (IsClosed()) return {IoStatus::Closed, 0, savedErrno};
      return {IoStatus::Error, 0, savedErrno};
    default:
      if (IsClosed()) return {IoStatus::Closed, 0, 0};
      return {IoStatus::Error, 0, 0};
  }
}

IoResult TlsSocket::Send(const char* data, size_t size) {
  std::lock_guard guard(mutex_);
  if (IsClosed()) return {IoStatus::Closed, 0, 0};
  if (!handshakeDone_) return {IoStatus::Error, 0, ENOTCONN};
  if (size == 0) return {IoStatus::Done, 0, 0};
  ERR_clear_error();
  size_t written = 0;
  const int ret = SSL_write_ex(ssl_, data, size, &written);
  return MapResult(ret, written);
}

IoResult TlsSocket::Receive(char* buffer, size_t size) {
  std::lock_guard guard(mutex_);
  if (IsClosed()) return {IoStatus::Closed, 0, 0};
  if (!handshakeDone_) return {IoStatus::Error, 0, ENOTCONN};
  if (size == 0) return {IoStatus::Done, 0, 0};
  ERR_clear_error();
  size_t read = 0;
  const int ret = SSL_read_ex(ssl_, buffer, size, &read);
  return MapResult(ret, read);
}

}  // namespace zuvek
