// Messages and notices from other users, and the CTCP forms the client understands: ACTION
// in a channel or a conversation, VERSION, PING and TIME requests to the user, and a VERSION
// answer in a notice.
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "app/main_window.h"
#include "input/ignore_list.h"
#include "input/log_lines.h"
#include "platform/text_format.h"
#include "presentation/alerts.h"
#include "presentation/event_intake.h"
#include "presentation/handlers.h"
#include "presentation/line_templates.h"
#include "presentation/mentions.h"
#include "store/preferences.h"
#include "store/strings.h"
#include "tabs/tab_list.h"
#include "view/links.h"
#include "view/markup.h"

namespace zuvek {

namespace {

constexpr unsigned kStrVersionReply = 40069;
constexpr unsigned kStrIsUsing = 40071;

constexpr char16_t kCtcp = 1;
constexpr std::u16string_view kCtcpAction = u"\001ACTION ";
constexpr std::u16string_view kCtcpVersion = u"\001VERSION";
constexpr std::u16string_view kCtcpPing = u"\001PING";
constexpr std::u16string_view kCtcpTime = u"\001TIME";

// The CTCP body without its closing ^A. Some clients leave the ^A out; then nothing is cut.
std::u16string_view WithoutClosingCtcp(std::u16string_view body) {
  if (!body.empty() && body.back() == kCtcp) body.remove_suffix(1);
  return body;
}

bool MeantForUser(MainWindow& window, const IrcEvent& event, std::u16string_view text) {
  return HighlightsUser(event.nick, text, CurrentHighlightRules(window));
}

Highlight HighlightOf(bool meant) { return meant ? Highlight::kHighlighted : Highlight::kNone; }

void ShowChannelMessage(MainWindow& window, const IrcEvent& event) {
  LogLine(window, event.target, FormatLogSpeakerLine(event.nick, event.text));
  const std::u16string markup = MessageTextToMarkup(event.text);
  const bool meant = MeantForUser(window, event, event.text);
  ShowLine(window, event.target, FormatMessageLine(event.nick, markup, HighlightOf(meant)));
  PlayNewMessageSound(window);
  if (meant) RequestAttentionIfInactive(window);
}

void ShowChannelAction(MainWindow& window, const IrcEvent& event) {
  const std::u16string_view body =
      WithoutClosingCtcp(std::u16string_view(event.text).substr(kCtcpAction.size()));
  const std::u16string action = u"* " + std::u16string(body);
  LogLine(window, event.target, FormatLogSpeakerLine(event.nick, action));
  const bool meant = MeantForUser(window, event, body);
  const std::u16string line = FormatActionLine(event.nick, action);
  ShowLine(window, event.target, meant ? HighlightLine(line) : line);
  PlayNewMessageSound(window);
  if (meant) RequestAttentionIfInactive(window);
}

void ShowPrivateMessage(MainWindow& window, IrcEvent& event) {
  TabList& tabs = window.Tabs();
  std::u16string name = event.nick;
  // A message without a sender's name has no conversation to open.
  if (name.empty()) name = kSystemTabName;
  if (tabs.FindTab(name) < 0) {
    if (tabs.TabCount() >= kMaxTabs) {
      name = kSystemTabName;
    } else {
      tabs.CreateTab(name);
      // Someone else's message never takes the tab the user is in, unless asked to.
      if (Preferences().GetPvtFront() != 0) {
        BringTabForward(window, name);
      } else {
        KeepCurrentTab(window);
      }
      const std::u16string text = FormatText(LoadString(kStrNowTalkingWith), name);
      ShowLine(window, name, FormatInfoLine(text));
      LogLine(window, name, FormatLogTextLine(text));
    }
  }
  if (event.text.starts_with(kCtcpAction)) {
    const std::u16string action =
        u"* " + std::u16string(
                    WithoutClosingCtcp(std::u16string_view(event.text).substr(kCtcpAction.size())));
    LogLine(window, name, FormatLogSpeakerLine(event.nick, action));
    ShowLine(window, name, FormatActionLine(event.nick, action));
    const std::u16string markup = IrcCodesToMarkup(EscapeMarkup(action));
    AlertPrivateMessage(window, &event, &markup);
    return;
  }
  LogLine(window, name, FormatLogSpeakerLine(event.nick, event.text));
  const std::u16string markup = MessageTextToMarkup(event.text);
  ShowLine(
      window, name,
      FormatMessageLine(event.nick, markup, HighlightOf(MeantForUser(window, event, event.text))));
  AlertPrivateMessage(window, &event, &markup);
}

// A nickname that could end the NOTICE early or name a second target is no nickname.
bool IsSafeReplyTarget(std::string_view nick) {
  return !nick.empty() && nick.find_first_of("\r\n ,") == nick.npos;
}

// A CTCP request `name` (^A and the word): followed by a blank, the closing ^A or nothing.
bool IsCtcpRequest(std::u16string_view text, std::u16string_view name) {
  if (!text.starts_with(name)) return false;
  return text.size() == name.size() || text[name.size()] == u' ' || text[name.size()] == kCtcp;
}

// The body of the answer to a private CTCP request the client answers; nothing for others.
std::optional<std::u16string> CtcpReplyBody(std::u16string_view text) {
  if (text.starts_with(kCtcpVersion)) return u"VERSION " + VersionReplyText();
  // PING echoes what came with it, which is how the sender measures the round trip.
  if (IsCtcpRequest(text, kCtcpPing)) {
    return u"PING" + std::u16string(WithoutClosingCtcp(text.substr(kCtcpPing.size())));
  }
  if (IsCtcpRequest(text, kCtcpTime)) return u"TIME " + CtcpTimeText(std::time(nullptr));
  return std::nullopt;
}

// Whom a CTCP answer goes to: the sender's nickname as the network sent it, when it is safe.
std::optional<std::string_view> ReplyTarget(const IrcEvent& event) {
  if (event.prefix == nullptr || event.prefix->nick == nullptr) return std::nullopt;
  const std::string_view nick = event.prefix->nick;
  if (!IsSafeReplyTarget(nick)) return std::nullopt;
  return nick;
}

void SendCtcpReply(MainWindow& window, std::string_view nick, const std::u16string& body) {
  const std::u16string reply = u"\001" + body + u"\001";
  std::string encoded;
  if (!EncodeText(reply, static_cast<unsigned>(Preferences().GetCodePage()), encoded)) return;
  window.Session().SendNotice(nick, encoded);
}

// The open tab a notice belongs in: its channel's ("@#chan" too), the sender's conversation,
// or the channel a services greeting names ("[#chan] Welcome!"); "System" for the rest, server
// notices and notices without a sender among them.
std::u16string NoticeTab(MainWindow& window, const IrcEvent& event, std::u16string_view plain) {
  const TabList& tabs = window.Tabs();
  const auto openTab = [&tabs](std::u16string_view name) {
    return !name.empty() && tabs.FindTab(name) >= 0 && !tabs.IsSystemTab(name);
  };
  if (event.prefix == nullptr || event.nick.empty()) return std::u16string(kSystemTabName);
  std::u16string_view target = event.target;
  const std::u16string symbols = Utf8ToUtf16(window.Session().StatusSymbols());
  target.remove_prefix(std::min(target.find_first_not_of(symbols), target.size()));
  if (!target.empty() && window.Session().IsChannelName(EncodeForServer(target.substr(0, 1)))) {
    return std::u16string(openTab(target) ? target : kSystemTabName);
  }
  if (plain.starts_with(u'[')) {
    const size_t close = plain.find(u"] ");
    const std::u16string_view named =
        close == plain.npos ? std::u16string_view() : plain.substr(1, close - 1);
    if (!named.empty() && window.Session().IsChannelName(EncodeForServer(named.substr(0, 1))) &&
        openTab(named)) {
      return std::u16string(named);
    }
  }
  if (openTab(event.nick)) return event.nick;
  return std::u16string(kSystemTabName);
}

// Lines from a sender on the ignore list end here, before anything shows, logs, alerts or
// answers them.
bool IsIgnoredSender(MainWindow& window, const IrcEvent& event, IgnoreKind kind) {
  if (event.prefix == nullptr || event.nick.empty()) return false;
  const std::u16string address =
      event.nick + u"!" + event.user + u"@" + DecodeFromServer(event.prefix->host);
  return IsIgnored(Preferences().GetIgnoreList(), address, kind,
                   window.Session().NameCaseMapping());
}

}  // namespace

std::u16string CtcpTimeText(std::time_t when) {
  std::tm local{};
  char text[64] = "";
  if (localtime_r(&when, &local) != nullptr) {
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &local);
  }
  return Utf8ToUtf16(text);
}

