// The first start: how it is recognised, that an existing settings file stays as it is, and
// what the start page's Connect leaves in the settings.
#include "dialogs/start_page.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/registry_store.h"
#include "store/preferences.h"
#include "store/window_geometry.h"
#include "support/temp_home.h"

namespace zuvek {
namespace {

class StartPageTest : public test::TempHomeTest {
 protected:
  std::string SettingsFile() const {
    return home.ConfigFolder() + "/" + RegistryKeyFileName("Software\\Zuvek");
  }
};

TEST_F(StartPageTest, OnlyAFileWithoutServersIsAFirstStart) {
  // The window's place is stored on its own and may come first: still a first start.
  SaveWindowGeometry({1, 2, 3, 4});
  CPreferences first;
  first.Load();
  EXPECT_TRUE(first.IsFirstStart());
  first.Save();
  EXPECT_TRUE(first.IsFirstStart()) << "for the rest of the run";

  CPreferences second;
  second.Load();
  EXPECT_FALSE(second.IsFirstStart());
}

// A file written by an older build, whose new slots were plain on 6667 in the locale's code
// page: loading it with this build changes no byte and keeps those slots as they are.
TEST_F(StartPageTest, AnExistingFileIsLeftByteForByte) {
  const char16_t* former[] = {u"open.ircnet.net", u"irc.quakenet.org",
                              u"port80c.se.quakenet.org", u"irc.undernet.org", u"irc.dal.net"};
  {
    CPreferences old;
    for (int slot = 0; slot < kServerSlots; ++slot) {
      ServerEntry entry;
      entry.host = former[slot];
      old.SetServer(slot, entry);
    }
    old.Load();
    old.Save();
  }
  const std::optional<std::string> before = test::TempHome::ReadFile(SettingsFile());
  ASSERT_TRUE(before);

  CPreferences prefs;
  prefs.Load();
  EXPECT_FALSE(prefs.IsFirstStart());
  EXPECT_EQ(test::TempHome::ReadFile(SettingsFile()), before);
  for (int slot = 0; slot < kServerSlots; ++slot) {
    const ServerEntry entry = prefs.GetServer(slot);
    EXPECT_EQ(entry.host, former[slot]);
    EXPECT_EQ(entry.port, 6667);
    EXPECT_EQ(entry.secure, 0);
    EXPECT_EQ(entry.codePage, 0);
    // Still offered for keeping an unsaved server in, as before.
    EXPECT_TRUE(IsBuiltInServer(slot, entry)) << slot;
  }
}

TEST_F(StartPageTest, ConnectFillsTheFirstSlotAndSavesIt) {
  struct Case {
    const char* name;
    size_t network;
    std::u16string host, port;
    bool secure;
    std::u16string channel;
    std::u16string savedHost;
    uint16_t savedPort;
    int32_t savedSecure;
    std::u16string join;
  };
  const Case cases[] = {
      {"Libera.Chat", 0, u"ignored", u"1", false, u"zuvek", u"irc.libera.chat", 6697, 1,
       u"#zuvek"},
      {"OFTC, no channel", 1, u"", u"", false, u"  ", u"irc.oftc.net", 6697, 1, u""},
      {"other, plain", CStartPage::kOtherServerRow, u" localhost ", u"6667", false, u"&local",
       u"localhost", 6667, 0, u"&local"},
      {"other, TLS", CStartPage::kOtherServerRow, u"irc.example.org", u"7000", true, u"#a",
       u"irc.example.org", 7000, 1, u"#a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempHome fresh;
    CPreferences settings;
    settings.Load();
    settings.SetSelectedServer(3);
    const ServerEntry second = settings.GetServer(1);

    CStartPage page(settings);
    EXPECT_EQ(page.nick, u"zuvek");
    EXPECT_EQ(page.port, u"6697");
    page.nick = u" Pat ";
    page.network = c.network;
    page.host = c.host;
    page.port = c.port;
    page.secure = c.secure;
    page.channel = c.channel;
    EXPECT_EQ(page.Problem(), u"");
    ASSERT_TRUE(page.Apply());
    EXPECT_EQ(page.channelToJoin, c.join);

    CPreferences stored;  // what reached the file
    stored.Load();
    for (const CPreferences* p : {&settings, &stored}) {
      const ServerEntry slot = p->GetServer(0);
      EXPECT_EQ(slot.host, c.savedHost);
      EXPECT_EQ(slot.port, c.savedPort);
      EXPECT_EQ(slot.secure, c.savedSecure);
      EXPECT_EQ(slot.codePage, 65001);
      EXPECT_EQ(p->GetSelectedServer(), 0);
      EXPECT_EQ(p->GetNick(), u"Pat");
      EXPECT_EQ(p->GetServer(1).host, second.host);
    }
  }
}

TEST_F(StartPageTest, FaultyFieldsAreRefusedWithTheReasonAndChangeNothing) {
  struct Case {
    std::u16string nick;
    size_t network;
    std::u16string host, port, channel;
    std::u16string problem;
  };
  const size_t other = CStartPage::kOtherServerRow;
  const Case cases[] = {
      {u"9lives", 0, u"", u"", u"", u"Cannot start with \"9\""},
      {u"a b", 0, u"", u"", u"", u"Cannot contain blanks"},
      {u"", 0, u"", u"", u"", u"Cannot be empty"},
      {u"pat!", 0, u"", u"", u"", u"Cannot contain \"!\""},
      {u"pat", other, u"", u"6667", u"", std::u16string(kStartNoHost)},
      {u"pat", other, u"a b", u"6667", u"", std::u16string(kStartNoHost)},
      {u"pat", other, u"localhost", u"0", u"", std::u16string(kStartBadPort)},
      {u"pat", other, u"localhost", u"65536", u"", std::u16string(kStartBadPort)},
      {u"pat", other, u"localhost", u"66x", u"", std::u16string(kStartBadPort)},
      {u"pat", other, u"localhost", u"", u"", std::u16string(kStartBadPort)},
      {u"pat", 0, u"", u"", u"#a b", std::u16string(kStartBadChannel)},
      {u"pat", 0, u"", u"", u"#a,#b", std::u16string(kStartBadChannel)},
  };
  CPreferences settings;
  settings.Load();
  settings.Save();
  const std::optional<std::string> before = test::TempHome::ReadFile(SettingsFile());
  for (const Case& c : cases) {
    CStartPage page(settings);
    page.nick = c.nick;
    page.network = c.network;
    page.host = c.host;
    page.port = c.port;
    page.channel = c.channel;
    EXPECT_EQ(page.Problem(), c.problem);
    EXPECT_FALSE(page.Apply());
  }
  EXPECT_EQ(settings.GetNick(), u"zuvek");
  EXPECT_EQ(settings.GetServer(0).host, u"irc.libera.chat");
  EXPECT_EQ(test::TempHome::ReadFile(SettingsFile()), before);
}

TEST(StartPageRows, EachWellKnownNetworkThenOtherServer) {
  EXPECT_EQ(CStartPage::NetworkRowText(0), u"Libera.Chat (irc.libera.chat)");
  EXPECT_EQ(CStartPage::NetworkRowText(1), u"OFTC (irc.oftc.net)");
  EXPECT_EQ(CStartPage::NetworkRowText(CStartPage::kOtherServerRow), u"Other server...");
}

}  // namespace
}  // namespace zuvek
