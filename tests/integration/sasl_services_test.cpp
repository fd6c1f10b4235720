// Logging in during registration with the whole program but its windows, against InspIRCd
// linked to Atheme services with a registered account: PLAIN with the account's password,
// PLAIN with a wrong one (no registration, no new attempt), and EXTERNAL over TLS with the
// account's client certificate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/text_format.h"
#include "store/preferences.h"
#include "support/atheme_services.h"
#include "support/inspircd_server.h"
#include "support/main_window_harness.h"
#include "support/test_pki.h"

namespace zuvek::test {
namespace {

using namespace std::chrono_literals;

class SaslServices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartServicesNetwork(irc_, services_); }
  static void TearDownTestSuite() {
    services_.reset();
    irc_.reset();
  }

  void SetUp() override {
    harness_ = std::make_unique<MainWindowHarness>(irc_->port());
    ASSERT_TRUE(harness_->Create());
  }

  // The current slot logs in with `account` and `password`, or with the client certificate
  // over TLS when `password` is empty.
  static void UseLogin(const std::u16string& account, const std::u16string& password) {
    CPreferences& settings = Preferences();
    ServerEntry entry = settings.GetCurrentServer();
    entry.account = account;
    entry.accountPassword = password;
    if (password.empty()) {
      entry.host = u"localhost";
      entry.port = irc_->tlsPort();
      entry.secure = 1;
      entry.clientCertFile = Utf8ToUtf16(TestPki::Get().client.certFile);
      entry.clientKeyFile = Utf8ToUtf16(TestPki::Get().client.keyFile);
    }
    settings.SetServer(settings.GetSelectedServer(), std::move(entry));
  }

  MainWindow& Main() { return *harness_->main; }
  bool Pump(const std::function<bool()>& done) { return harness_->ui.RunUntil(done, 20s); }
  std::string System() { return Joined(harness_->Lines(u"System")); }
  std::string Diagnostics() { return System() + irc_->Log() + services_->Log(); }

  static std::unique_ptr<InspircdServer> irc_;
  static std::unique_ptr<AthemeServices> services_;
  std::unique_ptr<MainWindowHarness> harness_;
};

std::unique_ptr<InspircdServer> SaslServices::irc_;
std::unique_ptr<AthemeServices> SaslServices::services_;

TEST_F(SaslServices, PlainLoginThenTheWelcome) {
  UseLogin(u"zuvekuser", u"zuvek-secret");
  Main().OnCommand(kCmdConnect);
  ASSERT_TRUE(Pump([&] { return Main().registered.load(); })) << Diagnostics();
  EXPECT_EQ(Main().session.LastLoginOutcome(), LoginOutcome::kLoggedIn);
  const std::string system = System();
  EXPECT_NE(system.find("* Logged in as zuvekuser"), std::string::npos) << system;
  EXPECT_EQ(system.find("zuvek-secret"), std::string::npos) << system;
}

TEST_F(SaslServices, WrongPasswordEndsTheRegistrationAndIsNotTriedAgain) {
  UseLogin(u"zuvekuser", u"not-the-password");
  Main().OnCommand(kCmdConnect);
  ASSERT_TRUE(Pump([&] { return Main().lossCount == 1; })) << Diagnostics();
  EXPECT_FALSE(Main().registered.load());
  EXPECT_FALSE(harness_->ui.Running(kReconnectTimer));
  const std::string system = System();
  const size_t failed = system.find("* Login by SASL PLAIN failed: SASL authentication failed");
  const size_t lost = system.find("Connection with server lost.");
  const size_t noRetry =
      system.find("* The login failed, so no new attempt is made; Connect tries again");
  ASSERT_NE(noRetry, std::string::npos) << system;
  EXPECT_LT(failed, lost) << system;
  EXPECT_LT(lost, noRetry) << system;
  EXPECT_EQ(system.find("Logged in"), std::string::npos) << system;
  EXPECT_EQ(system.find("not-the-password"), std::string::npos) << system;
}

TEST_F(SaslServices, ExternalWithTheClientCertificate) {
  UseLogin(u"", u"");
  Main().networkContext.tls.caFile = TestPki::Get().caFile;
  Main().OnCommand(kCmdConnect);
  ASSERT_TRUE(Pump([&] { return Main().registered.load(); })) << Diagnostics();
  EXPECT_EQ(Main().session.LastLoginOutcome(), LoginOutcome::kLoggedIn);
  EXPECT_NE(System().find("* Logged in as zuvekuser"), std::string::npos) << System();
}

}  // namespace
}  // namespace zuvek::test
