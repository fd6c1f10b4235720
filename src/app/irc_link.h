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

// Joins the link's channel when the link is for the server the program is logged on to;
// otherwise the selected server slot takes the link's server and the program connects to it
// (the channel is joined after the welcome).
void OpenIrcLink(MainWindow& window, const IrcLink& link);

}  // namespace zuvek
