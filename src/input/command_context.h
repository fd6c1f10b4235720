#pragma once
// What the command line reaches of the main window: its tabs, its session, its input line and
// history, the menus and the shell, and the one connection flag the interpreter reads. The
// main window implements it; tests implement it over real parts and port fakes.
#include <string>
#include <string_view>
#include <vector>

namespace zuvek {

class TabList;
class IrcSession;
class InputLine;
class MenusPort;
class ShellPort;
struct InputAidsState;

// What typed commands ask of the window beyond the command line.
enum class WindowCommand {
  kConnect,  // the selected server; refused while connected or connecting
  kDisconnect,
  kReconnect,  // the server of the last connection, whichever that was
  kCloseTab,   // the current one, as the menu's "Close Current Tab"
};

// Exactly kHistorySize lines, index 0 the oldest.
using MessageHistory = std::vector<std::u16string>;

class CommandContext {
 public:
  virtual ~CommandContext() = default;

  virtual TabList& Tabs() = 0;
  virtual IrcSession& Session() = 0;
  virtual InputLine& InputEdit() = 0;
  virtual MessageHistory& History() = 0;
  virtual MenusPort& Menus() = 0;
  virtual ShellPort& Shell() = 0;
  // What the keyboard aids keep between keys (completion, recalling sent lines).
  virtual InputAidsState& Aids() = 0;

  // The server's welcome (numeric 001) has arrived on the current connection.
  virtual bool Registered() const = 0;

  // False when the window refused it.
  virtual bool RunWindowCommand(WindowCommand command) = 0;
  // Connects to the server an irc:// or ircs:// link names, as such a link given to the
  // program does; false when the text is no such link.
  virtual bool OpenServer(std::u16string_view link) = 0;
};

}  // namespace zuvek
