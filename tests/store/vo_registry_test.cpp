/*
 * Tests CVORegistry against a registry kept in a temporary home. Values are planted or inspected
 * through OpenUserRegistryKey on the same key, so results do not depend on CVORegistry agreeing
 * with itself. Where stored values are inspected, the CVORegistry sits in an inner scope and is
 * destroyed first, so the checks see what outlives it.
 */
#include "store/vo_registry.h"

#include <string>

#include "support/temp_home.h"

namespace zuvek {
namespace {

class VoRegistryTest : public test::TempHomeTest {};

std::optional<RegistryValue> Stored(const char* name) {
  return OpenUserRegistryKey("Software\\Zuvek").Get(name);
}

TEST_F(VoRegistryTest, ReadDwordWritesAMissingDefaultUnlessItIsDef0) {
  {
    CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
    ASSERT_TRUE(reg.IsOpen());
    EXPECT_EQ(reg.ReadDword(u"IDPort", 113), 113u);
    // 0xDEF0 as default means read only: it is returned like another default, but nothing is
    // stored, as the check on "probe" below confirms.
    EXPECT_EQ(reg.ReadDword(u"probe", 0xDEF0), 0xDEF0u);
    EXPECT_TRUE(reg.WriteDword(u"ff", 2));
    EXPECT_EQ(reg.ReadDword(u"ff", 0), 2u);
  }
  EXPECT_EQ(Stored("IDPort"), RegistryValue(uint32_t{113}));
  EXPECT_FALSE(Stored("probe").has_value());
  EXPECT_EQ(Stored("ff"), RegistryValue(uint32_t{2}));
}

// Size decides for binary data: three bytes are refused, four are read as a little-endian number.
// 70 11 01 00 is 0x00011170, which is 65536 + 4464 = 70000.
TEST_F(VoRegistryTest, ValueOfTheWrongSizeForADwordCountsAsMissing) {
  struct Case {
    const char* what;
    RegistryValue stored;
    uint32_t expected;
  };
  const Case cases[] = {
      {"string", std::u16string(u"7"), 5},
      {"3 bytes", std::vector<uint8_t>{1, 2, 3}, 5},
      {"multi", std::vector<std::u16string>{u"a"}, 5},
      {"4 bytes", std::vector<uint8_t>{0x70, 0x11, 1, 0}, 70000},
  };
  for (const Case& c : cases) {
    OpenUserRegistryKey("Software\\Zuvek").Set("v", c.stored);
    {
      CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
      EXPECT_EQ(reg.ReadDword(u"v", 5), c.expected) << c.what;
    }
    // An expected 5 marks the cases where the default was used; there the read has replaced the
    // unsuitable value with a DWORD 5. The four-byte binary keeps its type.
    EXPECT_EQ(Stored("v"), c.expected == 5 ? RegistryValue(uint32_t{5}) : c.stored) << c.what;
  }
}

TEST_F(VoRegistryTest, ReadStringTakesAnyTypeAsTextAndWritesOnlyAGivenDefault) {
  {
    RegistryKey key = OpenUserRegistryKey("Software\\Zuvek");
    key.Set("dword", uint32_t{0x00620061});  // "ab" in little-endian UTF-16
    // The zero unit after "hi" ends the text, so the "x" behind it must not come back. The DWORD
    // above has no zero unit, so its text ends with the data.
    key.Set("binary", std::vector<uint8_t>{'h', 0, 'i', 0, 0, 0, 'x', 0});
    key.Set("multi", std::vector<std::u16string>{u"first", u"second"});
  }
  {
    CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
    EXPECT_EQ(reg.ReadString(u"dword"), u"ab");
    EXPECT_EQ(reg.ReadString(u"binary"), u"hi");
    EXPECT_EQ(reg.ReadString(u"multi"), u"first");
    EXPECT_EQ(reg.ReadString(u"Nick", u"zuvek"), u"zuvek");
    // An empty default still counts as given and is stored as an empty string; the call without a
    // default leaves no value behind.
    EXPECT_EQ(reg.ReadString(u"SndFile", u""), u"");
    EXPECT_EQ(reg.ReadString(u"nodefault"), u"");
  }
  EXPECT_EQ(Stored("Nick"), RegistryValue(std::u16string(u"zuvek")));
  EXPECT_EQ(Stored("SndFile"), RegistryValue(std::u16string()));
  EXPECT_FALSE(Stored("nodefault").has_value());
  // Reading the list as text returned its first string but left the stored list whole.
  EXPECT_EQ(Stored("multi"), RegistryValue(std::vector<std::u16string>{u"first", u"second"}));
}

TEST_F(VoRegistryTest, NullNamesAndValuesFailWithoutTouchingTheKey) {
  {
    CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
    char16_t buffer[8] = {};
    uint8_t byte = 1;
    EXPECT_EQ(reg.ReadDword(nullptr, 3), 3u);
    EXPECT_EQ(reg.ReadString(nullptr, u"x"), u"x");
    EXPECT_FALSE(reg.WriteDword(nullptr, 1));
    EXPECT_FALSE(reg.WriteString(nullptr, u"x"));
    EXPECT_FALSE(reg.WriteString(u"Nick", nullptr));
    EXPECT_EQ(reg.ReadMultiString(nullptr, buffer, 8), 0u);
    EXPECT_FALSE(reg.WriteMultiString(nullptr, u"a\0", 2));
    EXPECT_FALSE(reg.WriteMultiString(u"macros", nullptr, 2));
    EXPECT_FALSE(reg.ReadBinary(nullptr).has_value());
    EXPECT_FALSE(reg.WriteBinary(nullptr, &byte, 1));
  }
  // No names at all proves that ReadString with a null name did not store its default either.
  EXPECT_TRUE(OpenUserRegistryKey("Software\\Zuvek").Names().empty());

  // A null key path gives an object that is not open: reads hand back the default and writes
  // report failure.
  CVORegistry none(RegistryRoot::kCurrentUser, nullptr);
  EXPECT_FALSE(none.IsOpen());
  EXPECT_EQ(none.ReadDword(u"ff", 4), 4u);
  EXPECT_FALSE(none.WriteDword(u"ff", 4));
}

TEST_F(VoRegistryTest, MacroListLayoutRoundTrips) {
  // «hi», zero, «/join #x», zero and two more zeros, as the macro list writes it.
  const char16_t written[] = u"hi\0/join #x\0\0\0";
  // Counts 2 + 1 + 8 + 1 + 2 units; the terminator the compiler adds to the literal is left out.
  const size_t writtenUnits = 14;
  {
    CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
    EXPECT_TRUE(reg.WriteMultiString(u"macros", written, writtenUnits));
  }
  CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
  char16_t buffer[4096] = {};
  size_t units = reg.ReadMultiString(u"macros", buffer, 4096);
  // Thirteen units return for fourteen written: "hi" and its zero make 3, "/join #x" and its zero
  // make 9, and one zero closes the list. The explicit length keeps the comparison from stopping
  // at the first zero.
  EXPECT_EQ(std::u16string(buffer, units), std::u16string(u"hi\0/join #x\0\0", 13));
  // One unit short gives 0, not a truncated list; the read with room for exactly 13 succeeds.
  EXPECT_EQ(reg.ReadMultiString(u"macros", buffer, 12), 0u) << "does not fit";
  EXPECT_EQ(reg.ReadMultiString(u"missing", buffer, 4096), 0u);
  EXPECT_EQ(reg.ReadMultiString(u"macros", buffer, 13), 13u);

  EXPECT_TRUE(reg.WriteMultiString(u"empty", u"\0\0", 2));
  // An empty list is just its closing zero, so 1 tells it apart from the 0 of a missing value.
  EXPECT_EQ(reg.ReadMultiString(u"empty", buffer, 4096), 1u);
  reg.WriteString(u"Nick", u"zuvek");
  EXPECT_EQ(reg.ReadMultiString(u"Nick", buffer, 4096), 0u) << "not a multi-string";
}

TEST_F(VoRegistryTest, EverythingFailsQuietlyWhenTheKeyCannotBeOpened) {
  // A plain file takes the path of the configuration directory, so the key cannot be opened below
  // it.
  ASSERT_TRUE(test::TempHome::WriteFile(home.ConfigHome(), "in the way"));
  CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
  EXPECT_FALSE(reg.IsOpen());
  EXPECT_EQ(reg.ReadDword(u"send", 0), 0u);
  EXPECT_EQ(reg.ReadString(u"Nick", u"zuvek"), u"zuvek");
  EXPECT_FALSE(reg.WriteString(u"Nick", u"pat"));
  EXPECT_FALSE(reg.Flush());
}

}  // namespace
}  // namespace zuvek
