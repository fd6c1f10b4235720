#pragma once
// The first start's page: a nickname, a network (one of the well-known ones or a server of the
// user's own) and a channel to join, so that one Connect reaches a channel.
#include <cstddef>
#include <string>
#include <string_view>

#include "store/preferences.h"

namespace zuvek {

inline constexpr std::u16string_view kStartCaption = u"Welcome to Zuvek";
inline constexpr std::u16string_view kStartIntro =
    u"Choose a nickname and a network to chat on.";
inline constexpr std::u16string_view kStartNickLabel = u"Nickname:";
inline constexpr std::u16string_view kStartNetworkLabel = u"Network:";
inline constexpr std::u16string_view kStartOtherServer = u"Other server...";
inline constexpr std::u16string_view kStartHostLabel = u"Server:";
inline constexpr std::u16string_view kStartPortLabel = u"Port:";
inline constexpr std::u16string_view kStartSecureLabel = u"Use TLS";
inline constexpr std::u16string_view kStartChannelLabel = u"Channel to join (optional):";
inline constexpr std::u16string_view kStartConnect = u"Connect";
inline constexpr std::u16string_view kStartLater = u"Later";
inline constexpr std::u16string_view kStartNoHost = u"Enter the server's name or address.";
inline constexpr std::u16string_view kStartBadPort = u"The port is a number from 1 to 65535.";
inline constexpr std::u16string_view kStartBadChannel =
    u"A channel name has no blanks, commas or control characters.";

class CStartPage {
 public:
  // The networks' rows: kWellKnownNetworks in order, then "Other server...".
  static constexpr size_t kOtherServerRow = kWellKnownNetworks.size();

  explicit CStartPage(CPreferences& settings);

  // The row's label as the list shows it ("Libera.Chat (irc.libera.chat)").
  static std::u16string NetworkRowText(size_t row);

  // What is wrong with the fields, as shown on the page; empty when Connect can go on.
  std::u16string Problem() const;
  // Connect: when Problem() is empty, makes slot 0 the chosen server (TLS on its port,
  // UTF-8, the rest of slot 0 as it was), selects it, sets the nickname and saves. The
  // channel to join ("#" added where it has no prefix) goes to `channelToJoin`.
  bool Apply();

  std::u16string nick;
  size_t network = 0;  // a row
  // For "Other server..." only.
  std::u16string host;
  std::u16string port;
  bool secure = true;
  std::u16string channel;

  std::u16string channelToJoin;

 private:
  CPreferences& settings_;
};

}  // namespace zuvek
