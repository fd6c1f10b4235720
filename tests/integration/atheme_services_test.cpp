// The services fixture: InspIRCd linked to Atheme, with an account that SASL can log in to.
// The SASL exchanges are done by hand, so a fault here is the fixture's, not the client's.
#include "support/atheme_services.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <sstream>
#include <string>

#include "support/inspircd_server.h"
#include "support/raw_irc_client.h"
#include "support/test_pki.h"

namespace zuvek::test {
namespace {

std::string Base64(const std::string& text) {
  std::string encoded(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                   reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<int>(text.size()));
  encoded.resize(static_cast<std::size_t>(size));
  return encoded;
}

class AthemeServicesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { StartServicesNetwork(irc_, services_); }
  static void TearDownTestSuite() {
    services_.reset();
    irc_.reset();
  }

  // CAP REQ sasl, registration lines, AUTHENTICATE `mechanism` and `response`: returns the
  // SASL numerics up to the one that ends the exchange ("900 903" on success), or what failed.
  static std::string Authenticate(RawIrcClient& client, const std::string& mechanism,
                                  const std::string& response) {
    if (!client.Send("CAP REQ :sasl") || !client.Send("NICK sasluser") ||
        !client.Send("USER raw * 0 :Raw test user")) {
      return "send failed";
    }
    if (client.WaitForLine(" ACK ").find(":sasl") == std::string::npos) return "no sasl ACK";
    client.Send("AUTHENTICATE " + mechanism);
    if (client.WaitForLine("AUTHENTICATE ").empty()) return "no AUTHENTICATE +";
    client.Send("AUTHENTICATE " + response);
    std::string numerics;
    for (std::string line; !(line = client.WaitForLine(" 90")).empty();) {
      const std::string numeric = Word(line, 1);
      numerics += (numerics.empty() ? "" : " ") + numeric;
      if (numeric != "900") break;
    }
    return numerics;
  }

  // The account a 900 reply names: ":server 900 nick nick!user@host account :text".
  static std::string LoggedInAs(const RawIrcClient& client) {
    for (const std::string& line : client.Lines()) {
      if (Word(line, 1) == "900") return Word(line, 4);
    }
    return {};
  }

  // Word `index` of a line, counted from 0.
  static std::string Word(const std::string& line, int index) {
    std::istringstream words(line);
    std::string word;
    for (int i = 0; i <= index; ++i) {
      if (!(words >> word)) return {};
    }
    return word;
  }

  static std::unique_ptr<InspircdServer> irc_;
  static std::unique_ptr<AthemeServices> services_;
};

std::unique_ptr<InspircdServer> AthemeServicesTest::irc_;
std::unique_ptr<AthemeServices> AthemeServicesTest::services_;

TEST_F(AthemeServicesTest, PlainLogsInWithTheRegisteredPassword) {
  const AthemeOptions& account = services_->options();
  RawIrcClient client;
  ASSERT_TRUE(client.Connect(irc_->port()));
  EXPECT_EQ(
      Authenticate(client, "PLAIN",
                   Base64(account.account + '\0' + account.account + '\0' + account.password)),
      "900 903")
      << services_->Log();
  EXPECT_EQ(LoggedInAs(client), account.account);
}

TEST_F(AthemeServicesTest, PlainWithAWrongPasswordFails) {
  const AthemeOptions& account = services_->options();
  RawIrcClient client;
  ASSERT_TRUE(client.Connect(irc_->port()));
  EXPECT_EQ(
      Authenticate(client, "PLAIN", Base64(account.account + '\0' + account.account + "\0wrong")),
      "904");
}

// The certificate's fingerprint was added to the account: EXTERNAL logs in with it, and
// without it there is nothing to log in with.
TEST_F(AthemeServicesTest, ExternalLogsInWithTheClientCertificateOnly) {
  RawIrcClient withCertificate;
  ASSERT_TRUE(withCertificate.ConnectTls(irc_->tlsPort(), &TestPki::Get().client)) << irc_->Log();
  EXPECT_EQ(Authenticate(withCertificate, "EXTERNAL", "+"), "900 903") << services_->Log();
  EXPECT_EQ(LoggedInAs(withCertificate), services_->options().account);

  RawIrcClient without;
  ASSERT_TRUE(without.ConnectTls(irc_->tlsPort()));
  EXPECT_EQ(Authenticate(without, "EXTERNAL", "+"), "904");
}

}  // namespace
}  // namespace zuvek::test
