#include "dialogs/macros.h"

#include <algorithm>
#include <memory>

#include "app/main_window.h"
#include "dialogs/preferences_sheet.h"
#include "ports/input_line.h"
#include "platform/locale.h"
#include "store/strings.h"
#include "store/vo_registry.h"

namespace zuvek {
namespace {

constexpr unsigned kStrMacrosList = 6;
// Two zeros close the value.
constexpr size_t kClosingUnits = 2;

// The order the list keeps: ascending, letter case aside, as a sorted list control does.
bool SortsBefore(const std::u16string& a, const std::u16string& b) {
  return Locale().CompareNoCase(a, b) < 0;
}

std::vector<std::u16string> Sorted(std::vector<std::u16string> texts) {
  std::stable_sort(texts.begin(), texts.end(), SortsBefore);
  return texts;
}

void WriteMacroValue(const std::u16string& units) {
  CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
  reg.WriteMultiString(kMacrosValueName, units.data(), units.size());
}

}  // namespace

std::u16string BuildMacroValue(const std::vector<std::u16string>& macros,
                               std::vector<std::u16string>* kept) {
  std::u16string units;
  if (kept != nullptr) kept->clear();
  const size_t n = std::min(macros.size(), kMaxSavedMacros);
  for (size_t i = 0; i < n; ++i) {
    const std::u16string& text = macros[i];
    // The text, its zero and the closing zeros must all fit.
    if (units.size() + text.size() + 1 + kClosingUnits > kMacroValueUnits) continue;
    units += text;
    units.push_back(u'\0');
    if (kept != nullptr) kept->push_back(text);
  }
  units.append(kClosingUnits, u'\0');
  return units;
}

std::vector<std::u16string> ParseMacroValue(std::u16string_view units) {
  std::vector<std::u16string> macros;
  size_t start = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] != u'\0') continue;
    if (i > start) macros.emplace_back(units.substr(start, i - start));
    start = i + 1;
  }
  return macros;
}

CMacrosDlg::CMacrosDlg() = default;
CMacrosDlg::~CMacrosDlg() = default;

void CMacrosDlg::LoadMacros() {
  std::u16string buffer(kMacroValueUnits, u'\0');
  size_t read = 0;
  {
    CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
    read = reg.ReadMultiString(kMacrosValueName, buffer.data(), buffer.size());
  }
  for (std::u16string& macro : ParseMacroValue(std::u16string_view(buffer).substr(0, read))) {
    macroList.push_back(std::move(macro));
  }
}

void CMacrosDlg::AddToMacros(const InputLine& input) { AddToMacros(input.Text()); }

void CMacrosDlg::AddToMacros(std::u16string_view text) {
  if (text.empty()) return;
  macroList.push_back(CutText(text, kMacroTextUnits));
  // Written as the dialog would write it; the list in memory changes only when it closes.
  WriteMacroValue(BuildMacroValue(Sorted(macroList)));
}

void CMacrosDlg::SaveMacros() {
  std::vector<std::u16string> kept;
  const std::u16string units = BuildMacroValue(entries_, &kept);
  macroList = std::move(kept);
  WriteMacroValue(units);
}

std::u16string CMacrosDlg::ColumnTitle() { return LoadString(kStrMacrosList); }

void CMacrosDlg::Start() {
  entries_ = Sorted(macroList);
  editingLabel = false;
  editing_ = -1;
  Select(0);
}

void CMacrosDlg::Select(int index) {
  selected_ = index >= 0 && static_cast<size_t>(index) < entries_.size() ? index : -1;
}

int CMacrosDlg::InsertSorted(std::u16string text) {
  const auto at = std::upper_bound(entries_.begin(), entries_.end(), text, SortsBefore);
  const auto index = at - entries_.begin();
  entries_.insert(at, std::move(text));
  return static_cast<int>(index);
}

void CMacrosDlg::BeginEdit(int index) {
  Select(index);
  if (selected_ < 0) return;
  editingLabel = true;
  editing_ = selected_;
}

void CMacrosDlg::EndLabelEdit(std::optional<std::u16string_view> text) {
  const int index = editing_;
  editingLabel = false;
  editing_ = -1;
  if (!text || text->empty() || index < 0 || static_cast<size_t>(index) >= entries_.size()) {
    return;
  }
  entries_.erase(entries_.begin() + index);
  Select(InsertSorted(CutText(*text, kMacroTextUnits)));
}

DialogOutcome CMacrosDlg::OnCommand(unsigned command) {
  // A change to the list while an entry is open for editing drops that edit.
  const bool changesList =
      command == kCmdMacroEdit || command == kCmdMacroDelete || command == kCmdMacroAdd;
  if (changesList && editingLabel) EndLabelEdit(std::nullopt);
  switch (command) {
    case kDialogDone:
      if (editingLabel) return DialogOutcome::kStayOpen;
      [[fallthrough]];
    case kDialogCancel:
    case kCmdDialogClose:
      SaveMacros();
      return DialogOutcome::kEnd;
    case kCmdDialogPaste:
      if (selected_ < 0) return DialogOutcome::kStayOpen;
      if (pasteTarget != nullptr) {
        pasteTarget->ReplaceSelection(
            CutText(entries_[static_cast<size_t>(selected_)], kMacroTextUnits));
      }
      SaveMacros();
      return DialogOutcome::kEnd;
    case kCmdMacroEdit:
      if (selected_ >= 0) BeginEdit(selected_);
      return DialogOutcome::kStayOpen;
    case kCmdMacroDelete:
      if (selected_ >= 0) {
        entries_.erase(entries_.begin() + selected_);
        // The next entry (or the new last one) takes the selection.
        Select(std::min(selected_, static_cast<int>(entries_.size()) - 1));
      }
      return DialogOutcome::kStayOpen;
    case kCmdMacroAdd:
      BeginEdit(InsertSorted(std::u16string(kNewMacroText)));
      return DialogOutcome::kStayOpen;
    default:
      return DialogOutcome::kStayOpen;
  }
}

CMacrosDlg& EnsureMacros(MainWindow& window) {
  if (!window.macros) {
    window.macros = std::make_shared<CMacrosDlg>();
    window.macros->LoadMacros();
  }
  return *window.macros;
}

}  // namespace zuvek
