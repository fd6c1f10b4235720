#include "presentation/line_templates.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/text_format.h"
#include "store/preferences.h"
#include "support/fake_locale.h"
#include "view/markup.h"

namespace zuvek {
namespace {

constexpr char16_t kBold = 2;
constexpr char16_t kColour = 3;

// "NickColours" for the lifetime of the object.
class ScopedNickColours {
 public:
  explicit ScopedNickColours(int32_t on) : outer_(Preferences().GetNickColours()) {
    Preferences().SetNickColours(on);
  }
  ~ScopedNickColours() { Preferences().SetNickColours(outer_); }

 private:
  int32_t outer_;
};

// The templates' own forms, every nickname in the one blue: the colours are tested apart.
class LineTemplatesTest : public ::testing::Test {
 protected:
  test::ScopedFakeLocale clock{u"14:05"};
  ScopedNickColours blue{0};
};

TEST(NickColours, AFixedHashOfTheNameWithItsLettersFolded) {
  // Fixed for good: the same name has the same colour in every run, build and network.
  const std::pair<std::u16string, size_t> known[] = {
      {u"alice", 7},     {u"bob", 4},       {u"carol", 2}, {u"dave", 15},
      {u"ChanServ", 13}, {u"NickServ", 14}, {u"[m]x", 0},  {u"\u00dcnal", 1},
  };
  for (const auto& [nick, index] : known)
    EXPECT_EQ(NickColourIndex(nick), index) << Utf16ToUtf8(nick);
  EXPECT_EQ(NickColourIndex(u"BOB"), NickColourIndex(u"bob"));
  EXPECT_EQ(NickColourIndex(u"cHaNsErV"), NickColourIndex(u"ChanServ"));
  // A handful of names spread over the palette rather than sharing a colour.
  std::set<size_t> used;
  for (const auto& [nick, index] : known) used.insert(NickColourIndex(nick));
  EXPECT_GE(used.size(), 7u);
}

TEST(NickColours, EveryColourReadsOnTheChatBackground) {
  std::set<Colour> distinct;
  for (const Colour colour : kNickPalette) {
    EXPECT_GE(ContrastRatio(colour, kWhite), 4.5) << std::hex << colour;
    distinct.insert(colour);
  }
  EXPECT_EQ(distinct.size(), kNickPalette.size());
}

TEST(NickColours, TheOwnNickAndTheSettingOffKeepTheBlue) {
  test::ScopedFakeLocale clock{u"14:05"};
  const ScopedNickColours on(1);
  const std::u16string bob = MarkupColourValue(kNickPalette[NickColourIndex(u"Bob")]);
  EXPECT_EQ(NickColourValue(u"Bob", u"Pat"), bob);
  EXPECT_EQ(NickColourValue(u"Pat", u"Pat"), u"blue");
  EXPECT_EQ(NickColourValue(u"PAT", u"pat"), u"blue");
  // Each template writes the nickname in its colour.
  for (const std::u16string& line :
       {FormatMessageLine(u"Bob", u"hi", u"Pat"), FormatActionLine(u"Bob", u"waves"),
        FormatDirectedLine(u"Bob", u"note", false), FormatDirectedLine(u"Bob", u"note", true)}) {
    EXPECT_EQ(line.rfind(u"<font color=\"" + bob + u"\">", 0), 0u) << Utf16ToUtf8(line);
  }
  EXPECT_EQ(FormatMessageLine(u"Pat", u"hi", u"Pat").rfind(u"<font color=\"blue\">Pat ", 0), 0u);

  const ScopedNickColours off(0);
  EXPECT_EQ(NickColourValue(u"Bob", u"Pat"), u"blue");
  EXPECT_EQ(FormatMessageLine(u"Bob", u"hi", u"Pat").rfind(u"<font color=\"blue\">Bob ", 0), 0u);
}

TEST_F(LineTemplatesTest, TimeStampComesFromTheLocale) {
  EXPECT_EQ(FormatTimeStamp(), u"14:05");
  clock.locale.timeStamp = u"9:05";
  EXPECT_EQ(FormatTimeStamp(), u"9:05");
}

TEST_F(LineTemplatesTest, ExactFormsAndBlanks) {
  EXPECT_EQ(FormatMessageLine(u"Bob", u"hi there", u"Pat"),
            u"<font color=\"blue\">Bob </font><font color=\"gray\">(14:05)</font>: hi there");
  EXPECT_EQ(FormatActionLine(u"Bob", u"waves"),
            u"<font color=\"blue\">Bob </font><font color=\"gray\">(14:05)</font>:"
            u"<font color=\"orange\">waves</font>");
  EXPECT_EQ(FormatSystemNoticeLine(u"a<b>"), u"<font color=\"red\">a&lt;b&gt;</font>");
  EXPECT_EQ(FormatInfoLine(u"* Now talking in #c"),
            u"<font color=\"green\">* Now talking in #c</font>");
  EXPECT_EQ(
      FormatTopicLine(u"the <topic>"),
      u"<font color=\"blue\">(14:05)</font>: <font color=\"purple\">the &lt;topic&gt;</font>");
  EXPECT_EQ(FormatDirectedLine(u"Bob", u"note", false),
            u"<font color=\"blue\"><-- Bob </font><font color=\"gray\">(14:05)</font>:"
            u"<font color=\"maroon\"> note</font>");
  EXPECT_EQ(FormatDirectedLine(u"Bob", u"note", true),
            u"<font color=\"blue\">--> Bob </font><font color=\"gray\">(14:05)</font>:"
            u"<font color=\"maroon\"> note</font>");
  // An empty nick still leaves its blank.
  EXPECT_EQ(FormatMessageLine(u"", u"", u"Pat"),
            u"<font color=\"blue\"> </font><font color=\"gray\">(14:05)</font>: ");
}

TEST_F(LineTemplatesTest, NicknamesAreEscapedInEveryTemplateButAmpersandsStay) {
  const std::u16string nick = u"<a&b>";
  const std::u16string escaped = u"&lt;a&b&gt;";
  for (const std::u16string& line :
       {FormatMessageLine(nick, u"x", u"Pat"), FormatActionLine(nick, u"x"),
        FormatDirectedLine(nick, u"x", true), FormatDirectedLine(nick, u"x", false)}) {
    EXPECT_NE(line.find(escaped), std::u16string::npos) << Utf16ToUtf8(line);
    EXPECT_EQ(line.find(nick), std::u16string::npos) << Utf16ToUtf8(line);
  }
}

TEST_F(LineTemplatesTest, MessageTextIsInsertedUnchanged) {
  EXPECT_EQ(FormatMessageLine(u"Bob", u"<b>x</b> &lt;", u"Pat"),
            u"<font color=\"blue\">Bob </font><font color=\"gray\">(14:05)</font>: <b>x</b> &lt;");
}

TEST_F(LineTemplatesTest, MentionsOwnNick) {
  struct Case {
    std::u16string text;
    bool mentions;
  };
  const std::vector<Case> cases = {
      {u"pat: hi", true},     {u"PAT, look", true},
      {u"Pat", true},         {u"pat hello", true},
      {u"patrick hi", false}, {u"hi pat", false},
      {u"Pat!", false},       {u"Pa", false},
      {u"", false},           {std::u16string(1, kBold) + u"Pat", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MentionsOwnNick(c.text, u"Pat"), c.mentions) << Utf16ToUtf8(c.text);
    const std::u16string line = FormatMessageLine(u"Bob", c.text, u"Pat");
    const bool highlighted =
        line.rfind(u"<bgfont color=\"#77ffff\">", 0) == 0 && line.ends_with(u"</bgfont>");
    EXPECT_EQ(highlighted, c.mentions) << Utf16ToUtf8(line);
  }
  EXPECT_FALSE(MentionsOwnNick(u" hi", u""));
}

TEST_F(LineTemplatesTest, HighlightWrapsTheWholeLine) {
  EXPECT_EQ(FormatMessageLine(u"Bob", u"pat: hi", u"Pat"),
            u"<bgfont color=\"#77ffff\"><font color=\"blue\">Bob </font><font "
            u"color=\"gray\">(14:05)</font>: pat: hi</bgfont>");
}

TEST_F(LineTemplatesTest, OwnNickComesFromTheSettings) {
  const std::u16string saved = Preferences().GetNick();
  Preferences().SetNick(u"Zed");
  EXPECT_TRUE(MentionsOwnNick(u"zed: hi"));
  EXPECT_NE(FormatMessageLine(u"Bob", u"zed, hi").find(u"<bgfont"), std::u16string::npos);
  EXPECT_FALSE(MentionsOwnNick(u"pat: hi"));
  Preferences().SetNick(saved);
}

TEST_F(LineTemplatesTest, CodesInActionsNoticesAndInfoLinesAreRendered) {
  const std::u16string red = std::u16string(1, kColour) + u"4red";
  EXPECT_EQ(FormatActionLine(u"Bob", u"is " + red),
            u"<font color=\"blue\">Bob </font><font color=\"gray\">(14:05)</font>:"
            u"<font color=\"orange\">is <font color=\"red\">red</font></font>");
  EXPECT_EQ(FormatDirectedLine(u"Bob", std::u16string(1, kBold) + u"<x>", false),
            u"<font color=\"blue\"><-- Bob </font><font color=\"gray\">(14:05)</font>:"
            u"<font color=\"maroon\"> <b>&lt;x&gt;</b></font>");
  EXPECT_EQ(FormatInfoLine(red), u"<font color=\"green\"><font color=\"red\">red</font></font>");
  // Without codes the text is merely escaped.
  EXPECT_EQ(FormatActionLine(u"Bob", u"a<b>&c"),
            u"<font color=\"blue\">Bob </font><font color=\"gray\">(14:05)</font>:"
            u"<font color=\"orange\">a&lt;b&gt;&c</font>");
}

}  // namespace
}  // namespace zuvek
