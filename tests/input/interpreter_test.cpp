#include "input/interpreter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "input/command_fixture.h"
#include "input/log_lines.h"
#include "net/message_parts.h"
#include "platform/code_page.h"
#include "platform/locale.h"
#include "platform/text_format.h"
#include "store/chat_log.h"
#include "store/strings.h"
#include "support/expected_lines.h"
#include "view/links.h"
#include "view/markup.h"

namespace zuvek {
namespace {

using test::CommandTest;

// Markup of the echo lines with the own nickname "Pat".
std::u16string Message(std::u16string_view text) { return test::Message(u"Pat", text, true); }
std::u16string Action(std::u16string_view text) { return test::Action(u"Pat", text, true); }
std::u16string OutgoingNotice(std::u16string_view to, std::u16string_view text) {
  return test::Directed(true, to, text);
}
using test::Green;
using test::Red;
// A command's help line, as /help and a command lacking arguments show it.
std::u16string Hint(unsigned text) { return Green(LoadString(text)); }

std::u16string Words(int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) text += FormatText(i == 0 ? u"word%i" : u" word%i", i);
  return text;
}

struct TypedLine {
  std::u16string typed;
  std::u16string current;  // "System", "#chan" (a channel tab) or "bob" (a query tab)
  std::string wire;        // bytes on the wire
  std::u16string echoTab;  // the tab that gets one new line, or "" for none
  std::u16string echo;
  std::u16string logTab;  // the tab whose log gets the line, or "" for no log at all
  std::string log;
  bool kept;  // the input line keeps the text
  bool beep;
};

const std::u16string kChan = u"#chan";
const std::u16string kSys = u"System";

// clang-format off
const TypedLine kTypedLines[] = {
    // Join: three command characters alike; the command word in any case.
    {u"/join #a", kChan, "JOIN #a\r\n", u"", u"", u"", "", false, false},
    {u".join #a", kChan, "JOIN #a\r\n", u"", u"", u"", "", false, false},
    {u",join #a", kChan, "JOIN #a\r\n", u"", u"", u"", "", false, false},
    {u"/JOIN #a", kChan, "JOIN #a\r\n", u"", u"", u"", "", false, false},
    {u"/jOiN #a", kChan, "JOIN #a\r\n", u"", u"", u"", "", false, false},
    {u"/AWAY back", kChan, "AWAY :back\r\n", u"", u"", u"", "", false, false},
    {u"/TOPIC", kChan, "TOPIC #chan\r\n", kChan, Green(u"* Requesting channel topic"), kChan,
     "* Requesting channel topic", false, false},
    {u"/Msg bob hi", kChan, "PRIVMSG bob :hi\r\n", u"", u"", u"", "", false, false},
    {u"/VERSION bob", kChan, "PRIVMSG bob :\x01VERSION\x01\r\n", kChan,
     Green(u"* Requesting version of bob"), u"bob", "* Requesting version of bob", false, false},
    {u"/Join a", kChan, "JOIN #a\r\n", u"", u"", u"", "", false, false},
    {u"/join &local", kChan, "JOIN #&local\r\n", u"", u"", u"", "", false, false},
    {u"/join ", kChan, "", u"", u"", u"", "", true, true},
    // A command word without what it needs shows its usage, and the line stays.
    {u"/join", kChan, "", kChan, Hint(kStrHelpJoin), u"", "", true, false},
    {u"/j #a", kSys, "JOIN #a\r\n", u"", u"", u"", "", false, false},
    {u"/j", kChan, "", kChan, Hint(kStrHelpJoin), u"", "", true, false},
    {u"/j ", kChan, "", u"", u"", u"", "", false, false},
    // Away: the argument always starts at position 6.
    {u"/away", kChan, "AWAY\r\n", u"", u"", u"", "", false, false},
    {u"/away back soon", kChan, "AWAY :back soon\r\n", u"", u"", u"", "", false, false},
    {u"/awayXback", kChan, "AWAY :back\r\n", u"", u"", u"", "", false, false},
    {u"/awayX", kChan, "AWAY\r\n", u"", u"", u"", "", false, false},
    // Topic: a request without text, a change with it.
    {u"/topic", kChan, "TOPIC #chan\r\n", kChan, Green(u"* Requesting channel topic"), kChan,
     "* Requesting channel topic", false, false},
    {u"/topicx", kChan, "TOPIC #chan\r\n", kChan, Green(u"* Requesting channel topic"), kChan,
     "* Requesting channel topic", false, false},
    {u"/topic", u"bob", "", u"", u"", u"", "", false, false},
    {u"/topic", kSys, "", u"", u"", u"", "", false, false},
    {u"/topic ", kChan, "", u"", u"", u"", "", true, true},
    {u"/topic new one", kChan, "TOPIC #chan :new one\r\n", u"", u"", u"", "", false, false},
    {u"/topic new one", kSys, "", u"", u"", u"", "", false, false},
    // Msg: no echo, no log; a second blank makes an empty target.
    {u"/msg bob", kChan, "", u"", u"", u"", "", true, true},
    {u"/msg bob ", kChan, "", u"", u"", u"", "", true, true},
    {u"/msg  hi", kChan, "PRIVMSG  :hi\r\n", u"", u"", u"", "", false, false},
    {u"/msg bob hi  there", kChan, "PRIVMSG bob :hi  there\r\n", u"", u"", u"", "", false, false},
    // Notice: echoed and logged in the current tab; "System" shows it but is never logged.
    {u"/notice bob hi there", kChan, "NOTICE bob :hi there\r\n", kChan,
     OutgoingNotice(u"bob", u"hi there"), kChan, "--> bob (14:05): hi there", false, false},
    {u"/notice bob hi", kSys, "NOTICE bob :hi\r\n", kSys, OutgoingNotice(u"bob", u"hi"), u"", "",
     false, false},
    {u"/notice bob", kChan, "", u"", u"", u"", "", true, true},
    // Me: an action in the current tab; nothing at all in "System", not even a beep.
    {u"/me waves", kChan, "PRIVMSG #chan :\x01" "ACTION waves\x01\r\n", kChan,
     Action(u"* waves"), kChan, "Pat (14:05): * waves", false, false},
    {u"/me waves", u"bob", "PRIVMSG bob :\x01" "ACTION waves\x01\r\n", u"bob",
     Action(u"* waves"), u"bob", "Pat (14:05): * waves", false, false},
    {u"/me waves", kSys, "", u"", u"", u"", "", true, false},
    {u"/me ", kChan, "", u"", u"", u"", "", true, true},
    {u"/me", kChan, "", kChan, Hint(kStrHelpMe), u"", "", true, false},
    // Mode addresses a channel named first, otherwise the own nickname.
    {u"/mode +i", kChan, "MODE Pat +i\r\n", u"", u"", u"", "", false, false},
    {u"/mode -x", kChan, "MODE Pat -x\r\n", u"", u"", u"", "", false, false},
    {u"/mode #lane +m", kChan, "MODE #lane +m\r\n", u"", u"", u"", "", false, false},
    {u"/MODE &loc +nt", kSys, "MODE &loc +nt\r\n", u"", u"", u"", "", false, false},
    {u"/mode #lane", kChan, "MODE #lane\r\n", u"", u"", u"", "", false, false},
    {u"/mode ", kChan, "", u"", u"", u"", "", true, true},
    {u"/mode", kChan, "", kChan, Hint(kStrHelpMode), u"", "", true, false},
    {u"/nick ", kChan, "", u"", u"", u"", "", true, true},
    {u"/nick Kim", kChan, "NICK Kim\r\n", u"", u"", u"", "", false, false},
    // A nickname IRC cannot carry is refused, the typed line kept for mending.
    {u"/nick :ni:ck", kChan, "", u"", u"", u"", "", true, true},
    {u"/nick ni ck", kChan, "", u"", u"", u"", "", true, true},
    // Part: a channel goes through the server, with "#" added when missing.
    {u"/part #chan", kChan, "PART #chan\r\n", u"", u"", u"", "", false, false},
    {u"/part carol", kChan, "PART #carol\r\n", u"", u"", u"", "", false, false},
    {u"/part ", kChan, "", u"", u"", u"", "", true, true},
    {u"/part #chan gone fishing", kSys, "PART #chan :gone fishing\r\n", u"", u"", u"", "", false,
     false},
    {u"/part carol bye", kChan, "PART #carol :bye\r\n", u"", u"", u"", "", false, false},
    // Without an argument: the current channel.
    {u"/part", kChan, "PART #chan\r\n", u"", u"", u"", "", false, false},
    {u"/PART", kSys, "", kSys, Hint(kStrHelpPart), u"", "", true, false},
    // "System" is never parted, in any case of its name.
    {u"/part system", kChan, "", u"", u"", u"", "", true, true},
    {u"/part SYSTEM", kSys, "", u"", u"", u"", "", true, true},
    // Query: a tab of its own, nothing sent.
    {u"/query #x", kChan, "", u"", u"", u"", "", true, true},
    {u"/query ", kChan, "", u"", u"", u"", "", true, true},
    {u"/query carol", kChan, "", u"carol", Green(u"* Now talking with carol"), u"carol",
     "* Now talking with carol", false, false},
    {u"/query", kChan, "", kChan, Hint(kStrHelpQuery), u"", "", true, false},
    // Version: the info line in the current tab, the log in the target's.
    {u"/ver bob", kChan, "PRIVMSG bob :\x01VERSION\x01\r\n", kChan,
     Green(u"* Requesting version of bob"), u"bob", "* Requesting version of bob", false, false},
    {u"/version bob", kSys, "PRIVMSG bob :\x01VERSION\x01\r\n", kSys,
     Green(u"* Requesting version of bob"), u"bob", "* Requesting version of bob", false, false},
    // Without a tab of the target's there is no log to write.
    {u"/ver carol", kChan, "PRIVMSG carol :\x01VERSION\x01\r\n", kChan,
     Green(u"* Requesting version of carol"), u"", "", false, false},
    {u"/ver ", kChan, "", u"", u"", u"", "", true, true},
    {u"/version ", kChan, "", u"", u"", u"", "", true, true},
    {u"/whois bob", kChan, "WHOIS bob\r\n", u"", u"", u"", "", false, false},
    {u"/whois ", kChan, "", u"", u"", u"", "", true, true},
    // Words the client does not know go out raw, whatever their first letter.
    {u".hello", kChan, "hello\r\n", u"", u"", u"", "", false, false},
    {u"/Wallops x y", kChan, "Wallops x y\r\n", u"", u"", u"", "", false, false},
    {u"/quitx", kChan, "quitx\r\n", u"", u"", u"", "", false, false},
    {u"/mo", kChan, "mo\r\n", u"", u"", u"", "", false, false},
    // Server queries; those that take a channel take the current one when none is given.
    {u"/list", kChan, "LIST\r\n", u"", u"", u"", "", false, false},
    {u"/LIST >10", kSys, "LIST >10\r\n", u"", u"", u"", "", false, false},
    {u"/motd", kChan, "MOTD\r\n", u"", u"", u"", "", false, false},
    {u"/motd irc.b.net", kChan, "MOTD irc.b.net\r\n", u"", u"", u"", "", false, false},
    {u"/names #other", kChan, "NAMES #other\r\n", u"", u"", u"", "", false, false},
    {u"/names", kChan, "NAMES #chan\r\n", u"", u"", u"", "", false, false},
    {u"/names", u"bob", "", u"bob", Hint(kStrHelpNames), u"", "", true, false},
    {u"/who #chan", kSys, "WHO #chan\r\n", u"", u"", u"", "", false, false},
    {u"/who", kChan, "WHO #chan\r\n", u"", u"", u"", "", false, false},
    {u"/who", kSys, "", kSys, Hint(kStrHelpWho), u"", "", true, false},
    {u"/whowas bob", kChan, "WHOWAS bob\r\n", u"", u"", u"", "", false, false},
    {u"/whowas", kChan, "", kChan, Hint(kStrHelpWhowas), u"", "", true, false},
    {u"/whois", kChan, "", kChan, Hint(kStrHelpWhois), u"", "", true, false},
    // Channel operations: the current channel, several nicknames as MODES allows (3 here).
    {u"/invite carol", kChan, "INVITE carol #chan\r\n", u"", u"", u"", "", false, false},
    {u"/invite carol #x", kSys, "INVITE carol #x\r\n", u"", u"", u"", "", false, false},
    {u"/invite carol", kSys, "", kSys, Hint(kStrHelpInvite), u"", "", true, false},
    {u"/invite", kChan, "", kChan, Hint(kStrHelpInvite), u"", "", true, false},
    {u"/kick bob", kChan, "KICK #chan bob\r\n", u"", u"", u"", "", false, false},
    {u"/kick bob take a break", kChan, "KICK #chan bob :take a break\r\n", u"", u"", u"", "",
     false, false},
    {u"/kick", kChan, "", kChan, Hint(kStrHelpKick), u"", "", true, false},
    {u"/kick bob", u"bob", "", u"bob", Hint(kStrHelpKick), u"", "", true, false},
    {u"/op bob", kChan, "MODE #chan +o bob\r\n", u"", u"", u"", "", false, false},
    {u"/op a  b c d", kChan, "MODE #chan +ooo a b c\r\nMODE #chan +o d\r\n", u"", u"", u"", "",
     false, false},
    {u"/deop bob", kChan, "MODE #chan -o bob\r\n", u"", u"", u"", "", false, false},
    {u"/voice a b", kChan, "MODE #chan +vv a b\r\n", u"", u"", u"", "", false, false},
    {u"/devoice bob", kChan, "MODE #chan -v bob\r\n", u"", u"", u"", "", false, false},
    {u"/ban bob", kChan, "MODE #chan +b bob\r\n", u"", u"", u"", "", false, false},
    {u"/ban *!*@spam.net", kChan, "MODE #chan +b *!*@spam.net\r\n", u"", u"", u"", "", false,
     false},
    {u"/unban bob", kChan, "MODE #chan -b bob\r\n", u"", u"", u"", "", false, false},
    {u"/op", kChan, "", kChan, Hint(kStrHelpOp), u"", "", true, false},
    {u"/op bob", kSys, "", kSys, Hint(kStrHelpOp), u"", "", true, false},
    {u"/ban ", kChan, "", kChan, Hint(kStrHelpBan), u"", "", true, false},
    // CTCP: the request in capitals, its info line here and in the nickname's log.
    {u",ctcp bob ping", kChan, "PRIVMSG bob :\x01PING\x01\r\n", kChan,
     Green(u"* Sending CTCP PING to bob"), u"bob", "* Sending CTCP PING to bob", false, false},
    {u"/ctcp bob clientinfo now", kSys, "PRIVMSG bob :\x01" "CLIENTINFO now\x01\r\n", kSys,
     Green(u"* Sending CTCP CLIENTINFO to bob"), u"bob", "* Sending CTCP CLIENTINFO to bob",
     false, false},
    {u"/ctcp bob", kChan, "", kChan, Hint(kStrHelpCtcp), u"", "", true, false},
    // Raw lines, services and messages.
    {u"/quote PRIVMSG bob :x y", kChan, "PRIVMSG bob :x y\r\n", u"", u"", u"", "", false, false},
    {u"/RAW who", kChan, "who\r\n", u"", u"", u"", "", false, false},
    {u"/raw", kChan, "", kChan, Hint(kStrHelpQuote), u"", "", true, false},
    {u"/ns identify secret", kChan, "PRIVMSG NickServ :identify secret\r\n", u"", u"", u"", "",
     false, false},
    {u"/cs op #chan", kSys, "PRIVMSG ChanServ :op #chan\r\n", u"", u"", u"", "", false, false},
    {u"/ms read 1", kChan, "PRIVMSG MemoServ :read 1\r\n", u"", u"", u"", "", false, false},
    {u"/ns", kChan, "", kChan, Hint(kStrHelpServices), u"", "", true, false},
    {u"/privmsg bob hi  there", kChan, "PRIVMSG bob :hi  there\r\n", u"", u"", u"", "", false,
     false},
    {u"/privmsg bob", kChan, "", kChan, Hint(kStrHelpMsg), u"", "", true, false},
    {u"/msg", kChan, "", kChan, Hint(kStrHelpMsg), u"", "", true, false},
    {u"/back", kChan, "AWAY\r\n", u"", u"", u"", "", false, false},
    // Quit: the reason given, or the program's own.
    {u"/quit", kChan, "QUIT :Zuvek - bye bye!\r\n", u"", u"", u"", "", false, false},
    {u"/quit see you", kChan, "QUIT :see you\r\n", u"", u"", u"", "", false, false},
    // Help: the list, or one command's line, in the current tab.
    {u"/help kick", kChan, "", kChan, Hint(kStrHelpKick), u"", "", false, false},
    {u"/HELP /Raw", kSys, "", kSys, Hint(kStrHelpQuote), u"", "", false, false},
    {u"/help frob", kChan, "", kChan, Green(u"* There is no command /frob; /help lists them"),
     u"", "", false, false},
    // Plain text: to the current tab, echoed with its markup, logged as typed.
    {u"hello there", kChan, "PRIVMSG #chan :hello there\r\n", kChan, Message(u"hello there"),
     kChan, "Pat (14:05): hello there", false, false},
    {u"a<b> & c", u"bob", "PRIVMSG bob :a<b> & c\r\n", u"bob", Message(u"a&lt;b&gt; & c"),
     u"bob", "Pat (14:05): a<b> & c", false, false},
    {u"hello", kSys, "", u"", u"", u"", "", true, true},
    {u"#chan is fine", kChan, "PRIVMSG #chan :#chan is fine\r\n", kChan,
     Message(u"#chan is fine"), kChan, "Pat (14:05): #chan is fine", false, false},
};
// clang-format on

class TypedLineTest : public CommandTest {};

TEST_F(TypedLineTest, EveryFormDoesWhatItShould) {
  for (const TypedLine& line : kTypedLines) {
    SCOPED_TRACE(Utf16ToUtf8(line.typed) + " in " + Utf16ToUtf8(line.current));
    Reset();
    Connect();
    Open(u"#chan");
    Open(u"bob");
    C().tabs.SelectTabByName(line.current);
    std::map<std::u16string, size_t> before;
    for (int i = 0; i < C().tabs.TabCount(); ++i) {
      before[C().tabs.TabName(i)] = C().tabs.Tab(i).view->Lines().size();
    }

    Type(line.typed);

    EXPECT_EQ(Wire(), line.wire);
    EXPECT_EQ(C().input.Text(), line.kept ? line.typed : u"");
    EXPECT_EQ(C().shell.beeps, line.beep ? 1 : 0);
    EXPECT_EQ(C().history.back(), line.typed);  // recorded whatever became of it
    for (int i = 0; i < C().tabs.TabCount(); ++i) {
      const std::u16string name = C().tabs.TabName(i);
      const size_t added = C().tabs.Tab(i).view->Lines().size() - before[name];
      if (name == line.echoTab) {
        EXPECT_EQ(added, 1u) << Utf16ToUtf8(name);
        EXPECT_EQ(LastLineOf(name), line.echo);
      } else {
        EXPECT_EQ(added, 0u) << "unexpected line in " << Utf16ToUtf8(name);
      }
    }
    if (line.logTab.empty()) {
      EXPECT_FALSE(AnyLogFile());
    } else {
      EXPECT_EQ(LogOf(line.logTab), Logged(line.log));
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logFolder_),
                              std::filesystem::directory_iterator()),
                1);
    }
  }
}

