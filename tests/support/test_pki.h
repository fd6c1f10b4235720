#pragma once
// A small certificate authority for TLS tests, made with the openssl command line.
#include <string>

namespace zuvek::test {

struct TestCertificate {
  std::string certFile;  // PEM certificate
  std::string keyFile;   // PEM private key (unencrypted)
};

struct TestPki {
  std::string folder;
  std::string caFile;         // the authority a client under test should trust
  std::string otherCaFile;    // an authority nobody trusts
  TestCertificate valid;      // "localhost", 127.0.0.1 and ::1, signed by caFile
  TestCertificate wrongHost;  // "wrong.zuvek.test" only, signed by caFile
  TestCertificate unknownCa;  // "localhost" and 127.0.0.1, signed by otherCaFile
  TestCertificate expired;    // "localhost", 127.0.0.1 and ::1, signed by caFile, expired
  // "localhost", 127.0.0.1 and ::1, each signed by itself; the first one's subject holds
  // markup, an IRC colour code and a right-to-left override: O=Zuvek <b>Self^C4<RLO>Test.
  TestCertificate selfSigned;
  TestCertificate selfSignedOther;
  // A client certificate ("zuvek-client", signed by caFile) for SASL EXTERNAL; its key is
  // readable by its owner only, as a client asks of a key file.
  TestCertificate client;
  std::string clientFingerprint;  // SHA-256 of the client certificate: lowercase hex, no colons
  TestCertificate unknownClient;  // "zuvek-stranger", signed by otherCaFile, its key 0600
  std::string clientCombined;     // the client's certificate and key in one file (0600)
  std::string clientOpenKey;      // the client's key again, readable by everyone (0644)
  std::string garbageFile;        // a PEM header over no PEM data (0600)
  std::string dhFile;             // Diffie-Hellman parameters (the RFC 7919 ffdhe2048 group)

  // Made on first use and kept in the build tree, so a test run makes them once; each
  // process that asks reuses the kept set. Throws std::runtime_error if openssl fails.
  static const TestPki& Get();
};

// A server certificate's SHA-256 fingerprint as `openssl x509 -fingerprint` prints it
// ("AB:CD:..."); empty for the client certificates.
std::string PrintedFingerprint(const TestCertificate& certificate);

}  // namespace zuvek::test
