// Strict transport security: reading a server's sts value, and the policies kept per host name.
#include "net/sts_policy.h"

#include <gtest/gtest.h>

#include "store/vo_registry.h"
#include "support/temp_home.h"

namespace zuvek {
namespace {

struct ValueCase {
  const char* value;
  const char* host;
  std::optional<uint16_t> port;
  std::optional<uint64_t> duration;
};

TEST(StsValue, PortAndDurationAreReadAndEverythingElseIgnored) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const ValueCase cases[] = {
      {"port=6697", "irc.example.org", 6697, std::nullopt},
      {"duration=2592000", "irc.example.org", std::nullopt, 2592000},
      {"port=6697,duration=300,preload", "irc.example.org", 6697, 300},
      {"unknown,duration=31536000,foo=bar", "irc.example.org", std::nullopt, 31536000},
      {"duration=0", "irc.example.org", std::nullopt, 0},
      {"", "irc.example.org", std::nullopt, std::nullopt},
      {"preload", "irc.example.org", std::nullopt, std::nullopt},
      // Bad numbers count as missing.
      {"port=abc,duration=1e5", "irc.example.org", std::nullopt, std::nullopt},
      {"port=,duration=", "irc.example.org", std::nullopt, std::nullopt},
      {"port=0", "irc.example.org", std::nullopt, std::nullopt},
      {"port=65536", "irc.example.org", std::nullopt, std::nullopt},
      {"port=-6697,duration=-1", "irc.example.org", std::nullopt, std::nullopt},
      {"port= 6697,duration=+5", "irc.example.org", std::nullopt, std::nullopt},
      {"port=65535", "irc.example.org", 65535, std::nullopt},
      // A duration beyond what a number holds is the longest there is, not none.
      {"duration=99999999999999999999999", "irc.example.org", std::nullopt, kMax},
      // A key given twice counts the first time.
      {"port=6697,port=7000", "irc.example.org", 6697, std::nullopt},
      {"port=bad,port=7000", "irc.example.org", std::nullopt, std::nullopt},
      // "port" keys for one name only, when the host matches.
      {"if-host-match=*.example.org,port-if-match=6697", "irc.example.org", 6697, std::nullopt},
      {"if-host-match=*.EXAMPLE.net|irc.ex?mple.org,port-if-match=6697", "IRC.example.org", 6697,
       std::nullopt},
      {"if-host-match=*.example.net,port-if-match=6697", "irc.example.org", std::nullopt,
       std::nullopt},
      {"if-host-match=*.example.org", "irc.example.org", std::nullopt, std::nullopt},
      {"port=7000,if-host-match=*,port-if-match=6697", "irc.example.org", 7000, std::nullopt},
  };
  for (const ValueCase& c : cases) {
    const StsValue sts = ParseStsValue(c.value, c.host);
    EXPECT_EQ(sts.port, c.port) << c.value;
    EXPECT_EQ(sts.duration, c.duration) << c.value;
  }
}

TEST(StsValue, HostNamesAreKeptWithoutCaseBracketsOrTrailingDot) {
  EXPECT_EQ(StsHostKey("IRC.Example.ORG"), "irc.example.org");
  EXPECT_EQ(StsHostKey("irc.example.org."), "irc.example.org");
  EXPECT_EQ(StsHostKey("[::1]"), "::1");
  EXPECT_EQ(StsHostKey("127.0.0.1"), "127.0.0.1");
}

class StsPolicies : public test::TempHomeTest {
 protected:
  static std::u16string Stored(const char16_t* host) {
    CVORegistry registry(RegistryRoot::kCurrentUser, kStsKey);
    return registry.ReadString(host);
  }
  static void Store(const char16_t* host, const char16_t* text) {
    CVORegistry registry(RegistryRoot::kCurrentUser, kStsKey);
    registry.WriteString(host, text);
  }
};

TEST_F(StsPolicies, APolicyLastsItsDurationIsRenewedAndExpires) {
  EXPECT_EQ(FindStsPolicy("irc.example.org", 1000), std::nullopt);
  ASSERT_TRUE(StoreStsPolicy("irc.example.org", 6697, 300, 1000));
  EXPECT_EQ(Stored(u"irc.example.org"), u"port=6697,expires=1300");
  EXPECT_EQ(FindStsPolicy("irc.example.org", 1299), (StsPolicy{6697, 1300}));
  // Another host has none.
  EXPECT_EQ(FindStsPolicy("irc.example.net", 1000), std::nullopt);

  // Renewed: the duration counts from the new time, with the port given now.
  ASSERT_TRUE(StoreStsPolicy("irc.example.org", 7000, 300, 1200));
  EXPECT_EQ(FindStsPolicy("irc.example.org", 1450), (StsPolicy{7000, 1500}));

  // Expired: gone, also from the settings.
  EXPECT_EQ(FindStsPolicy("irc.example.org", 1500), std::nullopt);
  CVORegistry registry(RegistryRoot::kCurrentUser, kStsKey);
  EXPECT_EQ(registry.ValueType(u"irc.example.org"), std::nullopt);
}

TEST_F(StsPolicies, DurationZeroRemovesThePolicy) {
  ASSERT_TRUE(StoreStsPolicy("irc.example.org", 6697, 300, 1000));
  ASSERT_TRUE(StoreStsPolicy("irc.example.org", 6697, 0, 1100));
  EXPECT_EQ(FindStsPolicy("irc.example.org", 1100), std::nullopt);
  // Removing what is not there is no fault.
  EXPECT_TRUE(StoreStsPolicy("irc.example.net", 6697, 0, 1100));
}

TEST_F(StsPolicies, HostNamesMatchWithoutRegardToCase) {
  ASSERT_TRUE(StoreStsPolicy("IRC.Example.Org", 6697, 300, 1000));
  EXPECT_EQ(FindStsPolicy("irc.example.org", 1000), (StsPolicy{6697, 1300}));
  EXPECT_EQ(FindStsPolicy("irc.EXAMPLE.org.", 1000), (StsPolicy{6697, 1300}));
  ASSERT_TRUE(StoreStsPolicy("irc.example.ORG", 6697, 0, 1000));
  EXPECT_EQ(FindStsPolicy("IRC.example.org", 1000), std::nullopt);
}

TEST_F(StsPolicies, AHugeDurationNeverWrapsIntoThePast) {
  ASSERT_TRUE(StoreStsPolicy("irc.example.org", 6697, std::numeric_limits<uint64_t>::max(), 1000));
  const auto policy = FindStsPolicy("irc.example.org", 2'000'000'000);
  ASSERT_TRUE(policy.has_value());
  EXPECT_EQ(policy->expires, std::numeric_limits<int64_t>::max());
}

TEST_F(StsPolicies, EntriesThatDoNotReadAsAPolicyAreIgnoredAndLeftAlone) {
  const char16_t* broken[] = {
      u"",
      u"port=6697",
      u"expires=5000",
      u"port=0,expires=5000",
      u"port=6697,expires=soon",
      u"port=6697,expires=99999999999999999999",
      u"garbage",
  };
  for (const char16_t* text : broken) {
    Store(u"irc.example.org", text);
    EXPECT_EQ(FindStsPolicy("irc.example.org", 1000), std::nullopt);
    EXPECT_EQ(Stored(u"irc.example.org"), text);
  }
  // A value of another type.
  {
    CVORegistry registry(RegistryRoot::kCurrentUser, kStsKey);
    registry.WriteDword(u"irc.example.org", 6697);
  }
  EXPECT_EQ(FindStsPolicy("irc.example.org", 1000), std::nullopt);
  // A new policy replaces a broken entry.
  ASSERT_TRUE(StoreStsPolicy("irc.example.org", 6697, 300, 1000));
  EXPECT_EQ(FindStsPolicy("irc.example.org", 1000), (StsPolicy{6697, 1300}));
  // Keys in another order, and keys it does not know, still read.
  Store(u"irc.example.net", u"expires=5000,note=x,port=6697");
  EXPECT_EQ(FindStsPolicy("irc.example.net", 1000), (StsPolicy{6697, 5000}));
}

TEST_F(StsPolicies, ADamagedSettingsFileIsMovedAsideAndHoldsNoPolicy) {
  ASSERT_TRUE(StoreStsPolicy("irc.example.org", 6697, 300, 1000));
  const std::string file = home.ConfigFolder() + "/" + RegistryKeyFileName("Software\\Zuvek\\STS");
  ASSERT_TRUE(test::TempHome::ReadFile(file).has_value());
  ASSERT_TRUE(test::TempHome::WriteFile(file, "{ not json"));
  TakeRegistryNotices();
  EXPECT_EQ(FindStsPolicy("irc.example.org", 1000), std::nullopt);
  const auto notices = TakeRegistryNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, RegistryNotice::Kind::kMovedAside);
  // The key works again for the next policy.
  ASSERT_TRUE(StoreStsPolicy("irc.example.org", 6697, 300, 1000));
  EXPECT_EQ(FindStsPolicy("irc.example.org", 1000), (StsPolicy{6697, 1300}));
}

}  // namespace
}  // namespace zuvek
