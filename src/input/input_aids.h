#pragma once
// The input line's aids: the last ten lines sent and their menu, formatting codes inserted
// from the menus, the keys the line handles itself and the rules of its "Edit" context menu.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "input/command_context.h"
#include "input/completion.h"
#include "ports/surface.h"

namespace zuvek {

class InputLine;
class MenusPort;

inline constexpr size_t kHistorySize = 10;

// The "Last Messages" items from the top down; the item at position k shows history[9 - k].
inline constexpr std::array<unsigned, kHistorySize> kHistoryCommands = {
    40101, 40102, 40103, 40104, 40110, 40105, 40111, 40106, 40112, 40107};

// The text of an item whose history line is empty.
inline constexpr std::u16string_view kEmptyMenuItem = u"<empty>";
// Longer lines are shortened in the menus (the input line still gets the whole line).
inline constexpr size_t kMenuItemTextLimit = 20;

// Formatting codes of "Paste Font Codes".
inline constexpr unsigned kCmdColours = 40137;
inline constexpr unsigned kCmdBold = 40138;
inline constexpr unsigned kCmdUnderline = 40139;
inline constexpr unsigned kCmdNormal = 40140;

// The "Edit" context menu of the input line.
inline constexpr unsigned kCmdUndo = 57643;
inline constexpr unsigned kCmdCut = 57635;
inline constexpr unsigned kCmdCopy = 57634;
inline constexpr unsigned kCmdPaste = 57637;
inline constexpr unsigned kCmdDelete = 40130;
inline constexpr unsigned kCmdSelectAll = 40131;

// A history of kHistorySize empty lines, as the main window starts with.
MessageHistory NewHistory();

// Drops the oldest line when the history is full and appends `line` as the newest.
void AddToHistory(MessageHistory& history, std::u16string line);

// A line as a menu item shows it: cut to kMenuItemTextLimit characters with "..." after it,
// and "&" doubled so it is not taken for a mnemonic.
std::u16string MenuItemText(std::u16string_view line);

// Sets the ten "Last Messages" items from the history: its text and enabled, or "<empty>"
// and grey.
void RebuildHistoryMenu(const MessageHistory& history, MenusPort& menus);

// The history index a "Last Messages" command stands for, or -1 for any other command.
int HistoryIndexOfCommand(unsigned command);

// Puts the history line of that command into the input line in place of all it holds; not
// sent. False for a command that is no history item or whose line is empty.
bool ChooseHistoryItem(const MessageHistory& history, unsigned command, InputLine& input);

// Replaces the selection (or inserts at the caret) with the text, as an edit Undo takes back.
void InsertIntoInputLine(InputLine& input, std::u16string_view text);

// The code character of "&Bold", "&Underline" or "&Normal", or 0 for any other command.
char16_t FormattingCodeOfCommand(unsigned command);
// Inserts that code as an undoable edit; false for any other command.
bool InsertFormattingCode(InputLine& input, unsigned command);

// The colour picker's result: 0x03 and the foreground number, with ",background" when one is
// chosen (numbers 0 to 15 in decimal, no leading zeros; background -1 means none).
std::u16string ColourCodeText(int foreground, int background);

enum class InputKey {
  kEnter,
  kLeft,
  kRight,
  kUp,
  kDown,
  // The desktop's keys, beside the designed ones above.
  kComplete,       // Tab
  kPageUp,         // scroll the chat view by a page
  kPageDown,
  kTop,            // Ctrl+Home
  kBottom,         // Ctrl+End
  kOlderLine,      // Ctrl+Up: the sent lines, newest first
  kNewerLine,      // Ctrl+Down
  kNextTab,        // Ctrl+Tab, round the end
  kPreviousTab,    // Ctrl+Shift+Tab
  kTab1,           // Alt+1 ... Alt+9: kTab1 + n - 1
  kTab9 = kTab1 + 8,
  kCloseTab,       // Ctrl+W
  kFind,           // Ctrl+F
  kCopy,           // Ctrl+C: the chat view's selection while the line has none
  kOther,
};

struct InputAidsState {
  NickCompleter completer;
  // Ctrl+Up/Down: the history index shown (-1: the user's own text), that text, and the line
  // as recalled, so that an edit starts a new walk from the edited text.
  int historyIndex = -1;
  std::u16string draft;
  std::u16string recalled;
};

// A key pressed in the input line. True when it was handled here and must not reach the line
// itself (Enter never inserts anything; Left and Right switch tabs only while the line is
// empty; Up and Down always scroll the current chat view). kCloseTab and kFind are the
// window's (false here).
bool HandleInputKey(CommandContext& context, InputKey key);

// Ctrl+Up (older) or Ctrl+Down (newer): puts the next sent line into the input line; past the
// newest the text typed before comes back. False when there is nothing further.
bool RecallSentLine(CommandContext& context, bool older);

struct EditMenuState {
  bool undo = false;
  bool cut = false;
  bool copy = false;
  bool paste = true;
  bool deleteSelection = false;
  bool selectAll = false;
};

// The "Edit" context menu's rules for the input line as it is now.
EditMenuState EditMenuStateOf(const InputLine& input);

// Tap-and-hold on the input line: sets the "Edit" items, shows the menu at the screen point
// and gives the focus back to the input line.
void ShowEditMenu(InputLine& input, MenusPort& menus, Point screen);

}  // namespace zuvek
