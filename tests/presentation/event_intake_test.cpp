// The intake: which raw texts become which fields, with which code page, and which codes are
// consumed silently.
#include "presentation/event_intake.h"

#include <gtest/gtest.h>

#include "presentation/line_case.h"
#include "store/preferences.h"

namespace zuvek::test {
namespace {

class EventIntake : public PresentationTest {
 protected:
  // A record as the reader builds it, of a type without handler so the fields stay as the
  // intake left them.
  IrcEvent Unhandled(const IrcPrefix* prefix, const char* raw) {
    IrcEvent event;
    event.type = EvYield;
    event.prefix = prefix;
    event.rawText = raw;
    return event;
  }
};

TEST_F(EventIntake, NullRecordIsIgnored) {
  EXPECT_EQ(DispatchIrcEvent(*window, nullptr), 0);
  EXPECT_EQ(SystemLines(), std::vector<std::u16string>{});
}

TEST_F(EventIntake, PrefixPartsAndRawTextBecomeTheFields) {
  IrcPrefix prefix{"Ann", "ann", "host.example", "#x"};
  IrcEvent event = Unhandled(&prefix, ":hi there");
  EXPECT_EQ(DispatchIrcEvent(*window, &event), 0);
  EXPECT_EQ(event.nick, u"Ann");
  EXPECT_EQ(event.user, u"ann");
  EXPECT_EQ(event.target, u"#x");
  EXPECT_EQ(event.text, u":hi there");  // the trailing parameter keeps its ":"
}

TEST_F(EventIntake, MissingPartsLeaveTheirFieldsAsTheyWere) {
  IrcPrefix prefix{"Ann", nullptr, "host", "#x"};
  IrcEvent event = Unhandled(&prefix, nullptr);
  event.user = u"kept";
  event.text = u"also kept";
  DispatchIrcEvent(*window, &event);
  EXPECT_EQ(event.user, u"kept");
  EXPECT_EQ(event.text, u"also kept");
  EXPECT_EQ(event.nick, u"Ann");
  EXPECT_EQ(event.target, u"#x");
}

TEST_F(EventIntake, WithoutPrefixNothingIsConverted) {
  IrcEvent event = Unhandled(nullptr, "raw");
  event.text = u"ready";
  DispatchIrcEvent(*window, &event);
  EXPECT_EQ(event.text, u"ready");
}

// The current server entry's code page, read for each event: the Preferences dialog may have
// changed it in between. The session's own code page (for quit events) plays no part.
TEST_F(EventIntake, ConvertsWithTheCodePageOfTheMoment) {
  IrcPrefix prefix{"\xc0\xed\xff", nullptr, nullptr, "#\xea\xe0\xed\xe0\xeb"};
  Preferences().SetCodePage(1251);
  IrcEvent cyrillic = Unhandled(&prefix, ":\xcf\xf0\xe8\xe2\xe5\xf2");
  DispatchIrcEvent(*window, &cyrillic);
  EXPECT_EQ(cyrillic.nick, u"Аня");
  EXPECT_EQ(cyrillic.target, u"#канал");
  EXPECT_EQ(cyrillic.text, u":Привет");

  Preferences().SetCodePage(65001);
  IrcPrefix utf8{"J\xc3\xb6rg", nullptr, nullptr, nullptr};
  IrcEvent event = Unhandled(&utf8, "\xe2\x82\xac \xff");
  DispatchIrcEvent(*window, &event);
  EXPECT_EQ(event.nick, u"Jörg");
  EXPECT_EQ(event.text, u"€ \uFFFD");  // an undecodable byte is shown, not dropped
}

TEST_F(EventIntake, UnknownCodePageLeavesTheFieldsButStillDispatches) {
  Preferences().SetCodePage(12345);
  IrcPrefix prefix{"srv", nullptr, nullptr, nullptr};
  IrcEvent event;
  event.type = EvMotdStart;
  event.prefix = &prefix;
  event.rawText = "Pat :- srv Message of the day -";
  event.nick = u"before";
  DispatchIrcEvent(*window, &event);
  EXPECT_EQ(event.nick, u"before");
  EXPECT_EQ(event.text, u"");
  EXPECT_EQ(SystemLines(), std::vector<std::u16string>{u"<font color=\"red\">--------</font>"});
}

TEST_F(EventIntake, LongTextsConvertWhole) {
  const std::string longText = "Pat :" + std::string(6000, 'x');
  IrcPrefix prefix{"srv", nullptr, nullptr, nullptr};
  IrcEvent event;
  event.type = EvMotdLine;
  event.prefix = &prefix;
  event.rawText = longText.c_str();
  DispatchIrcEvent(*window, &event);
  EXPECT_EQ(SystemLines(), std::vector<std::u16string>{u"<font color=\"red\">" +
                                                       std::u16string(6000, u'x') + u"</font>"});
}

TEST_F(EventIntake, CodesWithoutHandlerAreConsumedSilently) {
  OpenTabs({u"#x"});
  IrcPrefix prefix{"Ann", "ann", "host", "#x"};
  for (int32_t type : {17, 23, 30, -1, 35, 1000}) {
    IrcEvent event;
    event.type = type;
    event.prefix = &prefix;
    event.rawText = "Pat #x :text";
    EXPECT_EQ(DispatchIrcEvent(*window, &event), 0) << type;
  }
  EXPECT_EQ(SystemLines(), std::vector<std::u16string>{});
  EXPECT_EQ(Lines(u"#x"), std::vector<std::u16string>{});
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(shell.builtinSounds, 0);
}

TEST_F(EventIntake, MotdEndCodeShowsTheSameSeparatorAsItsStart) {
  for (int32_t type : {EvMotdStart, EvMotdEnd}) {
    IrcEvent event;
    event.type = type;
    Deliver(event);
  }
  EXPECT_EQ(SystemLines(), std::vector<std::u16string>(2, u"<font color=\"red\">--------</font>"));
}

// Every reader-produced code reaches its own handler: one line per code, in the tab it
// belongs to.
TEST_F(EventIntake, EachCodeReachesItsHandler) {
  OpenTabs({u"#x"});
  window->registered = true;  // a nickname in use before the welcome adds a line of its own
  struct Row {
    int32_t type;
    const char* raw;
    std::u16string tab;
  } rows[] = {
      {EvJoin, ":#x", u"#x"},
      {EvPrivmsg, ":hi", u"#x"},
      {EvPart, "#x", u"#x"},
      {EvMode, "#x +o Ann", u"#x"},
      {EvKick, "#x Bob :r", u"#x"},
      {EvTopic, "#x :t", u"#x"},
      {EvTopicReply, "Pat #x :t", u"#x"},
      {EvNotice, ":n", u"#x"},
      {EvMotdLine, "Pat :m", u"System"},
      {EvListItem, "Pat #x 1 :t", u"System"},
      {EvListStart, "Pat", u"System"},
      {EvListEnd, "Pat", u"System"},
      {EvWhoisUser, "Pat Bob u h * :f", u"System"},
      {EvWhoisServer, "Pat Bob s :i", u"System"},
      {EvWhoisOperator, "Pat Bob :op", u"System"},
      {EvWhoisIdle, "Pat Bob 1 2 :i", u"System"},
      {EvWhoisChannels, "Pat Bob :#x", u"System"},
      {EvWhoisHost, "Pat Bob :h", u"System"},
      {EvNickCollision, "Pat :c", u"System"},
      {EvNickInUse, "* Pat :u", u"System"},
      {EvErroneousNick, "* P :e", u"System"},
      {EvError, ":e", u"System"},
      {EvInvite, "Pat :#x", u"System"},
  };
  for (const Row& row : rows) {
    const size_t before = Lines(row.tab).size();
    IrcPrefix prefix{"Ann", "ann", "host", "#x"};
    IrcEvent event;
    event.type = row.type;
    event.prefix = &prefix;
    event.rawText = row.raw;
    Deliver(event);
    EXPECT_EQ(Lines(row.tab).size(), before + 1) << "code " << row.type;
  }
}

}  // namespace
}  // namespace zuvek::test
