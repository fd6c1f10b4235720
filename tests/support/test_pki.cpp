#include "support/test_pki.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/child_process.h"

namespace zuvek::test {
namespace {

namespace fs = std::filesystem;

// Bump when the set changes, so a kept older set is not used.
constexpr char kPkiVersion[] = "v5";
constexpr char kComplete[] = "complete";

void MakeAuthority(const std::string& dir, const std::string& name, const std::string& cn) {
  RunProgram({"openssl",
              "req",
              "-x509",
              "-newkey",
              "ec",
              "-pkeyopt",
              "ec_paramgen_curve:prime256v1",
              "-nodes",
              "-keyout",
              dir + "/" + name + ".key",
              "-out",
              dir + "/" + name + ".pem",
              "-days",
              "3650",
              "-subj",
              "/CN=" + cn,
              "-addext",
              "basicConstraints=critical,CA:TRUE",
              "-addext",
              "keyUsage=critical,keyCertSign,cRLSign"},
             dir + "/openssl.log");
}

// `extensions` are the certificate's extension lines (subjectAltName, extendedKeyUsage...).
// `days` of -1 gives a certificate that expired as it was made.
void MakeCertificate(const std::string& dir, const std::string& name, const std::string& cn,
                     const std::string& extensions, const std::string& authority, int serial,
                     int days = 3650) {
  const std::string base = dir + "/" + name;
  RunProgram({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
              "-nodes", "-keyout", base + ".key", "-out", base + ".csr", "-subj", "/CN=" + cn},
             dir + "/openssl.log");
  WriteWholeFile(base + ".ext", extensions +
                                    "basicConstraints=CA:FALSE\n"
                                    "keyUsage=critical,digitalSignature\n");
  RunProgram(
      {"openssl", "x509", "-req", "-in", base + ".csr", "-CA", dir + "/" + authority + ".pem",
       "-CAkey", dir + "/" + authority + ".key", "-set_serial", std::to_string(serial), "-days",
       std::to_string(days), "-out", base + ".pem", "-extfile", base + ".ext"},
      dir + "/openssl.log");
}

void MakeServerCertificate(const std::string& dir, const std::string& name, const std::string& cn,
                           const std::string& altNames, const std::string& authority, int serial,
                           int days = 3650) {
  MakeCertificate(dir, name, cn, "subjectAltName=" + altNames + "\nextendedKeyUsage=serverAuth\n",
                  authority, serial, days);
}

// A server certificate that signs itself, for `subject` (a -subj text, UTF-8).
void MakeSelfSigned(const std::string& dir, const std::string& name, const std::string& subject) {
  RunProgram({"openssl", "req", "-x509", "-utf8", "-newkey", "ec", "-pkeyopt",
              "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", dir + "/" + name + ".key",
              "-out", dir + "/" + name + ".pem", "-days", "3650", "-subj", subject, "-addext",
              "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1", "-addext",
              "extendedKeyUsage=serverAuth"},
             dir + "/openssl.log");
}

// What openssl prints after "sha256 Fingerprint=": "AB:CD:...".
std::string PrintedFingerprintOf(const std::string& dir, const std::string& certFile) {
  const std::string out = dir + "/fingerprint.txt";
  std::error_code ignored;
  fs::remove(out, ignored);
  RunProgram({"openssl", "x509", "-in", certFile, "-noout", "-fingerprint", "-sha256"}, out);
  const std::string printed = ReadWholeFile(out);
  const std::size_t equals = printed.find('=');
  if (equals == std::string::npos) throw std::runtime_error("no fingerprint in: " + printed);
  std::string text = printed.substr(equals + 1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// Servers and services write "abcd...".
std::string FingerprintOf(const std::string& dir, const std::string& certFile) {
  const std::string printed = PrintedFingerprintOf(dir, certFile);
  std::string hex;
  for (const char ch : printed) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isxdigit(c)) hex += static_cast<char>(std::tolower(c));
  }
  if (hex.size() != 64) throw std::runtime_error("no fingerprint in: " + printed);
  return hex;
}

void MakeAll(const std::string& dir) {
  MakeAuthority(dir, "ca", "Zuvek Test CA");
  MakeAuthority(dir, "other-ca", "Zuvek Untrusted CA");
  MakeServerCertificate(dir, "valid", "localhost", "DNS:localhost,IP:127.0.0.1,IP:::1", "ca", 1);
  MakeServerCertificate(dir, "wrong-host", "wrong.zuvek.test", "DNS:wrong.zuvek.test", "ca", 2);
  MakeServerCertificate(dir, "unknown-ca", "localhost", "DNS:localhost,IP:127.0.0.1", "other-ca",
                        3);
  MakeServerCertificate(dir, "expired", "localhost", "DNS:localhost,IP:127.0.0.1,IP:::1", "ca", 6,
                        -1);
  // Markup, a formatting code and a right-to-left override in its organisation's name.
  MakeSelfSigned(dir, "self-signed", "/CN=localhost/O=Zuvek <b>Self\x03" "4\u202eTest");
  MakeSelfSigned(dir, "self-signed-other", "/CN=localhost/O=Zuvek Other");
  for (const char* name :
       {"valid", "wrong-host", "unknown-ca", "expired", "self-signed", "self-signed-other"}) {
    const std::string base = dir + "/" + name;
    WriteWholeFile(base + ".sha256", PrintedFingerprintOf(dir, base + ".pem"));
  }
  MakeCertificate(dir, "client", "zuvek-client", "extendedKeyUsage=clientAuth\n", "ca", 4);
  WriteWholeFile(dir + "/client.fingerprint", FingerprintOf(dir, dir + "/client.pem"));
  MakeCertificate(dir, "unknown-client", "zuvek-stranger", "extendedKeyUsage=clientAuth\n",
                  "other-ca", 5);
  WriteWholeFile(dir + "/client-combined.pem",
                 ReadWholeFile(dir + "/client.pem") + ReadWholeFile(dir + "/client.key"));
  WriteWholeFile(dir + "/client-open.key", ReadWholeFile(dir + "/client.key"));
  WriteWholeFile(dir + "/garbage.pem", "-----BEGIN CERTIFICATE-----\nnot base64 at all\n");
  RunProgram({"openssl", "genpkey", "-genparam", "-algorithm", "DH", "-pkeyopt", "group:ffdhe2048",
              "-out", dir + "/dh.pem"},
             dir + "/openssl.log");
  fs::permissions(dir, fs::perms(0755));
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    fs::permissions(entry.path(), fs::perms(0644));
  }
  // A client's key is its user's alone; client-open.key is the one left readable by others.
  for (const char* secret :
       {"client.key", "client-combined.pem", "unknown-client.key", "garbage.pem"}) {
    fs::permissions(dir + "/" + secret, fs::perms(0600));
  }
  WriteWholeFile(dir + "/" + kComplete, kPkiVersion);
}

// Several test processes may ask at once: each makes its set in a folder of its own and
// renames it into place; the first rename wins and the others use the winner's set.
std::string KeptFolder() {
  const fs::path kept = fs::path(ZUVEK_BINARY_DIR) / (std::string("test-pki-") + kPkiVersion);
  if (ReadWholeFile((kept / kComplete).string()) == kPkiVersion) return kept.string();
  const fs::path fresh = kept.string() + ".tmp" + std::to_string(getpid());
  std::error_code ignored;
  fs::remove_all(fresh, ignored);
  fs::create_directories(fresh);
  MakeAll(fresh.string());
  std::error_code renamed;
  fs::rename(fresh, kept, renamed);
  if (renamed) fs::remove_all(fresh, ignored);
  if (ReadWholeFile((kept / kComplete).string()) != kPkiVersion) {
    throw std::runtime_error("test certificates missing in " + kept.string());
  }
  return kept.string();
}

}  // namespace

