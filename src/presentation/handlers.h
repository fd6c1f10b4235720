#pragma once
// The handlers DispatchIrcEvent calls, one per event type, and what they share. Each runs on
// the user-interface thread while the producer waits; malformed parameters show nothing.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/irc_event.h"
#include "platform/tls_socket.h"

namespace zuvek {

class MainWindow;

// Nicknames tried after the user's own was in use at registration.
inline constexpr unsigned kMaxNickRetries = 3;

// Membership and channel state.
void OnJoin(MainWindow& window, IrcEvent& event);
void OnQuit(MainWindow& window, IrcEvent& event);
// The netsplit lines gathered since the last burst ended.
void ShowNetsplits(MainWindow& window);
void OnPart(MainWindow& window, IrcEvent& event);
void OnMode(MainWindow& window, IrcEvent& event);
void OnKick(MainWindow& window, IrcEvent& event);
void OnNick(MainWindow& window, IrcEvent& event);
void OnTopic(MainWindow& window, IrcEvent& event);
void OnTopicReply(MainWindow& window, IrcEvent& event);
// "333" and "329": the topic's setter and time, the channel's creation time.
void OnTopicInfo(MainWindow& window, IrcEvent& event);
void OnChannelCreated(MainWindow& window, IrcEvent& event);

// Messages and CTCP.
void OnPrivmsg(MainWindow& window, IrcEvent& event);
void OnNotice(MainWindow& window, IrcEvent& event);
// "* bob invites you to #a" in "System", unless bob is ignored for invites.
void OnInvite(MainWindow& window, IrcEvent& event);
// Answers a CTCP VERSION request from `event.prefix->nick` with a NOTICE.
void ReplyToVersionRequest(MainWindow& window, const IrcEvent& event);
// The version text of that answer: string 40069 with the kernel's release and machine.
std::u16string VersionReplyText();
// The local time `when` as a CTCP TIME answer gives it ("Fri Dec 18 18:13:21 2026").
std::u16string CtcpTimeText(std::time_t when);

// What a refused certificate says, one line each: subject, issuer, validity, fingerprint.
std::vector<std::u16string> CertificateDetailLines(const CertificateDetails& details);

// Server replies and connection status.
void OnRegistered(MainWindow& window, IrcEvent& event);
void OnConnectionLost(MainWindow& window, IrcEvent& event);
void OnStatus(MainWindow& window, IrcEvent& event);
void OnServerError(MainWindow& window, IrcEvent& event);
void OnIdentRequest(MainWindow& window, IrcEvent& event);
void OnIdentReply(MainWindow& window, IrcEvent& event);
void OnWelcome(MainWindow& window, IrcEvent& event);
void OnMotdBoundary(MainWindow& window, IrcEvent& event, int start);
void OnMotdLine(MainWindow& window, IrcEvent& event);
void OnListStart(MainWindow& window, IrcEvent& event);
void OnListEnd(MainWindow& window, IrcEvent& event);
void OnListItem(MainWindow& window, IrcEvent& event);
void OnWhoisUser(MainWindow& window, IrcEvent& event);
void OnWhoisServer(MainWindow& window, IrcEvent& event);
void OnWhoisOperator(MainWindow& window, IrcEvent& event);
void OnWhoisIdle(MainWindow& window, IrcEvent& event);
void OnWhoisChannels(MainWindow& window, IrcEvent& event);
void OnWhoisHost(MainWindow& window, IrcEvent& event);
void OnNickError(MainWindow& window, IrcEvent& event);
// "433" before the welcome tries the nickname with "_", "__", "___" in turn.
void OnNickInUse(MainWindow& window, IrcEvent& event);
// The connection ended: the settings get the user's own nickname back from a retry's.
void EndNickRetries(MainWindow& window);

// Shared by the handlers.

// The "Nick" setting; own-nickname tests compare it exactly.
std::u16string OwnNick();
bool IsOwnNick(std::u16string_view nick);
// Seconds since 1970 as sent in a reply ("1797637079") as the user's local date and time;
// nothing for anything that is no such number.
std::optional<std::u16string> FormatReplyTime(std::u16string_view seconds);
// The same, or the text as it was sent.
std::u16string ReplyTimeOrSent(std::u16string_view seconds);
// The text without one leading ":".
std::u16string_view WithoutColon(std::u16string_view text);
// Appends a markup line to the named tab; a name no tab has drops it.
void ShowLine(MainWindow& window, std::u16string_view tab, const std::u16string& markup);
// Brings a tab that an event opened or joined again to the front, unless the input line holds
// text: a line being typed must reach the tab it was begun in. The tab then stays behind and
// its next line marks it unread.
void BringTabForward(MainWindow& window, std::u16string_view tab);
// A tab an event has just created stays behind the current one.
void KeepCurrentTab(MainWindow& window);
// Appends a plain-text line to the tab's chat log when "Logging" is on and such a tab exists
// (never "System"; see LogToTab).
void LogLine(MainWindow& window, std::u16string_view tab, std::u16string_view line);

}  // namespace zuvek
