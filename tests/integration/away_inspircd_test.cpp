// Who is away and who is logged in, on a real server that tells it (InspIRCd with away-notify,
// account-notify and extended-join; Atheme for the accounts): another user goes away and comes
// back, logs in and out, and the window's member table follows without a line for any of it; a
// WHOIS still shows the away reply.
#include <gtest/gtest.h>

#include <string>

#include "app/main_window.h"
#include "input/interpreter.h"
#include "integration/window_on_inspircd.h"
#include "platform/text_format.h"
#include "support/atheme_services.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

class AwayOnInspircd : public WindowOnInspircd {
 protected:
  AwayOnInspircd(InspircdOptions options = {.modules = {"cap", "ircv3"}})
      : WindowOnInspircd(std::move(options)) {}

  // Whether bob is recorded, and away: "away", "here" or "absent".
  std::string Bob() {
    const auto state = harness->main->session.StateOfMember("bob");
    return !state ? "absent" : state->away ? "away" : "here";
  }
  // The account bob is logged in to, "" for none, "absent" when bob is not recorded.
  std::string BobsAccount() {
    const auto state = harness->main->session.StateOfMember("bob");
    return state ? state->account : "absent";
  }
  // Bob registers and joins #a; then the window connects and joins #a as well.
  void BothInChannel(RawIrcClient& bob) {
    ASSERT_EQ(Beside([&] {
                if (!bob.Register(server.port(), "bob")) return std::string("not registered");
                bob.Send("JOIN #a");
                return bob.WaitForLine(" 366 ").empty() ? std::string("bob not in #a") : "ok";
              }),
              "ok");
    MainWindow& main = *harness->main;
    main.OnCommand(kCmdConnect);
    ASSERT_TRUE(Pump([&] { return main.registered.load(); })) << Diagnostics();
    EXPECT_TRUE(main.session.CapabilityEnabled("away-notify"));
    EXPECT_TRUE(main.session.CapabilityEnabled("account-notify"));
    EXPECT_TRUE(main.session.CapabilityEnabled("extended-join"));
    InterpretLine(main, u"/join #a");
    ASSERT_TRUE(Pump([&] { return Bob() == "here"; })) << Diagnostics();
  }
  // The lines of System and #a that hold `text`.
  int Shown(std::u16string_view text) {
    int count = 0;
    for (std::u16string_view tab : {u"System", u"#a"}) {
      for (const auto& line : harness->Lines(tab)) count += line.find(text) != line.npos;
    }
    return count;
  }
  std::string Diagnostics() {
    std::string out;
    for (const auto& line : harness->Lines(u"System")) out += Utf16ToUtf8(line) + "\n";
    for (const auto& line : harness->Lines(u"#a")) out += Utf16ToUtf8(line) + "\n";
    return out + server.Log();
  }
};

TEST_F(AwayOnInspircd, AnotherUserGoesAwayAndComesBack) {
  MainWindow& main = *harness->main;
  RawIrcClient bob;
  BothInChannel(bob);
  if (HasFatalFailure()) return;

  bob.Send("AWAY :out to lunch");
  ASSERT_TRUE(Pump([&] { return Bob() == "away"; })) << Diagnostics();
  // The WHOIS reply says so as it always did.
  InterpretLine(main, u"/whois bob");
  ASSERT_TRUE(Pump([&] { return Shown(u"out to lunch") == 1; })) << Diagnostics();

  bob.Send("AWAY");
  ASSERT_TRUE(Pump([&] { return Bob() == "here"; })) << Diagnostics();

  // Away while joining: the server tells it right after the join.
  bob.Send("AWAY :still at lunch");
  bob.Send("PART #a");
  ASSERT_TRUE(Pump([&] { return Bob() == "absent"; })) << Diagnostics();
  bob.Send("JOIN #a");
  ASSERT_TRUE(Pump([&] { return Bob() == "away"; })) << Diagnostics();

  EXPECT_EQ(Shown(u"still at lunch"), 0) << Diagnostics();
  EXPECT_EQ(Shown(u"out to lunch"), 1) << Diagnostics();
}

class AccountsOnInspircd : public AwayOnInspircd {
 protected:
  AccountsOnInspircd()
      : AwayOnInspircd({.modules = {"cap", "ircv3"}, .servicesServer = kServicesServer}) {}
  void SetUp() override {
    AwayOnInspircd::SetUp();
    services.Start();
  }

  AthemeServices services{server};
};

TEST_F(AccountsOnInspircd, AnotherUserLogsInAndOut) {
  RawIrcClient bob;
  BothInChannel(bob);
  if (HasFatalFailure()) return;
  EXPECT_EQ(BobsAccount(), "");

  const AthemeOptions& account = services.options();
  bob.Send("PRIVMSG NickServ :IDENTIFY " + account.account + " " + account.password);
  ASSERT_TRUE(Pump([&] { return BobsAccount() == account.account; }))
      << Diagnostics() << services.Log();

  // Out and in again: the join itself names the account (extended-join).
  bob.Send("PART #a");
  ASSERT_TRUE(Pump([&] { return BobsAccount() == "absent"; })) << Diagnostics();
  bob.Send("JOIN #a");
  ASSERT_TRUE(Pump([&] { return BobsAccount() != "absent"; })) << Diagnostics();
  EXPECT_EQ(BobsAccount(), account.account);

  bob.Send("PRIVMSG NickServ :LOGOUT");
  ASSERT_TRUE(Pump([&] { return BobsAccount() == ""; })) << Diagnostics() << services.Log();
  EXPECT_EQ(Shown(u"ACCOUNT"), 0) << Diagnostics();
  // The join line shows the channel alone, not the account and real name behind it.
  EXPECT_EQ(Shown(u"bob has joined #a"), 1) << Diagnostics();
  EXPECT_EQ(Shown(u"bob has joined #a "), 0) << Diagnostics();
}

}  // namespace
}  // namespace zuvek::test
