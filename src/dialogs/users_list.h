#pragma once
// The users list: the current channel's nicknames behind their status symbols ("@" operators,
// "+" voiced, and whatever else the server uses, such as "~" or "%"), sorted, with the nick
// actions. The dialog acts through the main window: each action goes to it as a
// NickActionRequest, and OnNickAction sends the command or opens the query tab.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog_menus.h"
#include "dialogs/dialog_outcome.h"

namespace zuvek {

class InputLine;
class MainWindow;

inline constexpr std::u16string_view kUsersListCaption = u"Users List";
// The list keeps at most this many units of an entry for an action.
inline constexpr size_t kNickTextUnits = 254;

// Menu command 40031: the names of the current tab's channel in the users list; nothing for
// "System".
void OpenUsersList(MainWindow& window);

// The names as the list shows them: ascending by the locale's case-sensitive collation, whole
// entries compared (prefix included), equal entries in their recorded order. `away`, when
// given, holds a flag per name and is put in the same order.
void SortUsersList(std::vector<std::u16string>& names, std::vector<bool>* away = nullptr);

// The server's status symbols, which the list strips from a nickname before acting on it.
std::u16string ListedStatusSymbols(MainWindow& window);

// The main window's handler of NickActionRequest: the command of the users list's menu for
// `nick`, addressed to the tab that is current now.
void OnNickAction(MainWindow& window, unsigned command, std::u16string_view nick);

class CUsersDlg {
 public:
  // How an action reaches the main window.
  using NickActionSender = std::function<void(unsigned command, std::u16string_view nick)>;

  // `names` is the caller's, in display order, and must outlive the dialog; `statusSymbols`
  // are those that may stand in front of a nickname; `away` flags the names of users who are
  // away (missing flags: not away).
  CUsersDlg(const std::vector<std::u16string>& names, InputLine& inputLine, NickActionSender send,
            std::u16string statusSymbols = u"@+", std::vector<bool> away = {});
  virtual ~CUsersDlg();
  CUsersDlg(const CUsersDlg&) = delete;
  CUsersDlg& operator=(const CUsersDlg&) = delete;

  // The list's column title, string 3 "Available Users".
  static std::u16string ColumnTitle();

  const std::vector<std::u16string>& Names() const { return names_; }
  // Whether the entry at `index` is a user who is away: the list shows it greyed.
  bool IsAway(size_t index) const { return index < away_.size() && away_[index]; }
  // Selects the first entry.
  void Start();
  // -1 (or any index that is no entry's) selects nothing.
  void Select(int index);
  int Selected() const { return selected_; }

  // The selected entry without its leading status symbols; empty when nothing is selected.
  std::u16string SelectedNick() const;

  // Done, cancel and "Close" end the dialog; an action goes to the main window and the dialog
  // stays open; "Paste" puts the nickname into the input line and ends it.
  DialogOutcome OnCommand(unsigned command);

 private:
  const std::vector<std::u16string>& names_;
  InputLine& inputLine_;
  NickActionSender send_;
  std::u16string statusSymbols_;
  std::vector<bool> away_;
  int selected_ = -1;
};

// The sender that hands an action to the main window as its NickActionRequest message.
CUsersDlg::NickActionSender NickActionsTo(MainWindow& window);

}  // namespace zuvek
