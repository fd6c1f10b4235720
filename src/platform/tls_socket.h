#pragma once
// A TLS client stream over a TCP socket, with OpenSSL 3.
//
// The server's certificate chain is checked against the system's trust store (which honours
// SSL_CERT_FILE and SSL_CERT_DIR) and its name against the host the user asked for; only
// TLS 1.2 and newer are offered. A server that fails any check is refused: there is no
// fallback to plain text.
//
// Handshake() runs blocking; afterwards the socket is usually switched to non-blocking mode
// and driven by poll() on NativeHandle(). OpenSSL's SSL object is not safe for use from two
// threads, so Send, Receive and Handshake serialise on a mutex of their own; Close does not
// take it, so it can end a blocked handshake or read from another thread at once.
//
// A certificate the user chose to trust is pinned by its SHA-256 fingerprint: while the
// server shows exactly that certificate, an unknown authority, a self-signed or an expired
// certificate is accepted; the host name must still match, and any other certificate is
// refused, however well signed.
//
// A client certificate's key is refused unless it is a regular file that only its owner can
// read, as ssh does with its keys: a key others can read is no longer a secret.
#include <mutex>
#include <string>

#include "platform/fd_socket.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct x509_st X509;
typedef struct x509_store_ctx_st X509_STORE_CTX;

namespace zuvek {

struct TlsOptions {
  // A PEM file of trusted authorities used instead of the system's store; empty: the system's.
  std::string caFile{};
  // A client certificate (PEM, with its chain) offered to a server that asks for one; empty:
  // none. Its private key is in keyFile, or in certFile itself when keyFile is empty.
  std::string certFile{};
  std::string keyFile{};
  // The fingerprint (CertificateDetails::fingerprint form) of the one certificate trusted for
  // this server; empty: none, the authorities decide alone.
  std::string pinnedFingerprint{};
};

// What a server's certificate says, for the user to decide on. UTF-8; control and
// direction-changing characters of the names are replaced, so the texts are safe to show.
struct CertificateDetails {
  std::string subject;      // RFC 2253, e.g. "CN=localhost,O=Example"
  std::string issuer;
  std::string notBefore;    // "2026-12-19 00:56:32 UTC"
  std::string notAfter;
  std::string fingerprint;  // SHA-256, upper-case hex pairs joined by ":"
  bool operator==(const CertificateDetails&) const = default;
};

// Why a certificate was refused. The first three are the ones a user may decide to trust.
enum class CertificateRefusalKind {
  kNone,
  kUnknownAuthority,
  kSelfSigned,
  kExpired,
  kWrongHost,
  kNotPinned,  // another certificate than the one trusted for this server
  kOther,
};
bool MayTrust(CertificateRefusalKind kind);

// Why the client certificate or its key cannot be used; the handshake is then not started.
struct ClientCertificateProblem {
  enum class Kind { kNone, kCertificate, kKey, kKeyExposed };
  Kind kind = Kind::kNone;
  std::string file;    // the file at fault
  std::string reason;  // a few words; never any of the key's contents
};

class TlsSocket : public FdSocket {
 public:
  // Takes ownership of `fd`, a connected TCP socket; it is closed when the object is destroyed.
  explicit TlsSocket(int fd, TlsOptions options = {});
  ~TlsSocket() override;
  TlsSocket(const TlsSocket&) = delete;
  TlsSocket& operator=(const TlsSocket&) = delete;

  // Runs the TLS handshake with `host` (a name, sent as SNI, or an IPv4 or IPv6
  // address without brackets, checked against the certificate's IP entries) and checks
  // the certificate. Blocking when the socket is; in non-blocking mode it returns WantRead or
  // WantWrite until the handshake is done. Done means a verified connection; Error, with
  // FailureReason() set, means refused.
  IoResult Handshake(const std::string& host);
  // Why the handshake failed, for diagnostics; empty while nothing failed.
  std::string FailureReason() const;
  // The certificate check's X509_V_* result of the last handshake (X509_V_OK when it passed).
  long VerifyResult() const;
  // For the user: why the certificate was refused ("unknown authority", "wrong host",
  // "expired", ...), or empty when the check passed or the handshake failed before it.
  std::string CertificateRefusal() const;
  CertificateRefusalKind RefusalKind() const;
  // The server's own certificate as the check saw it; empty before the server showed one.
  CertificateDetails PeerDetails() const;
  const std::string& PinnedFingerprint() const { return options_.pinnedFingerprint; }
  // Set when the client certificate of the options could not be loaded.
  const ClientCertificateProblem& ClientProblem() const { return clientProblem_; }
  // For the user: a failed handshake in a few words ("wrong version number", "the server
  // ended the connection"); empty while nothing failed.
  std::string HandshakeProblem() const;

  IoResult Send(const char* data, size_t size) override;
  IoResult Receive(char* buffer, size_t size) override;
  // Close() shuts the TCP stream down (no close_notify), which wakes a thread blocked in the
  // other calls; the descriptor is closed with the object.

 private:
  IoResult MapResult(int ret, size_t bytes);
  void UseClientCertificate();
  CertificateRefusalKind FirstRefusal() const;
  static int VerifyCallback(int ok, X509_STORE_CTX* store);
  int Verify(int ok, X509_STORE_CTX* store);

  TlsOptions options_;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  mutable std::mutex mutex_;  // guards ssl_ use, failure_ and problem_
  std::string failure_;
  std::string problem_;
  ClientCertificateProblem clientProblem_;  // written by the constructor only
  // The server's certificate, kept by the check (which runs inside Handshake, under mutex_).
  X509* peer_ = nullptr;
  std::string peerFingerprint_;
  std::string host_;
  bool peerMatchesHost_ = false;
  bool pinMismatch_ = false;
  bool named_ = false;  // SNI and the expected name are set
  bool handshakeDone_ = false;
};

}  // namespace zuvek