TEST_F(CommandTest, WithTenTabsJoinAndQueryReportInSystemAndKeepTheInput) {
  Connect();
  for (int i = 1; i < kMaxTabs; ++i) Open(u"#c" + std::u16string(1, char16_t(u'0' + i)));
  struct Refusal {
    std::u16string typed;
    std::u16string name;
  };
  const Refusal refusals[] = {{u"/join #x", u"#x"}, {u"/j x", u"#x"}, {u"/query carol", u"carol"}};
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(Utf16ToUtf8(refusal.typed));
    Type(refusal.typed);
    EXPECT_EQ(Wire(), "");
    EXPECT_EQ(C().input.Text(), refusal.typed);
    EXPECT_EQ(C().shell.beeps, 0);
    EXPECT_EQ(LastLineOf(u"System"),
              Red(u"* Failed to join " + refusal.name + u", too many channels created"));
    EXPECT_EQ(C().tabs.TabCount(), kMaxTabs);
  }
  EXPECT_FALSE(AnyLogFile());
}

TEST_F(CommandTest, QueryTwiceMakesOneTabWithTwoLines) {
  Type(u"/query bob");
  Type(u"/query Bob");
  EXPECT_EQ(C().tabs.TabCount(), 2);
  EXPECT_EQ(C().tabs.CurrentTabName(), u"bob");
  const auto& lines = C().tabs.Tab(1).view->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Text(), Green(u"* Now talking with bob"));
  EXPECT_EQ(lines[1].Text(), Green(u"* Now talking with Bob"));
}