std::u16string VersionReplyText() {
  int major = 0;
  int minor = 0;
  std::u16string machine = u"unknown";
  utsname system{};
  if (uname(&system) == 0) {
    char* end = nullptr;
    major = static_cast<int>(std::strtol(system.release, &end, 10));
    if (end != nullptr && *end == '.') minor = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    if (system.machine[0] != '\0') machine = Utf8ToUtf16(system.machine);
  }
  return FormatText(LoadString(kStrVersionReply), major, minor, machine);
}

void ReplyToVersionRequest(MainWindow& window, const IrcEvent& event) {
  if (const auto nick = ReplyTarget(event)) {
    SendCtcpReply(window, *nick, u"VERSION " + VersionReplyText());
  }
}

void OnPrivmsg(MainWindow& window, IrcEvent& event) {
  if (event.target.empty()) return;
  event.text = std::u16string(WithoutColon(event.text));
  const bool ctcp = event.text.starts_with(kCtcp) && !event.text.starts_with(kCtcpAction);
  if (IsIgnoredSender(window, event, ctcp ? kIgnoreCtcp : kIgnoreMessages)) return;

  if (event.target.front() == u'#') {
    window.tabs.NoteSpeaker(event.target, event.nick);
    if (event.text.starts_with(kCtcpAction)) {
      ShowChannelAction(window, event);
    } else {
      ShowChannelMessage(window, event);
    }
    return;
  }
  if (!IsOwnNick(event.target)) {
    // Addressed to some other name, such as a server-wide mask.
    ShowLine(window, kSystemTabName, FormatInfoLine(event.nick + u":" + event.text));
    PlayNewMessageSound(window);
    return;
  }
  if (const std::optional<std::u16string> reply = CtcpReplyBody(event.text)) {
    const std::optional<std::string_view> nick = ReplyTarget(event);
    if (!nick) return;
    switch (window.ctcpAnswers.Request()) {
      case CtcpAnswerLimit::Verdict::kAnswer:
        SendCtcpReply(window, *nick, *reply);
        break;
      case CtcpAnswerLimit::Verdict::kIgnoreAndSay:
        ShowLine(
            window, kSystemTabName,
            FormatSystemNoticeLine(FormatText(LoadString(kStrCtcpIgnored), kCtcpAnswersPerWindow,
                                              kCtcpAnswerWindow.count())));
        break;
      case CtcpAnswerLimit::Verdict::kIgnore:
        break;
    }
    return;
  }
  ShowPrivateMessage(window, event);
}

