// Joins, parts, quits, kicks, nickname and mode changes, topics: one line each in the tab of
// the channel concerned. Who is in which channel is the session's table, kept by the reader.
#include <algorithm>
#include <vector>

#include "app/main_window.h"
#include "input/interpreter.h"
#include "input/log_lines.h"
#include "net/irc_params.h"
#include "platform/text_format.h"
#include "presentation/event_intake.h"
#include "presentation/handlers.h"
#include "presentation/line_templates.h"
#include "store/preferences.h"
#include "store/strings.h"
#include "tabs/tab_list.h"
#include "view/markup.h"

namespace zuvek {

namespace {

constexpr unsigned kStrSetsMode = 7;
constexpr unsigned kStrHasJoined = 40049;
constexpr unsigned kStrNowTalkingIn = 40050;
constexpr unsigned kStrHasLeft = 40051;
constexpr unsigned kStrHasKicked = 40061;
constexpr unsigned kStrChangedName = 40063;
constexpr unsigned kStrSetsTopic = 40064;
constexpr unsigned kStrCurrentTopic = 40066;
constexpr unsigned kStrHasQuit = 40068;

// The blank-separated fields of a reply's parameters, the last one without its ":".
std::vector<std::u16string_view> ReplyFields(std::u16string_view params) {
  std::vector<std::u16string_view> fields;
  size_t at = 0;
  while (at < params.size()) {
    if (params[at] == u':') {
      fields.push_back(params.substr(at + 1));
      break;
    }
    const size_t blank = std::min(params.find(u' ', at), params.size());
    if (blank > at) fields.push_back(params.substr(at, blank - at));
    at = blank + 1;
  }
  return fields;
}

// The channel of a TOPIC or 332 reply ends just before the blank that precedes the first ":";
// that ":" must not be among the first two characters and must have text after it.
bool SplitTopic(std::u16string_view params, std::u16string_view& head, std::u16string_view& topic) {
  const size_t colon = params.find(u':');
  if (colon == std::u16string_view::npos || colon < 2 || colon + 1 >= params.size()) return false;
  head = params.substr(0, colon - 1);
  topic = params.substr(colon + 1);
  return true;
}

void ShowTopic(MainWindow& window, std::u16string_view channel, const std::u16string& text) {
  ShowLine(window, channel, FormatTopicLine(StripIrcCodes(text)));
  LogLine(window, channel, FormatLogTimedLine(text));
}

}  // namespace

void OnJoin(MainWindow& window, IrcEvent& event) {
  const std::u16string channel(WithoutColon(event.text));
  if (channel.empty()) return;
  TabList& tabs = window.Tabs();

  if (!IsOwnNick(event.nick)) {
    const std::u16string text = FormatText(LoadString(kStrHasJoined), event.nick, channel);
    // Back from a netsplit: shown with the others who come back with it.
    if (window.netsplits.AddJoin(channel, event.nick)) {
      window.ui.StartTimer(kNetsplitTimer, window.netsplitWindow);
    } else {
      ShowLine(window, channel, FormatInfoLine(text));
    }
    LogLine(window, channel, FormatLogTextLine(text));
    return;
  }
  // After a reconnection the tab is already there, even when all tabs are in use: selecting it
  // brings it to the front.
  if (tabs.TabCount() < kMaxTabs || tabs.FindTab(channel) >= 0) {
    tabs.CreateTab(channel);
    // In again after a kick: closing the tab must send PART once more.
    tabs.SetTabKicked(channel, false);
    BringTabForward(window, channel);
    const std::u16string text = FormatText(LoadString(kStrNowTalkingIn), channel);
    ShowLine(window, channel, FormatInfoLine(text));
    LogLine(window, channel, FormatLogTextLine(text));
    return;
  }
  // No tab left for it: leave the channel again at once.
  window.Session().SendPart(EncodeForServer(channel));
  ReportTabsFull(tabs, channel);
}

void OnPart(MainWindow& window, IrcEvent& event) {
  std::u16string params = event.text;
  std::u16string reason;
  if (params.find(u' ') != std::u16string::npos) {
    // A ":" in front of the channel is not the one that introduces the reason.
    const size_t colon = params.find(u':', 1);
    if (colon != std::u16string::npos) {
      reason = params.substr(colon + 1);
      params.erase(colon - 1);
    } else {
      while (!params.empty() && (params.back() == u' ' || params.back() == u'\t')) {
        params.pop_back();
      }
    }
  }
  const std::u16string channel(WithoutColon(params));
  if (channel.empty()) return;

  TabList& tabs = window.Tabs();
  if (IsOwnNick(event.nick)) {
    // Only a tab that went makes "System" current; "System" itself never goes.
    if (tabs.RemoveTab(channel)) tabs.SelectTab(0);
    return;
  }
  const std::u16string where = reason.empty() ? channel : channel + u" (" + reason + u")";
  const std::u16string text = FormatText(LoadString(kStrHasLeft), event.nick, where);
  ShowLine(window, channel, FormatInfoLine(text));
  LogLine(window, channel, FormatLogTextLine(text));
}

void OnQuit(MainWindow& window, IrcEvent& event) {
  std::u16string reason(WithoutColon(event.text));
  if (reason.empty()) reason = u" ";
  const std::u16string text = FormatText(LoadString(kStrHasQuit), event.nick, reason);
  // A netsplit's quits come by the dozen: one line for them all once they stop coming.
  if (NetsplitServers(reason).first.empty()) {
    ShowLine(window, event.target, FormatInfoLine(text));
  } else {
    window.netsplits.AddQuit(event.target, event.nick, reason);
    window.ui.StartTimer(kNetsplitTimer, window.netsplitWindow);
  }
  LogLine(window, event.target, FormatLogTextLine(text));
}

void ShowNetsplits(MainWindow& window) {
  for (const Netsplits::Line& line : window.netsplits.TakeLines()) {
    ShowLine(window, line.channel, FormatInfoLine(line.text));
  }
}

void OnKick(MainWindow& window, IrcEvent& event) {
  const std::u16string_view params = event.text;
  const size_t blank = params.find(u' ');
  if (blank == std::u16string_view::npos) return;
  const std::u16string_view channel = params.substr(0, blank);

  std::u16string_view victim;
  std::u16string_view reason;
  // The reason's ":" is looked for after the channel, which may itself hold a ":".
  const size_t colon = params.find(u':', blank + 1);
  if (colon != std::u16string_view::npos) {
    const size_t victimEnd = colon - 1;  // the blank before the ":"
    if (victimEnd > blank + 1) victim = params.substr(blank + 1, victimEnd - (blank + 1));
    reason = params.substr(colon + 1);
  } else {
    victim = params.substr(blank + 1);
  }

  const std::u16string text = FormatText(LoadString(kStrHasKicked), event.nick, victim, reason);
  ShowLine(window, channel, FormatSystemNoticeLine(text));
  LogLine(window, channel, FormatLogTextLine(text));
  if (IsOwnNick(victim)) window.Tabs().SetTabKicked(channel, true);
}

void OnNick(MainWindow& window, IrcEvent& event) {
  const std::u16string newNick(WithoutColon(event.text));
  if (newNick.empty()) return;
  const std::u16string text = FormatText(LoadString(kStrChangedName), event.nick, newNick);
  const std::u16string line = FormatInfoLine(text);

  // The reader has already put the new nickname into the settings when the change is ours.
  const std::u16string own = OwnNick();
  // Saved off this path: a server can rename the user thousands of times a second.
  if (own == event.nick || own == newNick) {
    // The user's own choice now, not a retry's to undo when the connection ends.
    window.chosenNick.clear();
    if (Preferences().SetNick(newNick)) window.SaveSettingsSoon();
  }

  const unsigned codePage = static_cast<unsigned>(Preferences().GetCodePage());
  std::string encoded;
  if (!EncodeText(newNick, codePage, encoded)) return;
  for (const std::u16string& channel : window.Session().ChannelsOfNick(encoded, codePage)) {
    ShowLine(window, channel, line);
    LogLine(window, channel, FormatLogTextLine(text));
  }
}

void OnMode(MainWindow& window, IrcEvent& event) {
  if (event.rawText == nullptr || event.rawText[0] == '\0') return;
  const std::string_view raw(event.rawText);

  // "#x +ov Ann :Bob" shows "+ov Ann Bob": the ":" only introduces the last parameter.
  std::string_view rest = raw;
  std::string_view channel;
  if (NextParam(rest, channel) && window.Session().IsChannelName(channel)) {
    std::string_view modes;
    std::string_view argument;
    if (!NextParam(rest, modes) || !NextParam(rest, argument)) return;
    std::string change(modes);
    do {
      change += ' ';
      change += argument;
    } while (NextParam(rest, argument));
    const std::u16string setter =
        event.prefix != nullptr ? DecodeFromServer(event.prefix->nick) : std::u16string();
    const std::u16string text =
        FormatText(LoadString(kStrSetsMode), setter, DecodeFromServer(change));
    const std::u16string tab = DecodeFromServer(channel);
    ShowLine(window, tab, FormatSystemNoticeLine(text));
    LogLine(window, tab, FormatLogTextLine(text));
    return;
  }

  const std::u16string params = DecodeFromServer(raw);
  const size_t colon = params.find(u':');
  if (colon == std::u16string::npos) return;
  const std::u16string text =
      FormatText(LoadString(kStrSetsMode), params.substr(0, colon), params.substr(colon + 1));
  ShowLine(window, kSystemTabName, FormatSystemNoticeLine(text));
}

void OnTopic(MainWindow& window, IrcEvent& event) {
  std::u16string_view channel;
  std::u16string_view topic;
  if (!SplitTopic(event.text, channel, topic)) return;
  ShowTopic(window, channel, FormatText(LoadString(kStrSetsTopic), event.nick, topic));
}

void OnTopicReply(MainWindow& window, IrcEvent& event) {
  std::u16string_view head;
  std::u16string_view topic;
  if (!SplitTopic(event.text, head, topic)) return;
  const size_t hash = head.find(u'#');
  if (hash == std::u16string_view::npos) return;
  ShowTopic(window, head.substr(hash), FormatText(LoadString(kStrCurrentTopic), topic));
}

// "333": me #channel setter seconds
void OnTopicInfo(MainWindow& window, IrcEvent& event) {
  const std::vector<std::u16string_view> fields = ReplyFields(event.text);
  if (fields.size() < 4) return;
  ShowTopic(window, fields[1],
            FormatText(LoadString(kStrTopicSetBy), fields[2], ReplyTimeOrSent(fields[3])));
}

// "329": me #channel seconds
void OnChannelCreated(MainWindow& window, IrcEvent& event) {
  const std::vector<std::u16string_view> fields = ReplyFields(event.text);
  if (fields.size() < 3) return;
  const std::u16string text =
      FormatText(LoadString(kStrChannelCreated), ReplyTimeOrSent(fields[2]));
  ShowLine(window, fields[1], FormatInfoLine(text));
  LogLine(window, fields[1], FormatLogTextLine(text));
}

}  // namespace zuvek
