#include "app/menu_commands.h"

#include <optional>
#include <string>

#include "app/irc_link.h"
#include "app/main_window.h"
#include "dialogs/users_list.h"
#include "input/interpreter.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "ports/app_window_port.h"
#include "ports/dialogs_port.h"
#include "presentation/alerts.h"
#include "presentation/handlers.h"
#include "presentation/line_templates.h"
#include "store/chat_log.h"
#include "store/preferences.h"
#include "store/strings.h"
#include "view/chat_view.h"

namespace zuvek {
namespace {

constexpr unsigned kStrDisconnected = 40057;  // "* You are now disconnected from server"
constexpr int kSelectAllEnd = 65535;

unsigned CurrentCodePage() { return static_cast<unsigned>(Preferences().GetCodePage()); }

// The text-command items and what each puts into the input line.
struct TextCommand {
  unsigned command;
  std::u16string_view text;
};
constexpr TextCommand kTextCommands[] = {
    {kCmdInsertJoin, u"/j "},      {kCmdInsertMe, u"/me "},         {kCmdInsertMode, u"/mode "},
    {kCmdInsertPart, u"/part "},   {kCmdInsertNotice, u"/notice "}, {kCmdInsertNick, u"/nick "},
    {kCmdInsertTopic, u"/topic "}, {kCmdInsertQuery, u"/query "},   {kCmdInsertAway, u"/away "},
};

bool InsertTextCommand(MainWindow& window, unsigned command) {
  for (const TextCommand& entry : kTextCommands) {
    if (entry.command == command) {
      if (window.inputEdit != nullptr) InsertIntoInputLine(*window.inputEdit, entry.text);
      return true;
    }
  }
  return false;
}

bool SwitchToTab(MainWindow& window, unsigned command) {
  for (int index = 0; index < 5; ++index) {
    if (kCmdSwitchToTab[index] == command) {
      window.tabs.SelectTab(index);
      return true;
    }
  }
  return false;
}

// The commands that act on the input line itself.
bool EditCommand(MainWindow& window, unsigned command) {
  if (window.inputEdit == nullptr) return false;
  InputLine& input = *window.inputEdit;
  switch (command) {
    case kCmdDelete:
      input.ReplaceSelection(u"");
      return true;
    case kCmdSelectAll:
      input.SetSelection(0, kSelectAllEnd);
      return true;
    case kCmdCopy:
      input.Copy();
      return true;
    case kCmdCut:
      input.Cut();
      return true;
    case kCmdPaste:
      input.Paste();
      return true;
    case kCmdUndo:
      input.Undo();
      return true;
    case kCmdBold:
    case kCmdUnderline:
    case kCmdNormal:
      InsertFormattingCode(input, command);
      return true;
    case kCmdColours:
      window.dialogs.ShowColourPicker(input);
      return true;
    case kCmdSelectMacros:
      window.dialogs.ShowMacros(input);
      return true;
    case kCmdAddToMacros:
      window.dialogs.AddToMacros(input.Text());
      return true;
    default:
      if (HistoryIndexOfCommand(command) >= 0) {
        ChooseHistoryItem(window.history, command, input);
        return true;
      }
      return false;
  }
}

}  // namespace

void DispatchMenuCommand(MainWindow& window, unsigned command) {
  if (InsertTextCommand(window, command) || SwitchToTab(window, command) ||
      EditCommand(window, command)) {
    return;
  }
  switch (command) {
    case kCmdNotificationOpen:
      window.shell.BringToFront();
      // The conversation opened behind the current tab: the user asked to see it now.
      if (window.tabs.FindTab(window.notifiedConversation) >= 0) {
        window.tabs.SelectTabByName(window.notifiedConversation);
      }
      break;
    case kCmdNotificationHide:
      window.shell.RemoveNotification(kPrivateNotificationId);
      break;
    case kCmdQuit:
      Quit(window);
      break;
    case kCmdPreferences:
      ShowPreferences(window);
      break;
    case kCmdConnect:
      // The menu's Connect is the selected slot's, whatever a link connected to last.
      window.networkContext.SetUnsavedServer(std::nullopt);
      Connect(window);
      break;
    case kCmdDisconnect:
      Disconnect(window);
      break;
    case kCmdCopyText:
      if (const ChatView* view = window.tabs.CurrentView(); view && view->HasSelection()) {
        window.shell.SetClipboardText(view->SelectedText(), false);
      }
      break;
    case kCmdCopyLink:
      if (const ChatView* view = window.tabs.CurrentView(); view && !view->ContextLink().empty()) {
        window.shell.SetClipboardText(view->ContextLink(), false);
      }
      break;
    case kCmdFind:
      window.window.ShowFindBar();
      break;
    case kCmdCloseCurrentTab:
      CloseCurrentTab(window);
      break;
    case kCmdUsersList:
      OpenUsersList(window);
      break;
    case kCmdClearCurrentTab:
      window.tabs.ClearCurrentTab();
      break;
    case kCmdEnableAutoScroll:
      window.autoScroll = !window.autoScroll;
      ChatView::autoScroll = window.autoScroll;
      UpdateMenus(window);
      break;
    case kCmdAbout:
      window.dialogs.ShowAbout();
      break;
    case kCmdTrafficCounter:
      window.dialogs.ShowTraffic();
      break;
    case kCmdQuickHelp:
      QuickHelp(window);
      break;
    case kCmdRequestTopic:
      RequestTopic(window);
      break;
    default:
      break;
  }
}

void Quit(MainWindow& window) {
  window.shuttingDown = true;
  SendEncoded(
      CurrentCodePage(), [&](std::string_view reason) { window.session.SendQuit(reason); },
      Utf8ToUtf16(kQuitReason));
  window.session.Close();
  window.connectEvent.Set();
  // There is no connection manager to hand the network back to; forgetting it is all.
  window.networkConnection.exchange(-1);
  window.window.Destroy();
}

void Connect(MainWindow& window) {
  window.connecting = true;
  window.disconnectRequested = false;
  // This attempt takes the place of one the reconnection was waiting to make.
  window.KillReconnectTimer();
  window.connectEvent.Set();
  UpdateMenus(window);
}

void Disconnect(MainWindow& window) {
  window.registered = false;
  window.lossCount = 0;
  EndNickRetries(window);
  window.disconnectRequested = true;
  window.KillReconnectTimer();
  if (window.loggedOn || window.connecting) window.session.Close();
  window.loggedOn = false;
  window.connecting = false;
  UpdateMenus(window);
  window.tabs.AppendToTab(kSystemTabName, FormatSystemNoticeLine(LoadString(kStrDisconnected)));
}

bool HandleWindowKey(MainWindow& window, InputKey key) {
  if (key == InputKey::kCloseTab) {
    CloseCurrentTab(window);
    return true;
  }
  if (key == InputKey::kFind) {
    window.window.ShowFindBar();
    return true;
  }
  return HandleInputKey(window, key);
}

void CloseCurrentTab(MainWindow& window) {
  const std::u16string name = window.tabs.CurrentTabName();
  if (name.empty() || name == kSystemTabName) return;
  if (window.loggedOn && name.front() == u'#' && !window.tabs.IsTabKicked(name)) {
    // The tab goes when the server reports the part.
    SendEncoded(
        CurrentCodePage(), [&](std::string_view channel) { window.session.SendPart(channel); },
        name);
    return;
  }
  window.tabs.RemoveTab(name);
  window.tabs.SelectTab(0);
}

void ShowPreferences(MainWindow& window) {
  CPreferences& settings = Preferences();
  const std::u16string oldNick = settings.GetNick();
  const int32_t oldFace = settings.GetFontFace();
  const int32_t oldSize = settings.GetFontSize();
  const int32_t oldColours = settings.GetColours();

  OfferToKeepUnsavedServer(window);
  window.dialogs.ShowPreferences();

  settings.Save();
  window.ShowSettingsProblems();  // a password that could not be sealed
  const unsigned codePage = CurrentCodePage();
  window.session.SetCodePage(codePage);
  SetLogFolder(settings.GetLogPath());

  const std::u16string newNick = settings.GetNick();
  if (window.loggedOn && newNick != oldNick) {
    if (window.registered) {
      // The settings take the new nickname when the server confirms it.
      settings.SetNick(oldNick);
      SendEncoded(
          codePage, [&](std::string_view nick) { window.session.SendNick(nick); }, newNick);
    } else {
      SendEncoded(
          codePage,
          [&](std::string_view nick) {
            window.session.SendNick(nick);
            window.session.SetOwnNick(nick);
          },
          newNick);
    }
  }
  if (settings.GetFontFace() != oldFace || settings.GetFontSize() != oldSize) {
    window.tabs.ReloadViewFonts();
  }
  if (settings.GetColours() != oldColours) window.window.ApplyColours();
}

void OfferStartPage(MainWindow& window) {
  if (!Preferences().IsFirstStart() || window.loggedOn || window.connecting) return;
  std::optional<std::u16string> channel = window.dialogs.ShowStartPage();
  if (!channel) return;
  window.ShowSettingsProblems();  // the save's
  window.networkContext.SetUnsavedServer(std::nullopt);
  window.session.SetCodePage(CurrentCodePage());
  window.linkChannel = std::move(*channel);
  Connect(window);
}

void QuickHelp(MainWindow& window) {
  const std::string folder = InstalledDataFolder();
  if (folder.empty()) return;
  window.dialogs.ShowHelp(Utf8ToUtf16(folder + "/" + std::string(kHelpFileName)));
}

void UpdateMenus(MainWindow& window) {
  MenusPort& menus = window.menus;
  const std::u16string name = window.tabs.CurrentTabName();
  const bool system = name == kSystemTabName;

  menus.EnableItem(MenuId::kCommands, kCmdUsersList, !system && window.loggedOn);
  menus.EnableItem(MenuId::kCommands, kCmdCloseCurrentTab, !system);

  for (int index = 0; index < 5; ++index) {
    const std::u16string tab = window.tabs.TabName(index);
    const unsigned command = kCmdSwitchToTab[index];
    if (!tab.empty()) {
      menus.SetItemText(MenuId::kCommands, command, MenuItemText(tab));
      menus.EnableItem(MenuId::kCommands, command, true);
    } else {
      menus.SetItemText(MenuId::kCommands, command, kEmptyMenuItem);
      menus.EnableItem(MenuId::kCommands, command, false);
    }
  }

  if (window.connecting) {
    menus.EnableItem(MenuId::kMenu, kCmdConnect, false);
    menus.EnableItem(MenuId::kMenu, kCmdDisconnect, true);
  } else {
    menus.EnableItem(MenuId::kMenu, kCmdConnect, !window.loggedOn);
    menus.EnableItem(MenuId::kMenu, kCmdDisconnect, window.loggedOn);
  }
  menus.CheckItem(MenuId::kMenu, kCmdEnableAutoScroll, window.autoScroll);
}

}  // namespace zuvek
