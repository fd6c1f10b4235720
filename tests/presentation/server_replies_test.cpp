// Server replies in "System", the after-connect commands, and the connection flags with the
// reconnection after a loss.
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "input/interpreter.h"
#include "presentation/event_intake.h"
#include "presentation/handlers.h"
#include "presentation/line_case.h"
#include "store/preferences.h"
#include "support/expected_lines.h"
#include "tabs/tab_bar.h"
#include "tabs/tab_list.h"

namespace zuvek::test {
namespace {

class ServerReplyLines : public LineCaseTest {};

TEST_P(ServerReplyLines, ShowInSystem) { RunCase(); }

INSTANTIATE_TEST_SUITE_P(
    Replies, ServerReplyLines,
    ::testing::Values(
        LineCase{"WhoisUser",
                 {},
                 ":srv 311 Pat Bob ~bob bobhost * :Bob Smith\r\n",
                 u"System",
                 {Green(u"- Bob is ~bob bobhost *  (Bob Smith).")},
                 {}},
        LineCase{"WhoisUserWithoutFullName",
                 {},
                 ":srv 311 Pat Bob ~bob bobhost *\r\n",
                 u"System",
                 {Green(u"- Bob is ~bob bobhost * ( ).")},
                 {}},
        LineCase{"WhoisUserMissingFields", {}, ":srv 311 Pat Bob ~bob\r\n", u"System", {}, {}},
        LineCase{"WhoisServer",
                 {},
                 ":srv 312 Pat Bob irc.example.net :Example <server>\r\n",
                 u"System",
                 {Green(u"- Bob is on server irc.example.net (Example &lt;server&gt;).")},
                 {}},
        LineCase{"WhoisServerMissingFields", {}, ":srv 312 Pat Bob\r\n", u"System", {}, {}},
        LineCase{"WhoisOperator",
                 {},
                 ":srv 313 Pat Bob :is an IRC operator\r\n",
                 u"System",
                 {Green(u"Pat Bob :is an IRC operator")},
                 {}},
        LineCase{"WhoisChannels",
                 {},
                 ":srv 319 Pat Bob :@#a +#b \x02#c\r\n",
                 u"System",
                 {Green(u"- Bob is joined to: @#a +#b #c.")},
                 {}},
        LineCase{"WhoisChannelsWithoutColon", {}, ":srv 319 Pat Bob #a\r\n", u"System", {}, {}},
        LineCase{"WhoisHostNamesTheUserAskedFor",
                 {},
                 ":srv 378 Pat Bob :is connecting from *@host 10.0.0.1\r\n",
                 u"System",
                 {Green(u"- Bob - is connecting from *@host 10.0.0.1.")},
                 {}},
        LineCase{"WhoisEndShowsNothing",
                 {},
                 ":srv 318 Pat Bob :End of WHOIS list\r\n",
                 u"System",
                 {},
                 {}},
        LineCase{"ListStart",
                 {},
                 ":srv 321 Pat Channel :Users  Name\r\n",
                 u"System",
                 {Green(u"* Listing channels :")},
                 {}},
        LineCase{"ListItemWithTopic",
                 {},
                 ":srv 322 Pat #x 12 :\x03"
                 "4red topic\r\n",
                 u"System",
                 {Green(u"#x 12 (red topic)")},
                 {}},
        LineCase{"ListItemWithoutTopic",
                 {},
                 ":srv 322 Pat #x 12 :\r\n",
                 u"System",
                 {Green(u"#x 12 ")},
                 {}},
        LineCase{"ListEnd",
                 {},
                 ":srv 323 Pat :End of /LIST\r\n",
                 u"System",
                 {Green(u"- End of channel list")},
                 {}},
        LineCase{"MotdStartAndLine",
                 {},
                 ":srv 375 Pat :- srv Message of the day -\r\n:srv 372 Pat :- Welcome -\r\n",
                 u"System",
                 {Red(u"--------"), Red(u"- Welcome -")},
                 {}},
        LineCase{"MotdLineCodesStripped",
                 {},
                 ":srv 372 Pat :- \x02Hi <all>\r\n",
                 u"System",
                 {Red(u"- Hi &lt;all&gt;")},
                 {}},
        LineCase{"EmptyMotdLine", {}, ":srv 372 Pat :\r\n", u"System", {Red(u"")}, {}},
        LineCase{
            "MotdEndShowsNothing", {}, ":srv 376 Pat :End of MOTD command\r\n", u"System", {}, {}},
        LineCase{"NamesShowNothing",
                 {},
                 ":srv 353 Pat = #x :Pat Bob\r\n:srv 366 Pat #x :End of NAMES list\r\n",
                 u"System",
                 {},
                 {}},
        LineCase{"ServerError",
                 {},
                 "ERROR :Closing Link: x\r\n",
                 u"System",
                 {Red(u" * :Closing Link: x")},
                 {}},
        LineCase{"NickInUseOnceWelcomed",
                 {},
                 ":srv 001 Pat :Welcome\r\n:srv 433 Pat Bob :Nickname is already in use\r\n",
                 u"System",
                 {Red(u"Pat Bob :Nickname is already in use")},
                 {}},
        LineCase{"ErroneousNick",
                 {},
                 ":srv 432 * P@t :Erroneous nickname\r\n",
                 u"System",
                 {Red(u"* P@t :Erroneous nickname")},
                 {}},
        LineCase{"NickCollision",
                 {},
                 ":srv 436 Pat :Nickname collision\r\n",
                 u"System",
                 {Red(u"Pat :Nickname collision")},
                 {}},
        LineCase{"UnhandledReplyShowsItsText",
                 {},
                 ":srv 251 Pat :There are 5 <users>\r\n",
                 u"System",
                 {Red(u"There are 5 &lt;users&gt;")},
                 {}},
        LineCase{"UnhandledReplyShowsItsParametersBeforeItsText",
                 {},
                 ":srv 401 Pat bob :No such nick/channel\r\n"
                 ":srv 254 Pat 3 :channels formed\r\n"
                 ":srv 005 Pat CHANLIMIT=#&+:10 :are supported on this server\r\n",
                 u"System",
                 {Red(u"bob: No such nick/channel"), Red(u"3 channels formed"),
                  Red(u"CHANLIMIT=#&+:10 are supported on this server")},
                 {}},
        LineCase{"UnhandledReplyWithoutTrailingShowsItsParameters",
                 {},
                 ":srv 005 Pat CHANTYPES=#\r\n:srv 005 Pat\r\n",
                 u"System",
                 {Red(u"CHANTYPES=#")},
                 {}}),
    LineCaseName);

// ---- After-connect commands ----

struct WelcomeCase {
  std::string name;
  std::u16string commands;
  std::string wire;
};

void PrintTo(const WelcomeCase& c, std::ostream* os) { *os << c.name; }

class WelcomeCommands : public PresentationTest,
                        public ::testing::WithParamInterface<WelcomeCase> {};

TEST_P(WelcomeCommands, RunThroughTheCommandLine) {
  Preferences().SetJoinCommands(GetParam().commands);
  Receive(":srv 001 Pat :Welcome to the network\r\n");
  EXPECT_TRUE(window->registered);
  EXPECT_EQ(Wire(), GetParam().wire);
  EXPECT_EQ(SystemLines(), std::vector<std::u16string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Welcome, WelcomeCommands,
    ::testing::Values(WelcomeCase{"None", u"", ""},
                      WelcomeCase{"TwoLines", u"/join #a\r\n/join #b", "JOIN #a\r\nJOIN #b\r\n"},
                      WelcomeCase{"FinalLineBreak", u"/join #a\r\n", "JOIN #a\r\n"},
                      WelcomeCase{"BareLineFeeds", u"/join #a\n/join #b\n",
                                  "JOIN #a\r\nJOIN #b\r\n"},
                      WelcomeCase{"EmptyLinesBetween", u"\r\n/join #a\r\n\r\n/mode +i",
                                  "JOIN #a\r\nMODE Pat +i\r\n"},
                      WelcomeCase{"RawCommand", u"/LIST >10\r\n", "LIST >10\r\n"}),
    [](const auto& info) { return info.param.name; });

TEST_F(PresentationTest, AfterConnectCommandsLeaveTheInputLineAlone) {
  appWindow.input.SetText(u"half typed");
  Preferences().SetJoinCommands(u"/join #a");
  Receive(":srv 001 Pat :Welcome\r\n");
  EXPECT_EQ(appWindow.input.Text(), u"half typed");
}

// ---- Connection status ----

IrcEvent NetworkEvent(int32_t type) {
  IrcEvent event;
  event.type = type;
  return event;
}

class ConnectionStates : public PresentationTest {
 protected:
  void Lose() {
    IrcEvent lost = NetworkEvent(EvConnectionLost);
    Deliver(lost);
  }
  void Register() {
    IrcEvent registered = NetworkEvent(EvRegistered);
    Deliver(registered);
  }
  bool TimerRunning() const { return ui.Running(kReconnectTimer); }
};

TEST_F(ConnectionStates, StatusFromTheNetworkThreadIsShownAsItCame) {
  IrcEvent status = NetworkEvent(EvStatus);
  status.text = u"* Connecting to irc.example.net ...";
  Deliver(status);
  EXPECT_EQ(Utf8Lines(SystemLines()), Utf8Lines({Red(u"* Connecting to irc.example.net ...")}));
}

TEST_F(ConnectionStates, StatusFromTheReaderIsConverted) {
  Preferences().SetCodePage(1251);
  IrcEvent status = NetworkEvent(EvStatus);
  status.rawText = "\xcf\xf0\xe8\xe2\xe5\xf2";  // "Привет" in CP1251
  Deliver(status);
  EXPECT_EQ(Utf8Lines(SystemLines()), Utf8Lines({Red(u"Привет")}));
}

TEST_F(ConnectionStates, IdentLines) {
  IrcEvent request = NetworkEvent(EvIdentRequest);
  request.rawText = "6193, 23";
  Deliver(request);
  IrcEvent reply = NetworkEvent(EvIdentReply);
  reply.rawText = "6193, 23 : USERID : UNIX : pat";
  Deliver(reply);
  IrcEvent empty = NetworkEvent(EvIdentRequest);
  Deliver(empty);
  EXPECT_EQ(Utf8Lines(SystemLines()),
            Utf8Lines({Red(u"* Ident request: 6193, 23"),
                       Red(u"* Ident reply: 6193, 23 : USERID : UNIX : pat"),
                       Red(u"* Ident request: ")}));
}

TEST_F(ConnectionStates, RegisteredMarksLoggedOnAndJoinsNothingYet) {
  OpenTabs({u"#a", u"Ann", u"#b"});
  window->connecting = true;
  ui.StartTimer(kReconnectTimer, kReconnectDelay);
  Register();
  EXPECT_TRUE(window->loggedOn);
  EXPECT_FALSE(window->connecting);
  EXPECT_FALSE(TimerRunning());
  EXPECT_EQ(Utf8Lines(SystemLines()), Utf8Lines({Red(u"* Connected to irc.example.net.")}));
  // The server has not welcomed the client yet: a JOIN now would be refused.
  EXPECT_EQ(Wire(), "");
  // The menus follow: Connect off, Disconnect on.
  EXPECT_FALSE(menus.Get(MenuId::kMenu, kCmdConnect).enabled);
  EXPECT_TRUE(menus.Get(MenuId::kMenu, kCmdDisconnect).enabled);
}

TEST_F(ConnectionStates, WelcomeRejoinsTheChannelTabsAfterTheAfterConnectCommands) {
  OpenTabs({u"#a", u"Ann", u"&b", u"+c"});
  Preferences().SetJoinCommands(u"/msg NickServ identify sesame\r\n/join #new");
  Register();
  Receive(":srv 005 Pat CHANTYPES=#& :are supported by this server\r\n");
  EXPECT_EQ(Wire(), "");
  Receive(":srv 001 Pat :Welcome\r\n");
  EXPECT_EQ(Wire(), "PRIVMSG NickServ :identify sesame\r\nJOIN #new\r\nJOIN #a,&b\r\n");
}

// A channel the after-connect commands join is not joined a second time by the rejoin; names
// compare as the server compares them (rfc1459 unless it says otherwise).
TEST_F(ConnectionStates, AReconnectJoinsEveryChannelOnce) {
  struct Case {
    const char* name;
    const char16_t* joinCommands;
    const char* supported;  // a 005 reply before the welcome, or ""
    std::string wire;
    const char16_t* typedBefore = u"";  // by the user, before the welcome
  } cases[] = {
      {"after-connect join", u"/join #a", "", "JOIN #a\r\nJOIN #b,#c[x]\r\n"},
      {"another case", u"/join #A", "", "JOIN #A\r\nJOIN #b,#c[x]\r\n"},
      {"several in one line, with a key", u"/join #b,#a secret", "",
       "JOIN #b,#a secret\r\nJOIN #c[x]\r\n"},
      {"rfc1459: braces are brackets", u"/join #C{X}", "", "JOIN #C{X}\r\nJOIN #a,#b\r\n"},
      {"ascii: they are not", u"/join #C{X}", ":srv 005 Pat CASEMAPPING=ascii :are supported\r\n",
       "JOIN #C{X}\r\nJOIN #a,#b,#c[x]\r\n"},
      {"the short form", u"/j #b", "", "JOIN #b\r\nJOIN #a,#c[x]\r\n"},
      // A join typed before the welcome is refused by the server (451): it joins nothing.
      {"typed before the welcome", u"", "", "JOIN #a\r\nJOIN #a,#b,#c[x]\r\n", u"/join #a"},
  };
  OpenTabs({u"#a", u"#b", u"#c[x]"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reconnect();
    Preferences().SetJoinCommands(c.joinCommands);
    Register();
    Receive(c.supported);
    InterpretLine(*window, c.typedBefore);
    Receive(":srv 001 Pat :Welcome\r\n");
    EXPECT_EQ(Wire(), c.wire);
  }
}

TEST_F(ConnectionStates, RejoinListsEachFitOneLine) {
  std::vector<std::u16string> names;
  std::string all;
  for (char16_t letter = u'a'; letter < u'a' + kMaxTabs - 1; ++letter) {
    names.push_back(u"#" + std::u16string(1, letter) + std::u16string(199, u'x'));
    all += (all.empty() ? "" : ",") + Utf16ToUtf8(names.back());
  }
  OpenTabs(names);
  Register();
  Receive(":srv 001 Pat :Welcome\r\n");
  const std::string wire = Wire();
  std::string joined;
  size_t lines = 0;
  for (size_t at = 0; at < wire.size(); ++lines) {
    const size_t end = wire.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end + 2 - at, 512u) << "line " << lines;
    ASSERT_EQ(wire.substr(at, 5), "JOIN ");
    joined += (joined.empty() ? "" : ",") + wire.substr(at + 5, end - at - 5);
    at = end + 2;
  }
  EXPECT_EQ(joined, all);
  EXPECT_EQ(lines, 5u);  // two channels of 201 bytes to a line
}

TEST_F(ConnectionStates, WelcomeJoinsTheChannelOfTheLinkThatConnectedOnce) {
  OpenTabs({u"#a"});
  window->linkChannel = u"#zuvek";
  Register();
  Receive(":srv 001 Pat :Welcome\r\n");
  EXPECT_EQ(Wire(), "JOIN #a\r\nJOIN #zuvek\r\n");
  EXPECT_TRUE(window->linkChannel.empty());
  Reconnect();
  Receive(":srv 001 Pat :Welcome\r\n");
  EXPECT_EQ(Wire(), "JOIN #a\r\n");
}

TEST_F(ConnectionStates, LossClearsTheFlagsAndSchedulesAReconnection) {
  window->loggedOn = true;
  window->connecting = true;
  window->registered = true;
  Lose();
  EXPECT_FALSE(window->loggedOn);
  EXPECT_FALSE(window->connecting);
  EXPECT_FALSE(window->registered);
  EXPECT_EQ(window->lossCount, 1u);
  ASSERT_TRUE(TimerRunning());
  EXPECT_EQ(ui.running[kReconnectTimer], std::chrono::milliseconds(10000));
  EXPECT_EQ(Utf8Lines(SystemLines()), Utf8Lines({Red(u"Connection with server lost."),
                                                 Red(u"* Reconnecting in 10 seconds")}));

  // The timer's expiry asks the network thread for a new attempt, once.
  ui.Fire(kReconnectTimer);
  EXPECT_TRUE(window->connecting);
  EXPECT_TRUE(window->connectEvent.IsSet());
  EXPECT_FALSE(TimerRunning());
}

// The first four losses in a row are retried after 10 s each, then less and less often, and
// never given up; one line each time says when the next attempt comes.
TEST_F(ConnectionStates, LossesInARowAreRetriedOnAScheduleThatNeverEnds) {
  window->reconnectSecond = std::chrono::milliseconds(3);  // the schedule, scaled
  struct Case {
    unsigned loss;
    int seconds;
  };
  const Case cases[] = {{1, 10}, {2, 10},  {3, 10},  {4, 10},  {5, 30},
                        {6, 60}, {7, 120}, {8, 300}, {9, 300}, {40, 300}};
  Register();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loss);
    while (window->lossCount + 1 < c.loss) {
      Lose();
      ui.Fire(kReconnectTimer);
    }
    const size_t before = SystemLines().size();
    const int starts = ui.starts;
    Lose();
    ASSERT_EQ(window->lossCount, c.loss);
    ASSERT_TRUE(TimerRunning());
    EXPECT_EQ(ui.starts, starts + 1);
    EXPECT_EQ(ui.running[kReconnectTimer], c.seconds * std::chrono::milliseconds(3));
    const auto lines = SystemLines();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines[before], Red(u"Connection with server lost."));
    EXPECT_EQ(lines[before + 1],
              Red(u"* Reconnecting in " + Utf8ToUtf16(std::to_string(c.seconds)) + u" seconds"));
    // The timer's attempt: Connect is not offered meanwhile.
    ui.Fire(kReconnectTimer);
    EXPECT_TRUE(window->connecting);
    EXPECT_TRUE(window->connectEvent.IsSet());
    window->connectEvent.Reset();
  }
  // Coming up without a welcome does not reset the count.
  Register();
  Lose();
  EXPECT_EQ(ui.running[kReconnectTimer], 300 * std::chrono::milliseconds(3));
}

