#include "app/irc_link.h"

#include "app/main_window.h"
#include "app/menu_commands.h"
#include "input/interpreter.h"
#include "net/irc_session.h"
#include "platform/text_format.h"
#include "ports/dialogs_port.h"
#include "store/irc_names.h"
#include "store/preferences.h"
#include "store/strings.h"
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

// The first slot for the link's host and port; a link asking for TLS never takes a plain one.
std::optional<int32_t> SlotNaming(const CPreferences& settings, const IrcLink& link) {
  for (int32_t slot = 0; slot < kServerSlots; ++slot) {
    const ServerEntry entry = settings.GetServer(slot);
    if (EqualsAsciiNoCase(entry.host, link.host) && entry.port == link.port &&
        (entry.secure != 0 || !link.secure)) {
      return slot;
    }
  }
  return std::nullopt;
}

// A slot that still holds its built-in server and nothing of the user's, other than the
// selected one.
std::optional<int32_t> UntouchedSlot(const CPreferences& settings) {
  for (int32_t slot = 0; slot < kServerSlots; ++slot) {
    if (slot != settings.GetSelectedServer() && IsBuiltInServer(slot, settings.GetServer(slot))) {
      return slot;
    }
  }
  return std::nullopt;
}

// "irc.example.org:6697" as the questions name a server.
std::u16string Address(const std::u16string& host, uint16_t port) {
  return Utf8ToUtf16(HostAndPort(Utf16ToUtf8(host), port));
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
    const std::optional<uint16_t> port = ParsePortNumber(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    link.port = *port;
  }
  if (link.host.empty() || link.host.find_first_of(u" \t\r\n@") != std::u16string::npos) {
    return std::nullopt;
  }
  path = path.substr(0, path.find_first_of(u",?"));
  std::u16string channel = PercentDecoded(path);
  if (channel.find_first_of(u" \r\n\a,") != std::u16string::npos) return std::nullopt;
  link.channel = WithChannelPrefix(std::move(channel));
  return link;
}

void OpenIrcLink(MainWindow& window, const IrcLink& link, LinkSource source) {
  NetworkContext& network = window.networkContext;
  if ((window.loggedOn || window.connecting) &&
      EqualsAsciiNoCase(ConnectionHost(network), link.host)) {
    if (!link.channel.empty()) {
      if (window.loggedOn) {
        InterpretLine(window, u"/join " + link.channel, LineSource::kAfterConnect);
      } else {
        window.linkChannel = link.channel;
      }
    }
    return;
  }
  CPreferences& settings = Preferences();
  const std::optional<int32_t> slot = SlotNaming(settings, link);
  if (source == LinkSource::kChatLine) {
    const std::u16string question =
        FormatText(LoadString(kStrConnectToQuestion), Address(link.host, link.port));
    if (!window.dialogs.AskYesNo(question)) return;
  }
  if (window.loggedOn || window.connecting) Disconnect(window);
  if (slot) {
    settings.SetSelectedServer(*slot);
    network.SetUnsavedServer(std::nullopt);
  } else {
    ServerEntry unsaved;
    unsaved.host = link.host;
    unsaved.port = link.port;
    unsaved.secure = link.secure ? 1 : 0;
    network.SetUnsavedServer(std::move(unsaved));
  }
  window.linkChannel = link.channel;
  Connect(window);
}

bool OfferToKeepUnsavedServer(MainWindow& window) {
  NetworkContext& network = window.networkContext;
  std::optional<ServerEntry> unsaved = network.UnsavedServer();
  if (!unsaved) return false;
  CPreferences& settings = Preferences();
  const std::optional<int32_t> slot = UntouchedSlot(settings);
  if (!slot) return false;
  const std::u16string question =
      FormatText(LoadString(kStrKeepServerQuestion), Address(unsaved->host, unsaved->port),
                 settings.GetServer(*slot).host);
  if (!window.dialogs.AskYesNo(question)) return false;
  unsaved->codePage = settings.GetCodePage();
  settings.SetServer(*slot, std::move(*unsaved));
  // The connection is now that slot's, with the same host, port and TLS.
  settings.SetSelectedServer(*slot);
  network.SetUnsavedServer(std::nullopt);
  return true;
}

}  // namespace zuvek
