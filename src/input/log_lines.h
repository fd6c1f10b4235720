#pragma once
// The plain-text lines written to the chat logs, shared by the command line and the event
// handlers, and the one rule for whether a tab's line is logged at all.
#include <string>
#include <string_view>

namespace zuvek {

class TabList;

// "name (14:05): text"
std::u16string FormatLogSpeakerLine(std::u16string_view name, std::u16string_view text);
// "(14:05): text"
std::u16string FormatLogTimedLine(std::u16string_view text);
// "--> name (14:05): text" when outgoing, "<-- name (14:05): text" when incoming.
std::u16string FormatLogDirectedLine(bool outgoing, std::u16string_view name,
                                     std::u16string_view text);
// The text unchanged.
std::u16string FormatLogTextLine(std::u16string_view text);

// Appends the line to the log of the tab of that name, under the tab's own spelling, in the
// application-wide log folder, when the "Logging" setting is on. A name no tab has, or
// "System" in any case, is never logged: the server cannot make files of its own choosing.
// A line that cannot be written is told in "System", once a spell of failures. True when the
// line was handed on.
bool LogToTab(TabList& tabs, std::u16string_view tabName, std::u16string_view line);

}  // namespace zuvek