TEST_F(CommandTest, QueryWithAMessageSendsItAsIfTypedInTheNewTab) {
  Connect();
  Open(u"#chan");
  Type(u"/QUERY carol hi  there");
  EXPECT_EQ(Wire(), "PRIVMSG carol :hi  there\r\n");
  EXPECT_EQ(C().tabs.CurrentTabName(), u"carol");
  const auto& lines = C().tabs.Tab(C().tabs.FindTab(u"carol")).view->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Text(), Green(u"* Now talking with carol"));
  EXPECT_EQ(lines[1].Text(), Message(u"hi  there"));
  EXPECT_EQ(LogOf(u"carol"), Logged("* Now talking with carol") + "Pat (14:05): hi  there\r\n");
  // A long one is split as any message is.
  Type(u"/query carol " + Words(120));
  EXPECT_GT(C().tabs.Tab(C().tabs.FindTab(u"carol")).view->Lines().size(), 4u);
}

// Commands the window carries out, and the links /server hands it.
TEST_F(CommandTest, WindowCommandsAndServerLinks) {
  struct Case {
    std::u16string typed;
    std::vector<WindowCommand> commands;
    std::u16string link;  // what /server asked for, "" for nothing
    bool hint;            // the usage line instead
  };
  const Case cases[] = {
      {u"/connect", {WindowCommand::kConnect}, u"", false},
      {u"/Disconnect", {WindowCommand::kDisconnect}, u"", false},
      {u"/reconnect", {WindowCommand::kReconnect}, u"", false},
      {u"/close", {WindowCommand::kCloseTab}, u"", false},
      {u"/quit bye", {WindowCommand::kDisconnect}, u"", false},
      {u"/server irc.b.net", {}, u"irc://irc.b.net", false},
      {u"/server irc.b.net 7000", {}, u"irc://irc.b.net:7000", false},
      {u"/server -tls irc.b.net", {}, u"ircs://irc.b.net", false},
      {u"/server irc.b.net 6697 -TLS", {}, u"ircs://irc.b.net:6697", false},
      {u"/server ::1 6667", {}, u"irc://[::1]:6667", false},
      {u"/server ircs://irc.b.net:7000/#x", {}, u"ircs://irc.b.net:7000/#x", false},
      // A link the window does not take, and forms that are none.
      {u"/server bad.host", {}, u"irc://bad.host", true},
      {u"/server", {}, u"", true},
      {u"/server a b c", {}, u"", true},
      {u"/server irc.b.net/#x", {}, u"", true},
      {u"/server ircs://a.net 7000", {}, u"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.typed));
    Reset();
    Open(u"#chan");
    Type(c.typed);
    EXPECT_EQ(C().windowCommands, c.commands);
    EXPECT_EQ(C().servers,
              c.link.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.link});
    EXPECT_EQ(C().input.Text(), c.hint ? c.typed : u"");
    EXPECT_EQ(LastLineOf(u"#chan"), c.hint ? Hint(kStrHelpServer) : u"");
    EXPECT_EQ(C().shell.beeps, 0);
  }
  // A command the window refuses (connecting while connected) beeps and keeps the line.
  C().refuseWindowCommands = 1;
  Type(u"/connect");
  EXPECT_EQ(C().shell.beeps, 1);
  EXPECT_EQ(C().input.Text(), u"/connect");
}

