#include "app/irc_link.h"

#include "app/main_window.h"
#include "app/menu_commands.h"
#include "input/interpreter.h"
#include "net/irc_session.h"
#include "platform/text_format.h"
#include "store/preferences.h"
#include "view/links.h"

namespace zuvek {

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  c = AsciiLower(c);
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Only the ASCII escapes a channel name needs ("%23", "%26"); others stay as written.
std::u16string PercentDecoded(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      const int value = HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]);
      if (value >= 0x21 && value < 0x7F) {
        out += char16_t(value);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::optional<IrcLink> ParseIrcLink(std::u16string_view url) {
  IrcLink link;
  if (StartsWithAsciiNoCase(url, u"ircs://")) {
    link.secure = true;
    link.port = 6697;
    url.remove_prefix(7);
  } else if (StartsWithAsciiNoCase(url, u"irc://")) {
    url.remove_prefix(6);
  } else {
    return std::nullopt;
  }
  const size_t slash = url.find(u'/');
  std::u16string_view authority = url.substr(0, slash);
  std::u16string_view path = slash == std::u16string_view::npos ? u"" : url.substr(slash + 1);
  // A literal IPv6 address is in brackets; its colons are not the port's.
  size_t colon = std::u16string_view::npos;
  if (!authority.empty() && authority.front() == u'[') {
    const size_t close = authority.find(u']');
    if (close == std::u16string_view::npos) return std::nullopt;
    link.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != u':') return std::nullopt;
      colon = close + 1;
    }
  } else {
    colon = authority.rfind(u':');
    link.host = authority.substr(0, colon);
  }
  if (colon != std::u16string_view::npos) {
    const std::u16string_view digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned port = 0;
    for (char16_t c : digits) {
      if (c < u'0' || c > u'9') return std::nullopt;
      port = port * 10 + (c - u'0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    link.port = static_cast<uint16_t>(port);
  }
  if (link.host.empty() || link.host.find_first_of(u" \t\r\n@") != std::u16string::npos) {
    return std::nullopt;
  }
  path = path.substr(0, path.find_first_of(u",?"));
  std::u16string channel = PercentDecoded(path);
  if (channel.find_first_of(u" \r\n\a,") != std::u16string::npos) return std::nullopt;
  // Before a connection the server's own channel types are not known: the usual ones.
  if (!channel.empty() && (channel.front() > 0x7F ||
                           kDefaultChannelTypes.find(static_cast<char>(channel.front())) ==
                               std::string_view::npos)) {
    channel.insert(channel.begin(), u'#');
  }
  link.channel = std::move(channel);
  return link;
}

void OpenIrcLink(MainWindow& window, const IrcLink& link) {
  CPreferences& settings = Preferences();
  const bool sameServer = window.loggedOn && EqualsAsciiNoCase(settings.GetHost(), link.host);
  if (sameServer) {
    if (!link.channel.empty()) {
      InterpretLine(window, u"/join " + link.channel, LineSource::kAfterConnect);
    }
    return;
  }
  if (window.loggedOn || window.connecting) Disconnect(window);
  settings.SetHost(link.host);
  settings.SetPort(link.port);
  settings.SetSecure(link.secure ? 1 : 0);
  settings.Save();
  window.linkChannel = link.channel;
  Connect(window);
}

}  // namespace zuvek