// Only losses in a row count: a long session survives any number of drops between welcomes.
TEST_F(ConnectionStates, WelcomeResetsTheLossCount) {
  for (int i = 0; i < 4; ++i) Lose();
  for (unsigned drop = 0; drop < 10; ++drop) {
    Register();
    Receive(":srv 001 Pat :Welcome\r\n");
    EXPECT_EQ(window->lossCount, 0u);
    ui.KillTimer(kReconnectTimer);
    Lose();
    EXPECT_EQ(window->lossCount, 1u);
    EXPECT_TRUE(TimerRunning());
    EXPECT_EQ(ui.running[kReconnectTimer], std::chrono::milliseconds(10000));
  }
  EXPECT_EQ(SystemLines().back(), Red(u"* Reconnecting in 10 seconds"));
}

TEST_F(ConnectionStates, WhyAnAttemptFailedComesBeforeTheLossLine) {
  IrcEvent lost = NetworkEvent(EvConnectionLost);
  lost.text = u"* Certificate refused: unknown authority";
  Deliver(lost);
  EXPECT_EQ(Utf8Lines(SystemLines()), Utf8Lines({Red(u"* Certificate refused: unknown authority"),
                                                 Red(u"Connection with server lost."),
                                                 Red(u"* Reconnecting in 10 seconds")}));
  EXPECT_TRUE(TimerRunning());
}

