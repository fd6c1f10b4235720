#pragma once
// The command line: every typed line and every after-connect command passes through
// InterpretLine, which sends plain text to the current tab's channel or conversation, or runs
// a slash command ("/", "." and "," alike), with its local echo and chat-log line.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "input/command_context.h"

namespace zuvek {

class TabList;

class DialogsPort;

// A paste of more lines than this asks before it sends them.
inline constexpr size_t kPasteLinesUnasked = 5;

// Enter in the input line: records the text in the history (whatever becomes of it), rebuilds
// the "Last Messages" menu and interprets it. Nothing happens while the input line is empty or
// no tab is current.
void SendInputLine(CommandContext& context);

// A paste into the input line. Text of one line (line breaks and empty lines aside) replaces
// the selection, as any paste does. Several lines are sent at once, in order, each as if typed
// and entered on its own (empty lines left out): the first takes what the input line held
// before the selection, the last what followed it. More than kPasteLinesUnasked lines go only
// when the user says yes to "Send %i lines to %s?"; no leaves the input line as it was. Plain
// text in "System" beeps and sends none of them.
void PasteLines(CommandContext& context, DialogsPort& dialogs, std::u16string_view text);

// Where a line comes from: typed lines empty the input line when their command ran; the
// after-connect list's lines leave it alone, since the user may be typing meanwhile.
enum class LineSource {
  kInputLine,
  kAfterConnect,
};

// Interprets one line; see the command table in interpreter.cpp. Rejected input beeps and
// stays in the input line; a command that ran empties it.
void InterpretLine(CommandContext& context, std::u16string_view line,
                   LineSource source = LineSource::kInputLine);

// Asks the server for the current channel's topic, with an info line and a log line; nothing
// for "System", a query or a bare "#".
void RequestTopic(CommandContext& context);

// The info line of a version request for `nick` ("* Requesting version of %s"), shown in the
// current tab and logged to the nick's tab; the users list's "Version" writes the same.
std::u16string VersionRequestText(std::u16string_view nick);

// The refusal when all tabs are in use: "* Failed to join %s, too many channels created" in
// red in "System".
void ReportTabsFull(TabList& tabs, std::u16string_view name);

// Opens the conversation with `nick` (an existing tab is kept), makes it current and writes
// "* Now talking with %s" into it and its log. With all tabs in use it reports that instead
// and returns false. The query command and the users list's "Query" share it.
bool OpenQueryTab(TabList& tabs, std::u16string_view nick);

// The names of the typed commands ("away", "join", "j", ...), each once, in table order.
std::vector<std::u16string> CommandNames();

}  // namespace zuvek
