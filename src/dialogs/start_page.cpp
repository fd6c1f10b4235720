#include "dialogs/start_page.h"

#include <optional>

#include "platform/text_format.h"
#include "store/irc_names.h"

namespace zuvek {

namespace {

std::u16string Trimmed(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u" \t");
  if (first == std::u16string_view::npos) return {};
  const size_t last = text.find_last_not_of(u" \t");
  return std::u16string(text.substr(first, last - first + 1));
}

}  // namespace

CStartPage::CStartPage(CPreferences& settings)
    : nick(settings.GetNick()), port(Utf8ToUtf16(std::to_string(kDefaultTlsPort))),
      settings_(settings) {}

std::u16string CStartPage::NetworkRowText(size_t row) {
  if (row >= kWellKnownNetworks.size()) return std::u16string(kStartOtherServer);
  return std::u16string(kWellKnownNetworks[row].name) + u" (" + kWellKnownNetworks[row].host +
         u")";
}

std::u16string CStartPage::Problem() const {
  if (const NameFault fault = CheckNick(Trimmed(nick)); !fault.ok()) {
    return NameFaultText(fault);
  }
  if (network == kOtherServerRow) {
    const std::u16string server = Trimmed(host);
    if (server.empty() || server.find_first_of(u" \t\r\n@/") != std::u16string::npos) {
      return std::u16string(kStartNoHost);
    }
    if (!ParsePortNumber(Trimmed(port))) return std::u16string(kStartBadPort);
  }
  if (Trimmed(channel).find_first_of(u" \t\r\n\a,") != std::u16string::npos) {
    return std::u16string(kStartBadChannel);
  }
  return {};
}

bool CStartPage::Apply() {
  if (!Problem().empty()) return false;
  ServerEntry entry = settings_.GetServer(0);
  if (network < kOtherServerRow) {
    entry.host = kWellKnownNetworks[network].host;
    entry.port = kDefaultTlsPort;
    entry.secure = 1;
  } else {
    entry.host = Trimmed(host);
    entry.port = *ParsePortNumber(Trimmed(port));
    entry.secure = secure ? 1 : 0;
  }
  entry.codePage = kUtf8CodePage;
  {
    std::lock_guard guard(settings_.Lock());
    settings_.SetServer(0, std::move(entry));
    settings_.SetSelectedServer(0);
    settings_.SetNick(Trimmed(nick));
  }
  settings_.Save();
  channelToJoin = WithChannelPrefix(Trimmed(channel));
  return true;
}

}  // namespace zuvek
