// What the server itself says, all of it in "System", and the connection flags that follow
// the network thread: up, registered, lost, and the reconnection after a loss.
#include "app/main_window.h"
#include "input/interpreter.h"
#include "input/log_lines.h"
#include "platform/text_format.h"
#include "presentation/event_intake.h"
#include "presentation/handlers.h"
#include "presentation/line_templates.h"
#include "store/cert_pins.h"
#include "store/preferences.h"
#include "store/strings.h"
#include "tabs/tab_list.h"
#include "view/markup.h"

namespace zuvek {

namespace {

constexpr unsigned kStrIdentRequest = 8;
constexpr unsigned kStrIdentReply = 9;
constexpr unsigned kStrConnectionLost = 10;
constexpr unsigned kStrConnected = 40047;
constexpr unsigned kStrListStart = 40100;
constexpr unsigned kStrListEnd = 40101;
constexpr unsigned kStrWhoisIdle = 40122;
constexpr unsigned kStrWhoisUser = 40124;
constexpr unsigned kStrWhoisChannels = 40125;
constexpr unsigned kStrWhoisHost = 40127;

constexpr std::u16string_view::size_type npos = std::u16string_view::npos;

void ShowSystem(MainWindow& window, std::u16string_view text) {
  ShowLine(window, kSystemTabName, FormatSystemNoticeLine(text));
}

void ShowInfo(MainWindow& window, std::u16string_view text) {
  ShowLine(window, kSystemTabName, FormatInfoLine(text));
}

// The blank-separated fields of a numeric's parameters, as positions: field n (from 0) starts
// after the n-th blank. npos when the parameters have fewer blanks.
size_t NthBlank(std::u16string_view text, int n) {
  size_t at = npos;
  for (int i = 0; i < n; ++i) {
    at = text.find(u' ', at == npos ? 0 : at + 1);
    if (at == npos) return npos;
  }
  return at;
}

// From `from` to the first ":" after it, and the text after that ":"; `fallback` when there
// is no ":".
void SplitAtColon(std::u16string_view text, size_t from, std::u16string_view& before,
                  std::u16string& after) {
  const size_t colon = text.find(u':', from);
  if (colon == npos) {
    before = text.substr(from);
    after = u" ";
  } else {
    before = text.substr(from, colon - from);
    after = text.substr(colon + 1);
  }
}

// Why the attempt is final, and what the user may do about it.
void ShowCertificateRefusal(MainWindow& window, const RefusedCertificate& refused) {
  for (const std::u16string& line : CertificateDetailLines(refused.details)) {
    ShowSystem(window, line);
  }
  const std::u16string server = Utf8ToUtf16(CertPinName(refused.host, refused.port));
  if (refused.kind == CertificateRefusalKind::kNotPinned) {
    ShowSystem(window, FormatText(LoadString(kStrCertPinned), server,
                                  Utf8ToUtf16(refused.pinnedFingerprint)));
    ShowSystem(window, FormatText(LoadString(kStrCertChanged), server));
  }
}

void ShowIdentLine(MainWindow& window, const IrcEvent& event, unsigned format) {
  ShowSystem(window, FormatText(LoadString(format), DecodeFromServer(event.rawText)));
}

}  // namespace

// ---- Connection status ----

std::vector<std::u16string> CertificateDetailLines(const CertificateDetails& details) {
  const auto line = [](unsigned id, const std::string& first, const std::string& second = {}) {
    return FormatText(LoadString(id), Utf8ToUtf16(first), Utf8ToUtf16(second));
  };
  return {line(kStrCertSubject, details.subject), line(kStrCertIssuer, details.issuer),
          line(kStrCertValidity, details.notBefore, details.notAfter),
          line(kStrCertFingerprint, details.fingerprint)};
}

void OnRegistered(MainWindow& window, IrcEvent&) {
  window.loggedOn = true;
  window.connecting = false;
  ShowSystem(window, FormatText(LoadString(kStrConnected), ConnectionHost(window.networkContext)));
  UpdateMenus(window);
  window.KillReconnectTimer();
}

void OnConnectionLost(MainWindow& window, IrcEvent& event) {
  window.loggedOn = false;
  window.connecting = false;
  window.registered = false;
  EndNickRetries(window);
  // Why an attempt failed, as the network thread found it, before the loss line.
  if (!event.text.empty()) ShowSystem(window, event.text);
  const RefusedCertificate refused = window.networkContext.LastRefusedCertificate();
  if (refused.kind != CertificateRefusalKind::kNone) ShowCertificateRefusal(window, refused);
  ShowSystem(window, LoadString(kStrConnectionLost));
  // Connect must be offered again, above all once the retries have given up.
  UpdateMenus(window);
  ++window.lossCount;
  // The same attempt would fail the same way: a wrong password tried again and again can lock
  // the account, and a certificate does not change by itself.
  switch (window.networkContext.finalFailure.load()) {
    case FinalFailure::kLoginRefused:
      ShowSystem(window, LoadString(kStrLoginNoRetry));
      return;
    case FinalFailure::kCertificateRefused:
      ShowSystem(window, LoadString(kStrCertNoRetry));
      if (MayTrust(refused.kind)) window.OfferCertificateTrust(refused);
      return;
    case FinalFailure::kNone:
      break;
  }
  if (window.disconnectRequested) return;
  // Tried until a welcome, a Disconnect or Quit, less often the longer the server stays away.
  const std::chrono::seconds delay = ReconnectDelay(window.lossCount);
  ShowSystem(window, FormatText(LoadString(kStrReconnectingIn),
                                Utf8ToUtf16(std::to_string(delay.count()))));
  window.StartReconnectTimer(delay);
}

void OnStatus(MainWindow& window, IrcEvent& event) {
  if (!event.text.empty()) {
    ShowSystem(window, event.text);
  } else if (event.rawText != nullptr) {
    ShowSystem(window, DecodeFromServer(event.rawText));
  }
}

void OnServerError(MainWindow& window, IrcEvent& event) {
  if (!event.text.empty()) ShowSystem(window, u" * " + event.text);
}

void OnIdentRequest(MainWindow& window, IrcEvent& event) {
  ShowIdentLine(window, event, kStrIdentRequest);
}

void OnIdentReply(MainWindow& window, IrcEvent& event) {
  ShowIdentLine(window, event, kStrIdentReply);
}

// ---- Welcome ----

void OnWelcome(MainWindow& window, IrcEvent&) {
  window.registered = true;
  // Losses are counted while they follow each other: this connection made it.
  window.lossCount = 0;
  // Lines end in CR LF as the settings keep them; a bare LF ends a line as well. An unsaved
  // server has none: a slot's commands may well identify to that slot's services.
  const std::u16string all = ConnectionServer(window.networkContext).joinCommands;
  std::u16string_view commands = all;
  size_t feed;
  while ((feed = commands.find(u'\n')) != npos) {
    std::u16string_view line = commands.substr(0, feed);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    InterpretLine(window, line, LineSource::kAfterConnect);
    commands.remove_prefix(feed + 1);
  }
  if (!commands.empty()) InterpretLine(window, commands, LineSource::kAfterConnect);
  // Only now: most servers refuse a JOIN before their welcome (451), and the after-connect
  // commands (identifying to services, say) come first.
  window.Tabs().RejoinTabs(window.Session(), static_cast<unsigned>(Preferences().GetCodePage()));
  if (!window.linkChannel.empty() && window.Tabs().FindTab(window.linkChannel) < 0) {
    InterpretLine(window, u"/join " + window.linkChannel, LineSource::kAfterConnect);
  }
  window.linkChannel.clear();
}

// ---- Message of the day ----

void OnMotdBoundary(MainWindow& window, IrcEvent&, int) { ShowSystem(window, u"--------"); }

void OnMotdLine(MainWindow& window, IrcEvent& event) {
  const std::u16string_view text = event.text;
  if (text.size() <= 2) return;
  const size_t colon = text.find(u':');
  const std::u16string_view line = colon == npos ? text : text.substr(colon + 1);
  ShowSystem(window, StripIrcCodes(line));
}

// ---- Channel list ----

void OnListStart(MainWindow& window, IrcEvent&) { ShowInfo(window, LoadString(kStrListStart)); }

void OnListEnd(MainWindow& window, IrcEvent&) { ShowInfo(window, LoadString(kStrListEnd)); }

void OnListItem(MainWindow& window, IrcEvent& event) {
  std::u16string_view text = event.text;
  if (text.size() <= 2) return;
  std::u16string_view topic;
  const size_t colon = text.find(u':');
  if (colon != npos) {
    topic = text.substr(colon + 1);
    text = text.substr(0, colon);
  }
  const size_t blank = text.find(u' ');
  const std::u16string_view rest = blank == npos ? text : text.substr(blank + 1);
  if (topic.empty()) {
    ShowInfo(window, rest);
  } else {
    ShowInfo(window, StripIrcCodes(std::u16string(rest) + u"(" + std::u16string(topic) + u")"));
  }
}

// ---- WHOIS ----

// "311": me nick user host * :full name
void OnWhoisUser(MainWindow& window, IrcEvent& event) {
  const std::u16string_view text = event.text;
  const size_t b1 = NthBlank(text, 1);
  const size_t b2 = NthBlank(text, 2);
  const size_t b3 = NthBlank(text, 3);
  if (b3 == npos) return;
  std::u16string_view host;
  std::u16string fullName;
  SplitAtColon(text, b3 + 1, host, fullName);
  ShowInfo(window, FormatText(LoadString(kStrWhoisUser), text.substr(b1 + 1, b2 - b1 - 1),
                              text.substr(b2 + 1, b3 - b2 - 1), host, fullName));
}

// "312": me nick server :server information
void OnWhoisServer(MainWindow& window, IrcEvent& event) {
  const std::u16string_view text = event.text;
  const size_t b1 = NthBlank(text, 1);
  const size_t b2 = NthBlank(text, 2);
  if (b2 == npos) return;
  std::u16string_view server;
  std::u16string information;
  SplitAtColon(text, b2 + 1, server, information);
  ShowInfo(window, FormatText(LoadString(kStrWhoisServer), text.substr(b1 + 1, b2 - b1 - 1), server,
                              information));
}

void OnWhoisOperator(MainWindow& window, IrcEvent& event) { ShowInfo(window, event.text); }

// "317": me nick seconds signon :text
void OnWhoisIdle(MainWindow& window, IrcEvent& event) {
  const std::u16string_view text = event.text;
  const size_t b1 = NthBlank(text, 1);
  const size_t b2 = NthBlank(text, 2);
  if (b2 == npos) return;
  const size_t b3 = NthBlank(text, 3);
  const std::u16string_view seconds =
      b3 == npos ? text.substr(b2 + 1) : text.substr(b2 + 1, b3 - b2 - 1);
  std::u16string signon = u" ";
  if (b3 != npos) {
    const size_t colon = text.find(u':', b3 + 1);
    if (colon != npos) {
      // What is no time is shown as it came, blank and all.
      const std::u16string_view sent = text.substr(b3 + 1, colon - b3 - 1);
      std::u16string_view seconds = sent;
      while (!seconds.empty() && seconds.back() == u' ') seconds.remove_suffix(1);
      signon = FormatReplyTime(seconds).value_or(std::u16string(sent));
    }
  }
  ShowInfo(window, FormatText(LoadString(kStrWhoisIdle), text.substr(b1 + 1, b2 - b1 - 1), seconds,
                              signon));
}

// "319": me nick :channels
void OnWhoisChannels(MainWindow& window, IrcEvent& event) {
  const std::u16string_view text = event.text;
  const size_t b1 = NthBlank(text, 1);
  const size_t b2 = NthBlank(text, 2);
  if (b2 == npos) return;
  const size_t colon = text.find(u':', b2 + 1);
  if (colon == npos) return;
  const std::u16string line = FormatText(LoadString(kStrWhoisChannels),
                                         text.substr(b1 + 1, b2 - b1 - 1), text.substr(colon + 1));
  ShowInfo(window, StripIrcCodes(line));
}

// "378": me nick :is connecting from ...
void OnWhoisHost(MainWindow& window, IrcEvent& event) {
  const std::u16string_view text = event.text;
  const size_t b1 = NthBlank(text, 1);
  if (b1 == npos) return;
  // The line is about the nickname asked for, the reply's second parameter; the first is the
  // user's own.
  const size_t b2 = NthBlank(text, 2);
  const size_t colon = text.find(u':', b1 + 1);
  std::u16string_view who = text.substr(0, b1);
  if (b2 != npos && (colon == npos || b2 < colon)) who = text.substr(b1 + 1, b2 - b1 - 1);
  const std::u16string rest =
      colon == npos ? std::u16string(u" ") : std::u16string(text.substr(colon + 1));
  ShowInfo(window, FormatText(LoadString(kStrWhoisHost), who, rest));
}

// ---- Nickname errors ----

void OnNickError(MainWindow& window, IrcEvent& event) { ShowSystem(window, event.text); }

void OnNickInUse(MainWindow& window, IrcEvent& event) {
  OnNickError(window, event);
  // Once welcomed, the user asked for the nickname: the design's answer, nothing more.
  if (window.registered || window.nickRetries >= kMaxNickRetries) return;
  if (window.nickRetries == 0) window.chosenNick = OwnNick();
  const std::u16string inUse = OwnNick();
  ++window.nickRetries;
  const std::u16string next = window.chosenNick + std::u16string(window.nickRetries, u'_');
  IrcSession& session = window.Session();
  SendEncoded(
      static_cast<unsigned>(Preferences().GetCodePage()),
      [&](std::string_view nick) {
        session.SendNick(nick);
        session.SetOwnNick(nick);
      },
      next);
  // In memory only, as a nickname typed before the welcome: the own-nickname tests need it.
  Preferences().SetNick(next);
  ShowSystem(window, FormatText(LoadString(kStrNickInUseTrying), inUse, next));
}

void EndNickRetries(MainWindow& window) {
  if (!window.chosenNick.empty()) Preferences().SetNick(window.chosenNick);
  window.chosenNick.clear();
  window.nickRetries = 0;
}

}  // namespace zuvek
