// The macro list: its registry value, the "Macros List" dialog's commands and in-place
// editing, and "Add to Macros".
#include "dialogs/macros.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "platform/text_format.h"
#include "store/vo_registry.h"
#include "support/fake_input_line.h"
#include "support/main_window_harness.h"
#include "support/temp_home.h"

namespace zuvek {
namespace {

using Texts = std::vector<std::u16string>;
using namespace std::string_literals;

// The value as the store keeps it, or nothing when it is missing or no multi-string.
std::optional<Texts> StoredMacros() {
  RegistryKey key = OpenUserRegistryKey("Software\\Zuvek");
  auto value = key.Get("macros");
  if (!value || TypeOf(*value) != RegistryType::kMultiString) return std::nullopt;
  return std::get<Texts>(*value);
}

void StoreUnits(const std::u16string& units) {
  CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
  ASSERT_TRUE(reg.WriteMultiString(u"macros", units.data(), units.size()));
}

// "m1nn" for nn = count down to 1: in reverse of their sorted order.
Texts Numbered(int count) {
  Texts texts;
  for (int i = count; i > 0; --i) texts.push_back(FormatText(u"m%i", 100 + i));
  return texts;
}

class Macros : public test::TempHomeTest {
 protected:
  CMacrosDlg macros;
  test::FakeInputLine input;
};

TEST(MacroValue, LayoutIsEachMacroWithItsZeroThenTwoZeros) {
  EXPECT_EQ(BuildMacroValue({u"hi", u"/join #x"}), u"hi\0/join #x\0\0\0"s);
  EXPECT_EQ(BuildMacroValue({}), u"\0\0"s);
  EXPECT_EQ(ParseMacroValue(u"hi\0/join #x\0\0\0"s), (Texts{u"hi", u"/join #x"}));
  // Empty texts are skipped; text after the last zero is not a macro.
  EXPECT_EQ(ParseMacroValue(u"\0a\0\0b\0tail"s), (Texts{u"a", u"b"}));
}

TEST(MacroValue, KeepsTwentyThatFitTheValue) {
  Texts kept;
  EXPECT_EQ(ParseMacroValue(BuildMacroValue(Numbered(25), &kept)).size(), 20u);
  EXPECT_EQ(kept.size(), 20u);
  EXPECT_EQ(kept.front(), u"m125");

  // 254-unit macros take 255 units each: sixteen fit the 4096 with the two closing zeros.
  Texts big;
  for (int i = 0; i < 20; ++i) big.push_back(std::u16string(254, char16_t(u'a' + i)));
  big[17] = u"short";  // one later, smaller macro still fits
  const std::u16string units = BuildMacroValue(big, &kept);
  EXPECT_LE(units.size(), kMacroValueUnits);
  ASSERT_EQ(kept.size(), 17u);
  EXPECT_EQ(kept.back(), u"short");
  EXPECT_EQ(ParseMacroValue(units), kept);
}

TEST_F(Macros, LoadsTheStoredValueAndTheDialogSortsIt) {
  StoreUnits(u"hi\0/join #x\0\0\0"s);
  macros.LoadMacros();
  EXPECT_EQ(macros.macroList, (Texts{u"hi", u"/join #x"}));
  macros.Start();
  EXPECT_EQ(macros.Entries(), (Texts{u"/join #x", u"hi"}));
  EXPECT_EQ(macros.Selected(), 0);
  EXPECT_EQ(CMacrosDlg::ColumnTitle(), u"Macros List");
}

TEST_F(Macros, MissingOrOversizedValueLoadsNothing) {
  macros.LoadMacros();
  EXPECT_TRUE(macros.macroList.empty());
  StoreUnits(std::u16string(kMacroValueUnits, u'x') + u'\0');
  macros.LoadMacros();
  EXPECT_TRUE(macros.macroList.empty());
  {
    CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
    reg.WriteString(u"macros", u"not a multi-string");
  }
  macros.LoadMacros();
  EXPECT_TRUE(macros.macroList.empty());
}

TEST_F(Macros, ClosingSavesTheSortedListAndItLoadsBack) {
  macros.macroList = {u"zeta", u"Alpha", u"beta"};
  macros.Start();
  EXPECT_EQ(macros.OnCommand(kDialogCancel), DialogOutcome::kEnd);
  EXPECT_EQ(macros.macroList, (Texts{u"Alpha", u"beta", u"zeta"}));
  EXPECT_EQ(StoredMacros(), (Texts{u"Alpha", u"beta", u"zeta"}));

  CMacrosDlg again;
  again.LoadMacros();
  EXPECT_EQ(again.macroList, (Texts{u"Alpha", u"beta", u"zeta"}));
}

TEST_F(Macros, ClosingWithTwentyFiveKeepsTheFirstTwentyInOrder) {
  macros.macroList = Numbered(25);
  macros.Start();
  EXPECT_EQ(macros.OnCommand(kCmdDialogClose), DialogOutcome::kEnd);
  Texts expected;
  for (int i = 1; i <= 20; ++i) expected.push_back(FormatText(u"m%i", 100 + i));
  EXPECT_EQ(macros.macroList, expected);
  EXPECT_EQ(StoredMacros(), expected);
}

TEST_F(Macros, EmptyListStoresAnEmptyValue) {
  StoreUnits(u"old\0\0"s);
  macros.LoadMacros();
  macros.Start();
  EXPECT_EQ(macros.OnCommand(kCmdMacroDelete), DialogOutcome::kStayOpen);
  EXPECT_TRUE(macros.Entries().empty());
  macros.OnCommand(kCmdDialogClose);
  EXPECT_EQ(StoredMacros(), Texts{});
}

TEST_F(Macros, AddCreatesEmptyOpenForEditing) {
  macros.macroList = {u"alpha", u"zulu"};
  macros.Start();
  EXPECT_EQ(macros.OnCommand(kCmdMacroAdd), DialogOutcome::kStayOpen);
  EXPECT_EQ(macros.Entries(), (Texts{u"alpha", u"empty", u"zulu"}));
  EXPECT_TRUE(macros.editingLabel);
  EXPECT_EQ(macros.EditingIndex(), 1);
  EXPECT_EQ(macros.Selected(), 1);

  macros.EndLabelEdit(u"");  // an empty edit keeps the old text
  EXPECT_FALSE(macros.editingLabel);
  EXPECT_EQ(macros.EditingIndex(), -1);
  EXPECT_EQ(macros.Entries(), (Texts{u"alpha", u"empty", u"zulu"}));

  macros.OnCommand(kCmdMacroEdit);
  EXPECT_EQ(macros.EditingIndex(), 1);
  macros.EndLabelEdit(u"/join #new");  // moves to its sorted place, still selected
  EXPECT_EQ(macros.Entries(), (Texts{u"/join #new", u"alpha", u"zulu"}));
  EXPECT_EQ(macros.Selected(), 0);

  macros.OnCommand(kCmdMacroEdit);
  macros.EndLabelEdit(std::nullopt);  // cancelled
  EXPECT_EQ(macros.Entries(), (Texts{u"/join #new", u"alpha", u"zulu"}));
}

TEST_F(Macros, DoneDuringAnEditIsIgnoredAndSavesAfterwards) {
  macros.macroList = {u"alpha"};
  macros.Start();
  macros.OnCommand(kCmdMacroEdit);
  // Enter ends the edit: the Done it may also produce must not close the dialog.
  EXPECT_EQ(macros.OnCommand(kDialogDone), DialogOutcome::kStayOpen);
  EXPECT_EQ(StoredMacros(), std::nullopt);
  macros.EndLabelEdit(u"beta");
  EXPECT_EQ(macros.OnCommand(kDialogDone), DialogOutcome::kEnd);
  EXPECT_EQ(StoredMacros(), Texts{u"beta"});
  EXPECT_EQ(macros.macroList, Texts{u"beta"});
}

TEST_F(Macros, PasteInsertsAtTheCaretSavesAndEnds) {
  macros.macroList = {u"hi", u"/join #x"};
  macros.pasteTarget = &input;
  input.SetText(u"say  now");
  input.SetSelection(4, 4);
  macros.Start();
  EXPECT_EQ(macros.OnCommand(kCmdDialogPaste), DialogOutcome::kEnd);
  EXPECT_EQ(input.Text(), u"say /join #x now");
  EXPECT_EQ(StoredMacros(), (Texts{u"/join #x", u"hi"}));
}

TEST_F(Macros, PasteEditAndDeleteNeedASelection) {
  macros.macroList = {u"hi"};
  macros.pasteTarget = &input;
  macros.Start();
  macros.Select(-1);
  EXPECT_EQ(macros.OnCommand(kCmdDialogPaste), DialogOutcome::kStayOpen);
  EXPECT_EQ(macros.OnCommand(kCmdMacroEdit), DialogOutcome::kStayOpen);
  EXPECT_FALSE(macros.editingLabel);
  EXPECT_EQ(macros.OnCommand(kCmdMacroDelete), DialogOutcome::kStayOpen);
  EXPECT_EQ(macros.Entries(), Texts{u"hi"});
  EXPECT_EQ(input.Text(), u"");
}

TEST_F(Macros, DeleteRemovesTheSelectedEntryAtOnce) {
  macros.macroList = {u"a", u"b", u"c"};
  macros.Start();
  macros.Select(1);
  macros.OnCommand(kCmdMacroDelete);
  EXPECT_EQ(macros.Entries(), (Texts{u"a", u"c"}));
  EXPECT_EQ(macros.Selected(), 1);
  macros.OnCommand(kCmdMacroDelete);
  EXPECT_EQ(macros.Entries(), Texts{u"a"});
  EXPECT_EQ(macros.Selected(), 0);
}

TEST_F(Macros, AddToMacrosReachesTheNextDialogAndTheRegistry) {
  input.SetText(u"hello");
  macros.AddToMacros(input);
  EXPECT_EQ(macros.macroList, Texts{u"hello"});
  EXPECT_EQ(StoredMacros(), Texts{u"hello"});

  input.SetText(u"");
  macros.AddToMacros(input);  // nothing to add
  macros.AddToMacros(std::u16string(300, u'x'));
  ASSERT_EQ(macros.macroList.size(), 2u);
  EXPECT_EQ(macros.macroList[1].size(), kMacroTextUnits);

  macros.Start();
  EXPECT_EQ(macros.Entries(), (Texts{u"hello", std::u16string(kMacroTextUnits, u'x')}));
}

TEST(MacrosOfTheMainWindow, MadeAndLoadedOnce) {
  test::MainWindowHarness h;
  StoreUnits(u"hi\0\0"s);
  EXPECT_EQ(h.main->macros, nullptr);
  CMacrosDlg& macros = EnsureMacros(*h.main);
  EXPECT_EQ(macros.macroList, Texts{u"hi"});
  EXPECT_EQ(&EnsureMacros(*h.main), &macros);
  EXPECT_EQ(macros.macroList, Texts{u"hi"});
}

}  // namespace
}  // namespace zuvek