TEST_F(CommandTest, ClearEmptiesTheCurrentTabOnly) {
  Open(u"#other");
  C().tabs.AppendToTab(u"#other", u"kept");
  Open(u"#chan");
  C().tabs.AppendToTab(u"#chan", u"gone");
  Type(u"/CLEAR");
  // Only the menu's line that says so is left.
  EXPECT_EQ(C().tabs.Tab(C().tabs.FindTab(u"#chan")).view->Lines().size(), 1u);
  EXPECT_EQ(LastLineOf(u"#chan"), Red(u"Current tab has been cleared."));
  EXPECT_EQ(LastLineOf(u"#other"), u"kept");
}

TEST_F(CommandTest, HelpListsEveryCommandInTheCurrentTab) {
  Open(u"bob");
  Type(u"/help");
  std::u16string names;
  for (const std::u16string& name : CommandNames()) names += (names.empty() ? u"/" : u", /") + name;
  EXPECT_EQ(LastLineOf(u"bob"),
            Green(u"* Commands: " + names + u". /help and a command tells more"));
  EXPECT_NE(names.find(u"/away, /back, /ban, "), std::u16string::npos);
  EXPECT_EQ(CommandNames().size(), 45u);
}

TEST_F(CommandTest, TheHelpPageListsEveryCommand) {
  std::ifstream in(std::string(ZUVEK_SOURCE_DIR) + "/data/zuvek-help.htm");
  ASSERT_TRUE(in);
  const std::string page(std::istreambuf_iterator<char>(in), {});
  for (const std::u16string& name : CommandNames()) {
    const std::string word = "<code>/" + Utf16ToUtf8(name);
    EXPECT_TRUE(page.find(word + " ") != std::string::npos ||
                page.find(word + "<") != std::string::npos)
        << word;
  }
}

