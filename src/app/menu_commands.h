#pragma once
// The menu commands: one dispatcher for every command number the menus, the context menus and
// the notification's buttons send, and the actions behind them.
#include <string_view>

#include "input/input_aids.h"

namespace zuvek {

class MainWindow;

// The help page, in the installed data folder.
inline constexpr std::string_view kHelpFileName = "zuvek-help.htm";

// A key of the input line: the window's own keys (Ctrl+W closes the current tab), then the
// input line's. True when handled.
bool HandleWindowKey(MainWindow& window, InputKey key);

// Runs the action of `command`; numbers that are no command do nothing.
void DispatchMenuCommand(MainWindow& window, unsigned command);

// Sends QUIT, ends the connection, wakes the network thread to end, destroys the window.
void Quit(MainWindow& window);
// Asks the network thread for a connection to the current server entry.
void Connect(MainWindow& window);
// Ends the connection without QUIT and stops reconnecting.
void Disconnect(MainWindow& window);
// Leaves a channel (the tab goes when the server confirms) or closes any other tab at once;
// never "System".
void CloseCurrentTab(MainWindow& window);
// The Preferences sheet, then what its changes need: save, code page, nickname, fonts, colours.
void ShowPreferences(MainWindow& window);
// On a first start with no connection yet: the start page, and Connect to its choice.
void OfferStartPage(MainWindow& window);
// Opens the help page with the desktop's viewer; failures show nothing.
void QuickHelp(MainWindow& window);

}  // namespace zuvek
