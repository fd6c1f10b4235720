#pragma once
// Macros: stored lines the user pastes into the input line. The list lives in the main window
// for the whole run, is kept in the registry value "macros" as a multi-string, and is edited
// in the "Macros List" dialog, whose entries stay in ascending order.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog_menus.h"
#include "dialogs/dialog_outcome.h"

namespace zuvek {

class InputLine;
class MainWindow;

inline constexpr std::u16string_view kMacrosCaption = u"Macros List";
inline constexpr const char16_t* kMacrosValueName = u"macros";
// The value is read into, and built in, this many UTF-16 units.
inline constexpr size_t kMacroValueUnits = 4096;
inline constexpr size_t kMaxSavedMacros = 20;
// A macro's text as the list and the input line hand it over.
inline constexpr size_t kMacroTextUnits = 254;
// The text of an entry made by "Add", until the user edits it.
inline constexpr std::u16string_view kNewMacroText = u"empty";

// The registry value's units for these macros, in their order: each macro with its zero, then
// two more zeros. Only the first kMaxSavedMacros are taken, and a macro that does not fit the
// kMacroValueUnits (closing zeros included) is left out; `kept` gets those taken.
std::u16string BuildMacroValue(const std::vector<std::u16string>& macros,
                               std::vector<std::u16string>* kept = nullptr);
// The macros in those units: the texts before each zero, empty ones skipped; text after the
// last zero is not a macro.
std::vector<std::u16string> ParseMacroValue(std::u16string_view units);

class CMacrosDlg {
 public:
  CMacrosDlg();
  virtual ~CMacrosDlg();
  CMacrosDlg(const CMacrosDlg&) = delete;
  CMacrosDlg& operator=(const CMacrosDlg&) = delete;

  // Appends the stored macros to macroList; a missing or oversized value adds none.
  void LoadMacros();
  // "Add to Macros": appends the input line's text (at most kMacroTextUnits) and writes the
  // registry at once, so the macro is not lost if the dialog is never opened again.
  void AddToMacros(const InputLine& input);
  void AddToMacros(std::u16string_view text);
  // The dialog closes: macroList becomes the dialog's list (sorted, at most kMaxSavedMacros
  // that fit) and is written to the registry.
  void SaveMacros();

  // ---- The dialog, while it runs ----

  // Column title, string 6 "Macros List".
  static std::u16string ColumnTitle();
  // The entries are macroList in ascending order; the first is selected.
  void Start();
  const std::vector<std::u16string>& Entries() const { return entries_; }
  int Selected() const { return selected_; }
  void Select(int index);
  // The entry being edited in place, or -1.
  int EditingIndex() const { return editingLabel ? editing_ : -1; }
  // An in-place edit ended: a non-empty text replaces the entry (which moves to its sorted
  // place and stays selected); an empty one, or none (cancelled), keeps the old text.
  void EndLabelEdit(std::optional<std::u16string_view> text);

  // Done (ignored while an entry is being edited, since Enter ends the edit), cancel and
  // "Close" save and end; "Paste" inserts the selected macro into the paste target, saves
  // and ends; "Edit", "Delete" and "Add" change the list.
  DialogOutcome OnCommand(unsigned command);

  std::vector<std::u16string> macroList;
  bool editingLabel = false;
  // Where "Paste" inserts: the main window's input line, set before each run.
  InputLine* pasteTarget = nullptr;

 private:
  // Inserts at the text's sorted place (after equal entries); its index.
  int InsertSorted(std::u16string text);
  void BeginEdit(int index);

  std::vector<std::u16string> entries_;
  int selected_ = -1;
  int editing_ = -1;
};

// Makes the main window's macros object and loads its list, unless it has one.
CMacrosDlg& EnsureMacros(MainWindow& window);

}  // namespace zuvek