// The channel's MODES decides how many nicknames go in one MODE.
TEST_F(CommandTest, OpGroupsAsTheServersModesAllow) {
  Connect();
  Open(u"#chan");
  C().session.FeedReceived(":irc.a.net 005 Pat MODES=2 :are supported by this server\r\n");
  Type(u"/voice a b c");
  EXPECT_EQ(Wire(), "MODE #chan +vv a b\r\nMODE #chan +v c\r\n");
}

TEST_F(CommandTest, PartOfAnOpenConversationClosesItWithoutTheServer) {
  Connect();
  Open(u"#chan");
  Open(u"Bob");
  C().tabs.SelectTabByName(u"#chan");
  Type(u"/part bob");
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(C().tabs.FindTab(u"bob"), -1);
  EXPECT_EQ(C().tabs.CurrentTabName(), u"System");
  EXPECT_EQ(C().input.Text(), u"");
  // Without such a tab the name is taken for a channel.
  Type(u"/part bob");
  EXPECT_EQ(Wire(), "PART #bob\r\n");
}

TEST_F(CommandTest, NickBeforeTheWelcomeAlsoChangesTheStoredNickname) {
  Connect();
  C().registered = false;
  Type(u"/nick Kim");
  EXPECT_EQ(Wire(), "NICK Kim\r\n");
  EXPECT_EQ(Preferences().GetNick(), u"Kim");
  EXPECT_EQ(C().session.OwnNick(), "Kim");

  C().registered = true;
  Type(u"/nick Lee");
  EXPECT_EQ(Wire(), "NICK Lee\r\n");
  EXPECT_EQ(Preferences().GetNick(), u"Kim");  // until the server confirms it
  EXPECT_EQ(C().session.OwnNick(), "Kim");
}

