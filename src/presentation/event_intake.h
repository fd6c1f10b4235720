#pragma once
// The user interface's side of every protocol event: the raw 8-bit texts become UTF-16 in the
// current server's code page, then the one handler of the event's type runs.
#include <cstdint>
#include <string>
#include <string_view>

#include "net/irc_event.h"

namespace zuvek {

class MainWindow;

// Called for each IrcEventMessage while the producer waits; a null event is ignored. No yield
// follows: the producer sleeps until its delivery returns and is woken by it. Returns 0.
intptr_t DispatchIrcEvent(MainWindow& window, IrcEvent* event);

// Decodes a zero-terminated raw text with the current server entry's code page, read anew for
// this call. A null text gives an empty one; a failed conversion gives false and leaves `out`
// as it was.
bool DecodeFromServer(const char* raw, std::u16string& out);
// The same, always returning a text (empty for null or an unconvertible code page).
std::u16string DecodeFromServer(const char* raw);
// A part of a raw text; empty for an unconvertible code page.
std::u16string DecodeFromServer(std::string_view raw);

// UTF-16 to the current server entry's code page; empty when the code page is unavailable.
std::string EncodeForServer(std::u16string_view text);

}  // namespace zuvek