// A wrong password would fail again: no attempt is made until the user connects.
TEST_F(ConnectionStates, LossAfterARefusedLoginSchedulesNothing) {
  window->networkContext.finalFailure = FinalFailure::kLoginRefused;
  IrcEvent failed = NetworkEvent(EvStatus);
  failed.text = u"* Login by SASL PLAIN failed: SASL authentication failed";
  Deliver(failed);
  Lose();
  EXPECT_EQ(window->lossCount, 1u);
  EXPECT_FALSE(TimerRunning());
  EXPECT_EQ(Utf8Lines(SystemLines()),
            Utf8Lines({Red(u"* Login by SASL PLAIN failed: SASL authentication failed"),
                       Red(u"Connection with server lost."),
                       Red(u"* The login failed, so no new attempt is made; Connect tries "
                           u"again")}));
  window->networkContext.finalFailure = FinalFailure::kNone;
  Lose();
  EXPECT_TRUE(TimerRunning());
}

// A refused certificate would be refused again: no attempt is made by itself, its details are
// shown (escaped like any text from outside), and only the kinds a user may trust are offered.
TEST_F(ConnectionStates, RefusedCertificateShowsItsDetailsAndSchedulesNothing) {
  struct Case {
    CertificateRefusalKind kind;
    const char* reason;
    bool offered;
    std::vector<std::u16string> pinLines;  // after the details
  };
  const Case cases[] = {
      {CertificateRefusalKind::kSelfSigned, "self-signed", true, {}},
      {CertificateRefusalKind::kUnknownAuthority, "unknown authority", true, {}},
      {CertificateRefusalKind::kExpired, "expired", true, {}},
      {CertificateRefusalKind::kWrongHost, "wrong host", false, {}},
      {CertificateRefusalKind::kOther, "revoked", false, {}},
      {CertificateRefusalKind::kNotPinned,
       "not the certificate trusted for this server",
       false,
       {Red(u"  Trusted for irc.example.net:6697: 11:22"),
        Red(u"* irc.example.net:6697 shows another certificate than the one trusted for it, "
            u"perhaps an attacker's; to accept it, first forget the trusted certificate in "
            u"Preferences")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const size_t before = SystemLines().size();
    window->certificateQuestion.reset();
    ui.KillTimer(kCertificateQuestionTimer);
    window->networkContext.finalFailure = FinalFailure::kCertificateRefused;
    window->networkContext.SetRefusedCertificate(
        {{"CN=<b>evil</b>", "CN=Issuer", "2026-01-01 00:00:00 UTC", "2027-01-01 00:00:00 UTC",
          "AA:BB"},
         c.kind,
         c.reason,
         "Irc.Example.Net",
         6697,
         c.kind == CertificateRefusalKind::kNotPinned ? "11:22" : ""});
    IrcEvent lost = NetworkEvent(EvConnectionLost);
    lost.text = u"* Certificate refused: " + Utf8ToUtf16(c.reason);
    Deliver(lost);

    std::vector<std::u16string> expected = {
        Red(u"* Certificate refused: " + Utf8ToUtf16(c.reason)),
        Red(u"  Subject: CN=&lt;b&gt;evil&lt;/b&gt;"), Red(u"  Issuer: CN=Issuer"),
        Red(u"  Valid from 2026-01-01 00:00:00 UTC to 2027-01-01 00:00:00 UTC"),
        Red(u"  SHA-256 fingerprint: AA:BB")};
    expected.insert(expected.end(), c.pinLines.begin(), c.pinLines.end());
    expected.push_back(Red(u"Connection with server lost."));
    expected.push_back(
        Red(u"* The certificate was refused, so no new attempt is made; Connect tries again"));
    const std::vector<std::u16string> all = SystemLines();
    EXPECT_EQ(Utf8Lines({all.begin() + static_cast<std::ptrdiff_t>(before), all.end()}),
              Utf8Lines(expected));
    EXPECT_FALSE(TimerRunning());
    EXPECT_EQ(window->certificateQuestion.has_value(), c.offered);
    EXPECT_EQ(ui.Running(kCertificateQuestionTimer), c.offered);
  }
  window->networkContext.finalFailure = FinalFailure::kNone;
  window->networkContext.SetRefusedCertificate({});
  window->lossCount = 0;
  Lose();
  EXPECT_TRUE(TimerRunning());
}

TEST_F(ConnectionStates, LossAfterDisconnectSchedulesNothing) {
  window->disconnectRequested = true;
  Lose();
  EXPECT_EQ(window->lossCount, 1u);
  EXPECT_FALSE(TimerRunning());
  EXPECT_EQ(ui.starts, 0);
  EXPECT_EQ(Utf8Lines(SystemLines()), Utf8Lines({Red(u"Connection with server lost.")}));
}

TEST_F(ConnectionStates, TimerAfterDisconnectOrWhileLoggedOnOnlyStopsItself) {
  Lose();
  window->disconnectRequested = true;
  ui.Fire(kReconnectTimer);
  EXPECT_FALSE(TimerRunning());
  EXPECT_FALSE(window->connecting);
  EXPECT_FALSE(window->connectEvent.IsSet());

  window->disconnectRequested = false;
  Lose();
  window->loggedOn = true;
  ui.Fire(kReconnectTimer);
  EXPECT_FALSE(TimerRunning());
  EXPECT_FALSE(window->connecting);
  EXPECT_FALSE(window->connectEvent.IsSet());
}

TEST_F(ConnectionStates, ErrorWithoutTextShowsNothing) {
  IrcEvent error = NetworkEvent(EvError);
  Deliver(error);
  EXPECT_EQ(SystemLines(), std::vector<std::u16string>{});
}

// ---- A nickname in use at registration ----

class NicknameInUse : public ConnectionStates {
 protected:
  void SetUp() override {
    ConnectionStates::SetUp();
    Preferences().SetNick(u"dave");
    Preferences().Save();
    window->Session().SetOwnNick("dave");
    Register();
  }
  std::u16string SavedNick() {
    CPreferences saved;
    saved.Load();
    return saved.GetNick();
  }
};

TEST_F(NicknameInUse, BeforeTheWelcomeThreeSuffixesAreTriedThenTheUserChooses) {
  const struct {
    const char* inUse;
    std::string wire;
    std::vector<std::u16string> lines;
  } tries[] = {
      {"dave",
       "NICK dave_\r\n",
       {Red(u"* dave :Nickname is already in use"),
        Red(u"* Nickname dave is in use, trying dave_")}},
      {"dave_",
       "NICK dave__\r\n",
       {Red(u"* dave_ :Nickname is already in use"),
        Red(u"* Nickname dave_ is in use, trying dave__")}},
      {"dave__",
       "NICK dave___\r\n",
       {Red(u"* dave__ :Nickname is already in use"),
        Red(u"* Nickname dave__ is in use, trying dave___")}},
      {"dave___", "", {Red(u"* dave___ :Nickname is already in use")}},
  };
  for (const auto& t : tries) {
    SCOPED_TRACE(t.inUse);
    const size_t before = SystemLines().size();
    Receive(":srv 433 * " + std::string(t.inUse) + " :Nickname is already in use\r\n");
    EXPECT_EQ(Wire(), t.wire);
    const auto lines = SystemLines();
    EXPECT_EQ(Utf8Lines({lines.begin() + static_cast<ptrdiff_t>(before), lines.end()}),
              Utf8Lines(t.lines));
  }
  EXPECT_EQ(window->Session().OwnNick(), "dave___");
  EXPECT_EQ(SavedNick(), u"dave");
}

TEST_F(NicknameInUse, TheRetryIsTheOwnNicknameUntilTheConnectionEnds) {
  Receive(":srv 433 * dave :Nickname is already in use\r\n");
  Receive(":srv 001 dave_ :Welcome\r\n");
  (void)Wire();
  // Joins and messages of "dave_" are the user's own.
  Receive(":dave_!u@h JOIN :#c\r\n");
  EXPECT_GE(window->tabs.FindTab(u"#c"), 0);
  // Once welcomed, a nickname in use is the user's business.
  Receive(":srv 433 dave_ dave :Nickname is already in use\r\n");
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(SavedNick(), u"dave");

  // The next connection starts from the user's own nickname again.
  Lose();
  EXPECT_EQ(Preferences().GetNick(), u"dave");
  EXPECT_EQ(SavedNick(), u"dave");
  Register();
  Receive(":srv 433 * dave :Nickname is already in use\r\n");
  EXPECT_EQ(Wire(), "NICK dave_\r\n");
}

TEST_F(NicknameInUse, DisconnectGivesTheSettingsTheChosenNicknameBack) {
  Receive(":srv 433 * dave :Nickname is already in use\r\n");
  EXPECT_EQ(Preferences().GetNick(), u"dave_");
  window->OnCommand(kCmdDisconnect);
  EXPECT_EQ(Preferences().GetNick(), u"dave");
}

TEST_F(NicknameInUse, ANicknameTheUserTakesAfterwardsStays) {
  Receive(":srv 433 * dave :Nickname is already in use\r\n");
  Receive(":srv 001 dave_ :Welcome\r\n");
  Receive(":dave_!u@h NICK :davy\r\n");
  Lose();
  EXPECT_EQ(Preferences().GetNick(), u"davy");
}

}  // namespace
}  // namespace zuvek::test