TEST_F(CommandTest, WhileDisconnectedTextIsEchoedAndLoggedButNotSent) {
  Open(u"#chan");
  Type(u"anyone?");
  EXPECT_EQ(LastLineOf(u"#chan"), Message(u"anyone?"));
  EXPECT_EQ(LogOf(u"#chan"), Logged("Pat (14:05): anyone?"));
  EXPECT_EQ(C().input.Text(), u"");
  Type(u"/me sighs");
  EXPECT_EQ(LastLineOf(u"#chan"), Action(u"* sighs"));
}

TEST_F(CommandTest, LoggingOffWritesNoFile) {
  Preferences().SetLogging(0);
  Connect();
  Open(u"#chan");
  Type(u"hello");
  Type(u"/topic");
  Type(u"/query carol");
  EXPECT_EQ(Wire(), "PRIVMSG #chan :hello\r\nTOPIC #chan\r\n");
  EXPECT_FALSE(AnyLogFile());
}

TEST_F(CommandTest, FormattingCodesReachTheWireAndLogAsTypedAndTheEchoAsMarkup) {
  Connect();
  Open(u"#chan");
  Type(
      u"\x02"
      u"bold\x02 and \x03"
      u"4red");
  EXPECT_EQ(Wire(),
            "PRIVMSG #chan :\x02"
            "bold\x02 and \x03"
            "4red\r\n");
  EXPECT_EQ(LogOf(u"#chan"), Logged("Pat (14:05): \x02"
                                    "bold\x02 and \x03"
                                    "4red"));
  // Escaped first, then the codes become tags.
  EXPECT_EQ(LastLineOf(u"#chan"), Message(IrcCodesToMarkup(EscapeMarkup(u"\x02"
                                                                        u"bold\x02 and \x03"
                                                                        u"4red"))));
  EXPECT_NE(LastLineOf(u"#chan").find(u"<b>"), std::u16string::npos);
}

TEST_F(CommandTest, ArgumentsAreSentInTheServersCodePage) {
  Connect();
  Open(u"#caf\u00e9");
  Preferences().SetCodePage(1252);
  Type(u"\u00e9t\u00e9 \u20ac");
  EXPECT_EQ(Wire(), "PRIVMSG #caf\xE9 :\xE9t\xE9 \x80\r\n");
  // A character the code page lacks is sent as "?".
  Type(u"/msg bob \u4e2d");
  EXPECT_EQ(Wire(), "PRIVMSG bob :?\r\n");
  // The log is UTF-8 whatever the server's code page.
  EXPECT_EQ(LogOf(u"#caf\u00e9"), Logged("Pat (14:05): \xC3\xA9t\xC3\xA9 \xE2\x82\xAC"));
}

TEST_F(CommandTest, UnknownCodePageSendsNothingButStillEchoes) {
  Connect();
  Open(u"#chan");
  Preferences().SetCodePage(12345);
  Type(u"hello");
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(LastLineOf(u"#chan"), Message(u"hello"));
}