std::string PrintedFingerprint(const TestCertificate& certificate) {
  const std::string pem = certificate.certFile;
  return ReadWholeFile(pem.substr(0, pem.size() - 4) + ".sha256");
}

const TestPki& TestPki::Get() {
  static std::once_flag once;
  static TestPki pki;
  std::call_once(once, [] {
    const std::string dir = KeptFolder();
    pki.folder = dir;
    pki.caFile = dir + "/ca.pem";
    pki.otherCaFile = dir + "/other-ca.pem";
    pki.valid = {dir + "/valid.pem", dir + "/valid.key"};
    pki.wrongHost = {dir + "/wrong-host.pem", dir + "/wrong-host.key"};
    pki.unknownCa = {dir + "/unknown-ca.pem", dir + "/unknown-ca.key"};
    pki.expired = {dir + "/expired.pem", dir + "/expired.key"};
    pki.selfSigned = {dir + "/self-signed.pem", dir + "/self-signed.key"};
    pki.selfSignedOther = {dir + "/self-signed-other.pem", dir + "/self-signed-other.key"};
    pki.client = {dir + "/client.pem", dir + "/client.key"};
    pki.clientFingerprint = ReadWholeFile(dir + "/client.fingerprint");
    pki.unknownClient = {dir + "/unknown-client.pem", dir + "/unknown-client.key"};
    pki.clientCombined = dir + "/client-combined.pem";
    pki.clientOpenKey = dir + "/client-open.key";
    pki.garbageFile = dir + "/garbage.pem";
    pki.dhFile = dir + "/dh.pem";
  });
  return pki;
}

}  // namespace zuvek::test