// "me :#chan" (or "me #chan").
void OnInvite(MainWindow& window, IrcEvent& event) {
  if (IsIgnoredSender(window, event, kIgnoreInvites)) return;
  std::u16string_view params = event.text;
  const size_t blank = params.find(u' ');
  if (blank == params.npos) return;
  const std::u16string_view channel = WithoutColon(params.substr(blank + 1));
  if (channel.empty()) return;
  ShowLine(window, kSystemTabName,
           FormatInfoLine(FormatText(LoadString(kStrInvited), event.nick, channel)));
}

void OnNotice(MainWindow& window, IrcEvent& event) {
  event.text = std::u16string(WithoutColon(event.text));
  if (IsIgnoredSender(window, event,
                      event.text.starts_with(kCtcp) ? kIgnoreCtcp : kIgnoreNotices)) {
    return;
  }

  if (event.text.starts_with(kCtcpVersion)) {
    // An answer to the user's own version request: ^A "VERSION", a blank, the version, ^A.
    const std::u16string_view text = event.text;
    const std::u16string_view version =
        text.size() > kCtcpVersion.size() + 1
            ? WithoutClosingCtcp(text.substr(kCtcpVersion.size() + 1))
            : std::u16string_view();
    if (version.empty()) return;
    const std::u16string line = FormatText(LoadString(kStrIsUsing), event.nick, version);
    ShowLine(window, kSystemTabName, FormatInfoLine(line));
    return;
  }
  const std::u16string plain = StripIrcCodes(event.text);
  const std::u16string tab = NoticeTab(window, event, plain);
  ShowLine(window, tab, FormatDirectedLine(event.nick, plain, false));
  LogLine(window, tab, FormatLogDirectedLine(false, event.nick, plain));
}

}  // namespace zuvek