// A long message goes out in lines that each fit 512 bytes once the server has put the
// longest usual prefix in front (the server has not told the own user and host here); the
// lines' texts are the text typed, and each is echoed and logged on its own.
struct LongLine {
  const char* name;
  std::u16string typed;
  int codePage;
  std::u16string text;   // what the lines carry between them
  std::string command;   // "PRIVMSG bob", ...
  bool action;
  enum Echo { kNone, kMessage, kAction, kNotice } echo;
  LineSource source;
};

TEST_F(CommandTest, LongMessagesGoOutInLinesThatFitAndEachIsEchoedAsSent) {
  const std::u16string accents(600, u'\u00e9');
  const std::u16string cjk = [] {
    std::u16string text;
    for (int i = 0; i < 150; ++i) text += u"\u65e5\u672c\u8a9e ";
    return text;
  }();
  const std::u16string xs(1500, u'x');
  const std::vector<LongLine> cases = {
      {"plain accents", accents, 65001, accents, "PRIVMSG #chan", false, LongLine::kMessage,
       LineSource::kInputLine},
      {"plain CJK in CP932", cjk, 932, cjk, "PRIVMSG #chan", false, LongLine::kMessage,
       LineSource::kInputLine},
      {"me", u"/me " + Words(120), 65001, Words(120), "PRIVMSG #chan", true, LongLine::kAction,
       LineSource::kInputLine},
      {"notice", u"/notice bob " + Words(100), 65001, Words(100), "NOTICE bob", false,
       LongLine::kNotice, LineSource::kInputLine},
      {"msg without a blank", u"/msg bob " + xs, 65001, xs, "PRIVMSG bob", false, LongLine::kNone,
       LineSource::kInputLine},
      {"after connect", u"/msg bob " + Words(100), 65001, Words(100), "PRIVMSG bob", false,
       LongLine::kNone, LineSource::kAfterConnect},
  };
  const size_t prefix = std::string(":Pat!@ ").size() + kAssumedUserBytes + kAssumedHostBytes;
  for (const LongLine& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Connect();
    Preferences().SetCodePage(c.codePage);
    Open(u"bob");
    Open(u"#chan");
    if (c.source == LineSource::kInputLine) {
      Type(c.typed);
    } else {
      InterpretLine(C(), c.typed, c.source);
    }

    const std::string head = c.command + " :" + (c.action ? "\x01" "ACTION " : "");
    const std::string tail = std::string(c.action ? "\x01" : "") + "\r\n";
    std::vector<std::u16string> parts;
    const std::string wire = Wire();
    for (size_t at = 0; at < wire.size();) {
      const size_t end = wire.find("\r\n", at) + 2;
      const std::string line = wire.substr(at, end - at);
      at = end;
      EXPECT_LE(prefix + line.size(), kMaxIrcLineBytes);
      ASSERT_TRUE(line.starts_with(head) && line.ends_with(tail)) << line;
      std::u16string part;
      ASSERT_TRUE(DecodeText(line.substr(head.size(), line.size() - head.size() - tail.size()),
                             static_cast<unsigned>(c.codePage), part));
      parts.push_back(part);
    }
    std::u16string joined;
    for (const std::u16string& part : parts) joined += part;
    EXPECT_GT(parts.size(), 1u);
    EXPECT_TRUE(joined == c.text);

    const auto& lines = C().tabs.Tab(C().tabs.FindTab(u"#chan")).view->Lines();
    std::string log = header_;
    if (c.echo == LongLine::kNone) {
      EXPECT_TRUE(lines.empty());
      EXPECT_FALSE(AnyLogFile());
      continue;
    }
    ASSERT_EQ(lines.size(), parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
      const std::u16string& part = parts[i];
      switch (c.echo) {
        case LongLine::kMessage:
          EXPECT_EQ(lines[i].Text(), Message(MessageTextToMarkup(part)));
          log += "Pat (14:05): " + Utf16ToUtf8(part) + "\r\n";
          break;
        case LongLine::kAction:
          EXPECT_EQ(lines[i].Text(), Action(u"* " + part));
          log += "Pat (14:05): * " + Utf16ToUtf8(part) + "\r\n";
          break;
        case LongLine::kNotice:
          EXPECT_EQ(lines[i].Text(), OutgoingNotice(u"bob", part));
          log += "--> bob (14:05): " + Utf16ToUtf8(part) + "\r\n";
          break;
        case LongLine::kNone:
          break;
      }
    }
    EXPECT_EQ(LogOf(u"#chan"), log);
  }
}

TEST_F(CommandTest, NothingOfAHundredThousandCharactersIsDropped) {
  Connect();
  Open(u"#chan");
  std::u16string text = Words(14000);
  Type(text);
  EXPECT_EQ(C().input.Text(), u"");
  // The log has each line as it was sent (the socket holds only the first of them here).
  std::string log = *LogOf(u"#chan");
  const std::string speaker = "Pat (14:05): ";
  std::string sent;
  size_t lines = 0;
  for (size_t at = log.find(speaker); at != std::string::npos; at = log.find(speaker, at)) {
    at += speaker.size();
    const size_t end = log.find("\r\n", at);
    EXPECT_LE(end - at, C().session.MessageTextRoom("PRIVMSG", "#chan"));
    sent += log.substr(at, end - at);
    ++lines;
  }
  EXPECT_GT(lines, 150u);
  EXPECT_TRUE(sent == Utf16ToUtf8(text));
  EXPECT_TRUE(Wire().starts_with("PRIVMSG #chan :word0 word1 "));
}

