// The new-message sound and the private-message sound and bubble.
#include "presentation/alerts.h"

#include <gtest/gtest.h>

#include "ports/shell_port.h"
#include "presentation/line_case.h"
#include "store/preferences.h"
#include "view/markup.h"

namespace zuvek::test {
namespace {

// Keeps the shell calls in the order they came, which the bubble replacement depends on.
class OrderedShell final : public ShellPort {
 public:
  void Beep() override { calls.push_back("beep"); }
  void PlaySoundFile(std::u16string_view path) override {
    calls.push_back("file " + Utf16ToUtf8(path));
  }
  void PlayBuiltinSound() override { calls.push_back("builtin"); }
  void AddNotification(const ShellNotification& notification) override {
    calls.push_back("add " + std::to_string(notification.id));
    added.push_back(notification);
  }
  void RemoveNotification(unsigned id) override { calls.push_back("remove " + std::to_string(id)); }
  void BringToFront() override { calls.push_back("front"); }
  void RequestAttention() override { calls.push_back("attention"); }
  void SetClipboardText(std::u16string_view, bool) override { calls.push_back("clipboard"); }
  InputPanelInfo GetInputPanelInfo() override { return {}; }

  std::vector<std::string> calls;
  std::vector<ShellNotification> added;
};

struct SoundCase {
  std::string name;
  int32_t enabled;
  std::u16string file;
  std::vector<std::string> calls;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class Sounds : public PresentationTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(Sounds, NewMessageSound) {
  Preferences().SetNewMsgSound(GetParam().enabled);
  Preferences().SetSndFile(GetParam().file);
  // The private settings must not matter here.
  Preferences().SetPvtMsgSound(1 - GetParam().enabled);
  Preferences().SetPvtSndFile(u"private.wav");
  OrderedShell ordered;
  PlayNewMessageSound(ordered);
  EXPECT_EQ(ordered.calls, GetParam().calls);
}

TEST_P(Sounds, PrivateMessageSound) {
  Preferences().SetPvtMsgSound(GetParam().enabled);
  Preferences().SetPvtSndFile(GetParam().file);
  Preferences().SetNewMsgSound(1 - GetParam().enabled);
  Preferences().SetSndFile(u"channel.wav");
  Preferences().SetPvtBalloon(0);
  OrderedShell ordered;
  IrcEvent event;
  event.nick = u"Ann";
  const std::u16string markup = u"hi";
  AlertPrivateMessage(ordered, false, &event, &markup);
  EXPECT_EQ(ordered.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Sounds,
    ::testing::Values(
        SoundCase{"OffWithoutFile", 0, u"", {}},
        SoundCase{"OffWithFile", 0, u"/sounds/ding.wav", {}},
        SoundCase{"OnWithoutFilePlaysTheBuiltIn", 1, u"", {"builtin"}},
        SoundCase{"OnWithFile", 1, u"/sounds/ding.wav", {"file /sounds/ding.wav"}},
        // A name without a folder, as the default "message.wav", is the program's own file.
        SoundCase{"OnWithTheDefaultName",
                  1,
                  u"message.wav",
                  {"file " ZUVEK_BINARY_DIR "/share/zuvek/message.wav"}},
        SoundCase{"OnWithARelativePath", 1, u"sounds/ding.wav", {"file sounds/ding.wav"}},
        // A missing file is the shell's to stay silent about: no fallback.
        SoundCase{"OnWithMissingFile", 1, u"/nowhere/none.wav", {"file /nowhere/none.wav"}}),
    [](const auto& info) { return info.param.name; });

class PrivateBubble : public PresentationTest {
 protected:
  PrivateBubble() { Preferences().SetPvtSndFile(u"/sounds/pvt.wav"); }
  IrcEvent From(std::u16string nick, std::u16string text) {
    IrcEvent event;
    event.type = EvPrivmsg;
    event.nick = std::move(nick);
    event.text = std::move(text);
    return event;
  }
  OrderedShell ordered;
};

TEST_F(PrivateBubble, InTheBackgroundReplacesTheBubble) {
  IrcEvent first = From(u"Ann", u"hi");
  const std::u16string firstMarkup = u"hi";
  AlertPrivateMessage(ordered, false, &first, &firstMarkup);
  IrcEvent second = From(u"Bob",
                         u"\x02"
                         u"look <here>");
  const std::u16string secondMarkup = u"<b>look &lt;here&gt;</b>";
  AlertPrivateMessage(ordered, false, &second, &secondMarkup);

  EXPECT_EQ(ordered.calls,
            (std::vector<std::string>{"file /sounds/pvt.wav", "remove 10320", "add 10320",
                                      "file /sounds/pvt.wav", "remove 10320", "add 10320"}));
  ASSERT_EQ(ordered.added.size(), 2u);
  const ShellNotification& bubble = ordered.added[1];
  EXPECT_EQ(bubble.id, 10320u);
  EXPECT_EQ(bubble.title, u"Zuvek: Private Message");
  EXPECT_EQ(bubble.durationSeconds, 10);
  EXPECT_EQ(bubble.openCommand, 200u);
  EXPECT_EQ(bubble.hideCommand, 201u);
  EXPECT_EQ(bubble.htmlBody,
            u"<html><body><p><b>Bob:</b></p><p><b>look &lt;here&gt;</b></p><input "
            u"type=\"button\" value=\"Open\" name=\"cmd:200\"><input type=\"button\" "
            u"value=\"Hide\" name=\"cmd:201\"></body></html>");
  // The plain fields carry the text as sent, without its codes, for shells without HTML.
  EXPECT_EQ(bubble.sender, u"Bob");
  EXPECT_EQ(bubble.message, u"look <here>");
}

TEST_F(PrivateBubble, NicknameCannotAddMarkupToTheBody) {
  IrcEvent event = From(u"<i>Ann", u"hi");
  const std::u16string markup = u"hi";
  AlertPrivateMessage(ordered, false, &event, &markup);
  ASSERT_EQ(ordered.added.size(), 1u);
  EXPECT_TRUE(ordered.added[0].htmlBody.starts_with(u"<html><body><p><b>&lt;i&gt;Ann:</b></p>"));
}

TEST_F(PrivateBubble, NoneWhileTheWindowIsActive) {
  IrcEvent event = From(u"Ann", u"hi");
  const std::u16string markup = u"hi";
  AlertPrivateMessage(ordered, true, &event, &markup);
  EXPECT_EQ(ordered.calls, std::vector<std::string>{"file /sounds/pvt.wav"});
}

TEST_F(PrivateBubble, NoneWhenSwitchedOffOrWithoutEvent) {
  IrcEvent event = From(u"Ann", u"hi");
  const std::u16string markup = u"hi";
  AlertPrivateMessage(ordered, false, nullptr, &markup);
  AlertPrivateMessage(ordered, false, &event, nullptr);
  Preferences().SetPvtBalloon(0);
  AlertPrivateMessage(ordered, false, &event, &markup);
  EXPECT_EQ(ordered.calls, std::vector<std::string>(3, "file /sounds/pvt.wav"));
}

// Through the reader and the message handler: the window's activation decides.
TEST_F(PresentationTest, ReceivedPrivateMessageRaisesTheBubbleOnlyInTheBackground) {
  window->windowActive = true;
  Receive(":Ann!ann@host PRIVMSG Pat :first\r\n");
  EXPECT_TRUE(shell.notifications.empty());
  EXPECT_EQ(shell.builtinSounds, 1);

  window->windowActive = false;
  Receive(
      ":Ann!ann@host PRIVMSG Pat :\x03"
      "4second <one>\r\n");
  ASSERT_EQ(shell.notifications.size(), 1u);
  EXPECT_EQ(shell.removedNotifications, std::vector<unsigned>{10320});
  EXPECT_EQ(shell.notifications[0].message, u"second <one>");
  // The body carries the message as the tab shows it.
  const std::u16string markup =
      IrcCodesToMarkup(EscapeMarkup(u"\x03"
                                    u"4second <one>"));
  EXPECT_TRUE(Lines(u"Ann").back().ends_with(markup));
  EXPECT_NE(shell.notifications[0].htmlBody.find(u"<p>" + markup + u"</p>"), std::u16string::npos);
  EXPECT_EQ(shell.builtinSounds, 2);
}

// The conversation opened behind the current tab; the bubble's "Open" brings it up.
TEST_F(PresentationTest, TheBubblesOpenShowsTheConversationOfItsMessage) {
  OpenTabs({u"#x"});
  window->tabs.SelectTabByName(u"#x");
  window->windowActive = false;
  Receive(":Ann!ann@host PRIVMSG Pat :psst\r\n");
  Receive(":Kim!kim@host PRIVMSG Pat :later\r\n");
  EXPECT_EQ(window->tabs.CurrentTabName(), u"#x");
  window->OnCommand(kCmdNotificationOpen);
  EXPECT_EQ(shell.broughtToFront, 1);
  EXPECT_EQ(window->tabs.CurrentTabName(), u"Kim");
  // A conversation closed since brings only the window up.
  window->tabs.RemoveTab(u"Kim");
  window->tabs.SelectTabByName(u"#x");
  window->OnCommand(kCmdNotificationOpen);
  EXPECT_EQ(window->tabs.CurrentTabName(), u"#x");
}

}  // namespace
}  // namespace zuvek::test
