#pragma once
// irc:// and ircs:// links, which open inside the program: a channel on the connected server,
// or another server.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvek {

class MainWindow;

struct IrcLink {
  std::u16string host;
  uint16_t port = 6667;
  bool secure = false;
  std::u16string channel;  // "" when the link names only the server
};

// irc://host[:port][/channel] and ircs://...: the channel may be written without its "#" or
// as "%23name"; ",flags" and "?key" after it are dropped. Nothing for any other text.
std::optional<IrcLink> ParseIrcLink(std::u16string_view url);

// Where a link comes from: a click on a chat line (which anyone on IRC can write), or the
// program's arguments (the command line, the desktop's link handler, and a second start
// handing its arguments over), which the user gave.
enum class LinkSource { kChatLine, kProgramArguments };

// A link never changes a saved slot and never takes a slot's password, account or certificate
// to a host and port that slot does not name. For the server logged on to: joins the channel.
// For a slot's host and port: connects that slot. Otherwise: connects to an unsaved server
// with the link's host, port and TLS and the global names only. A link from a chat line asks
// "Connect to host:port?" before it connects. The channel is joined after the welcome.
void OpenIrcLink(MainWindow& window, const IrcLink& link, LinkSource source);

// Opening Preferences while connected to an unsaved server: offers to keep it in the first
// slot that still holds its built-in server untouched. True when it was kept.
bool OfferToKeepUnsavedServer(MainWindow& window);

}  // namespace zuvek