TEST_F(CommandTest, AfterConnectLinesLeaveTheInputLineAlone) {
  Connect();
  C().input.SetText(u"half typed");
  InterpretLine(C(), u"/join #a", LineSource::kAfterConnect);
  InterpretLine(C(), u"/mode +x", LineSource::kAfterConnect);
  EXPECT_EQ(Wire(), "JOIN #a\r\nMODE Pat +x\r\n");
  EXPECT_EQ(C().input.Text(), u"half typed");
  // Typed, the same command empties it.
  InterpretLine(C(), u"/join #b");
  EXPECT_EQ(C().input.Text(), u"");
}

TEST_F(CommandTest, NothingHappensWithoutACurrentTabOrText) {
  Connect();
  Open(u"#chan");
  C().tabs.SelectTabByName(u"#nobody");
  Type(u"hello");
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(C().input.Text(), u"hello");
  EXPECT_EQ(C().shell.beeps, 0);
  EXPECT_EQ(C().history.back(), u"");  // not recorded either

  C().tabs.SelectTab(0);
  Type(u"");
  EXPECT_EQ(C().history.back(), u"");
  EXPECT_TRUE(C().menus.items.empty());
}

TEST_F(CommandTest, PlainTextInSystemBeepsAndIsStillRecorded) {
  Type(u"hello");
  EXPECT_EQ(C().shell.beeps, 1);
  EXPECT_EQ(C().input.Text(), u"hello");
  EXPECT_EQ(C().history.back(), u"hello");
  EXPECT_EQ(C().menus.Get(MenuId::kCommands, kHistoryCommands[0]).text, u"hello");
}

TEST_F(CommandTest, RequestTopicOnlyForChannelTabs) {
  Connect();
  for (const std::u16string tab : {u"#", u"bob", u"System"}) {
    if (tab != u"System") Open(tab);
    C().tabs.SelectTabByName(tab);
    RequestTopic(C());
    EXPECT_EQ(Wire(), "") << Utf16ToUtf8(tab);
  }
  Open(u"#ab");
  RequestTopic(C());
  EXPECT_EQ(Wire(), "TOPIC #ab\r\n");
  EXPECT_EQ(LastLineOf(u"#ab"), Green(u"* Requesting channel topic"));
  EXPECT_EQ(LogOf(u"#ab"), Logged("* Requesting channel topic"));
}

TEST_F(CommandTest, LogLineFormats) {
  EXPECT_EQ(FormatLogSpeakerLine(u"bob", u"hi"), u"bob (14:05): hi");
  EXPECT_EQ(FormatLogTimedLine(u"new topic"), u"(14:05): new topic");
  EXPECT_EQ(FormatLogDirectedLine(true, u"bob", u"psst"), u"--> bob (14:05): psst");
  EXPECT_EQ(FormatLogDirectedLine(false, u"bob", u"psst"), u"<-- bob (14:05): psst");
  EXPECT_EQ(FormatLogTextLine(u"* Now talking with bob"), u"* Now talking with bob");
  EXPECT_EQ(VersionRequestText(u"bob"), u"* Requesting version of bob");
}

TEST_F(CommandTest, OnlyOpenTabsOtherThanSystemAreLogged) {
  Open(u"#chan");
  for (const char16_t* name : {u"System", u"system", u"SYSTEM", u"#elsewhere", u"carol"}) {
    EXPECT_FALSE(LogToTab(C().tabs, name, u"x")) << Utf16ToUtf8(name);
  }
  EXPECT_FALSE(AnyLogFile());
  // A name in other letter case is the same tab, with one file.
  EXPECT_TRUE(LogToTab(C().tabs, u"#CHAN", u"x"));
  EXPECT_EQ(LogOf(u"#chan"), Logged("x"));
  EXPECT_EQ(LogOf(u"#CHAN"), std::nullopt);
}

// A log that cannot be written is told in red in "System", once until it is written again.
TEST_F(CommandTest, LogThatCannotBeWrittenIsToldInSystemOnce) {
  Open(u"#chan");
  const std::u16string folder = LogFolder();
  SetLogFolder(folder + u"/missing/Logs");
  const std::u16string file = Utf8ToUtf16(LogFilePath(LogFolder(), u"#chan", LocalNow()));
  const size_t before = C().tabs.Tab(0).view->Lines().size();
  for (int line = 0; line < 3; ++line) EXPECT_TRUE(LogToTab(C().tabs, u"#chan", u"lost"));
  ASSERT_EQ(C().tabs.Tab(0).view->Lines().size(), before + 1);
  EXPECT_EQ(LastLineOf(u"System"),
            Red(u"* The chat log " + file +
                u" cannot be written (No such file or directory); lines are lost until it can, "
                u"and each new line tries again"));
  SetLogFolder(folder);
}

}  // namespace
}  // namespace zuvek
