#include "store/strings.h"

#include <iterator>
#include <unordered_map>

namespace zuvek {

namespace {

// Ascending by number. Texts are kept exactly as the program shows them, misspellings of the
// code-page labels included, since users and translations know them by these words.
constexpr StringEntry kStrings[] = {
    {1, u"Zuvek"},  // main window title
    {2, u"Zuvek"},  // main window class name
    {3, u"Available Users"},
    {6, u"Macros List"},
    {7, u"%s sets mode: %s"},
    {8, u"* Ident request: %s"},
    {9, u"* Ident reply: %s"},
    {10, u"Connection with server lost."},
    {11, u"Small"},
    {12, u"Medium"},
    {13, u"Large"},
    {14, u"Tahoma"},
    {15, u"Verdana"},
    {16, u"Courier New"},
    {17, u"Japanese Shift-JIS"},
    {18, u"Chinese: PRC; Macau SAR, PRC; Singapore (Simplified GBK)"},
    {19, u"Korean"},
    {40024, u"Active Code Page"},
    {40026, u"1251 Windows Cyrillic"},
    {40028, u"866 MS-DOS Russian"},
    {40030, u"UTF-8 (Unicode)"},
    {40032, u"1252 Windows US"},
    {40033, u"1253 Windows Greek"},
    {40034, u"1254 Windows Turkish"},
    {40035, u"1257 Baltic"},
    {40036, u"Ukranian - KOI8-U"},
    {40038, u"21866 Urkanian - KOI8"},
    {40040, u"28592 ISO 8859-2 Eastern European"},
    {40042, u"28593 ISO 8859-3 Turkish"},
    {40043, u"28594 ISO 8859-4 Baltic"},
    {40044, u"28595 ISO 8859-5 Cyrillic"},
    {40045, u"28597 ISO 8859-7 Greek"},
    {40047, u"* Connected to %s."},
    {40048, u"* Connecting to %s ..."},
    {40049, u"* %s has joined %s"},
    {40050, u"* Now talking in %s"},
    {40051, u"* %s has left %s"},
    {40057, u"* You are now disconnected from server"},
    {40058, u"Current tab has been cleared."},
    {40059, u"Welcome to Zuvek!"},
    {40061, u"* %s has kicked %s (%s)"},
    {40062, u"* Failed to join %s, too many channels created"},
    {40063, u"* %s changed name to %s"},
    {40064, u"%s sets topic: %s"},
    {40065, u"* Requesting channel topic"},
    {40066, u"* Current topic is %s"},
    {40067, u"* Now talking with %s"},
    {40068, u"* %s has quit IRC (%s)"},
    // The CTCP VERSION answer: kernel major, minor and the machine name.
    {40069, u"Zuvek for Linux, running on Linux %i.%i (%s)"},
    {40070, u"Menu"},  // the soft-key caption; not the version-request line (see 41000)
    {40071, u"* %s is using: %s"},
    {40099, u"* Chat window has been automatically cleared"},
    {40100, u"* Listing channels :"},
    {40101, u"- End of channel list"},
    {40121, u"(*.wav)#*.wav#(*.*)#*.*##"},  // "#" stands for the zero separator
    {40122, u"- %s is idle for %s, signon time %s."},
    {40124, u"- %s is %s %s (%s)."},
    {40125, u"- %s is joined to: %s."},
    {40127, u"- %s - %s."},
    {40130, u"Background Color"},

    // Our own additions, from 41000 on.
    {kStrRequestingVersion, u"* Requesting version of %s"},
    // The WHOIS server line: nick, server name with its trailing blank, description.
    {kStrWhoisServer, u"- %s is on server %s(%s)."},
    {kStrSettingsMovedAside,
     u"* The settings file %s was damaged (%s) and was moved to %s; the settings are back to "
     u"their defaults"},
    {kStrSettingsNotUsed,
     u"* The settings file %s cannot be read (%s); running on the defaults without saving, and "
     u"the file is left as it is"},
    {kStrKeyUnusable,
     u"* The password key %s cannot be used (%s): passwords cannot be sealed, and one stored "
     u"in clear stays in clear"},
    {kStrNickInUseTrying, u"* Nickname %s is in use, trying %s"},
    {kStrCannotResolve, u"* Cannot resolve %s"},
    {kStrConnectionRefused, u"* Connection refused by %s"},
    {kStrCannotConnect, u"* Cannot connect to %s: %s"},
    {kStrCertificateRefused, u"* Certificate refused: %s"},
    {kStrHandshakeFailed, u"* TLS handshake with %s failed: %s"},
    {kStrHandshakeTimedOut, u"* TLS handshake with %s got no answer within 15 seconds"},
    {kStrClientCertUnusable, u"* The client certificate %s cannot be used: %s"},
    {kStrClientKeyUnusable, u"* The certificate key %s cannot be used: %s"},
    {kStrClientKeyExposed,
     u"* The certificate key %s can be read by other users (mode %s); it is not used until only "
     u"you can read it"},
    // The client certificate chooser's filters, as 40121 is the sound file chooser's.
    {41230, u"(*.pem)#*.pem#(*.*)#*.*##"},
    {kStrStsConnecting, u"* Strict transport security: connecting over TLS to %s"},
    {kStrLoggedInAs, u"* Logged in as %s"},
    {kStrLoggedOut, u"* Logged out"},
    // The mechanism, then the server's reason.
    {kStrLoginFailed, u"* Login by SASL %s failed: %s"},
    {kStrLoginNotOffered, u"* The server offers no login by SASL"},
    // The server's mechanisms, then the one the login needs.
    {kStrLoginNoMechanism, u"* The server offers login by SASL %s, not %s"},
    {kStrLoginRefused, u"* The server refused to start a login by SASL"},
    {kStrLoginGarbled, u"* Login by SASL %s given up: the server's answer made no sense"},
    {kStrLoginTimedOut, u"* Login by SASL %s got no answer within 30 seconds"},
    {kStrCapTimedOut,
     u"* The server did not finish negotiating capabilities within 30 seconds; going on"},
    {kStrGoingOnWithoutLogin, u"* Going on without login"},
    {kStrLoginNoRetry, u"* The login failed, so no new attempt is made; Connect tries again"},
    {kStrLoginByHandshakeOnly,
     u"* The server offers no login by SASL; the client certificate was shown in the TLS "
     u"handshake only"},
    {kStrConnectToQuestion, u"Connect to %s?"},
    {kStrKeepServerQuestion, u"Keep %s as a server, in place of %s?"},
    {kStrLoginNotEncrypted,
     u"* Login by SASL PLAIN not tried: the connection is not encrypted, so the password could be "
     u"read on the way (use TLS, or \"Allow login without encryption\")"},
    {kStrCapFlood,
     u"* The server offered more capabilities than a client takes (over 64 KB or 100 lines); "
     u"going on without any"},
    {kStrPasswordInClear, u"Sent unencrypted: TLS is off"},
    {kStrLogNotWritten,
     u"* The chat log %s cannot be written (%s); lines are lost until it can, and each new line "
     u"tries again"},
    {kStrSettingsNotSaved,
     u"* The settings cannot be saved to %s (%s); the changes are kept, and the next save tries "
     u"again"},
    {kStrNameEmpty, u"Cannot be empty"},
    {kStrNameBlank, u"Cannot contain blanks"},
    {kStrNameControl, u"Cannot contain control characters"},
    {kStrNameFirst, u"Cannot start with \"%s\""},
    {kStrNameCharacter, u"Cannot contain \"%s\""},
    {kStrCertSubject, u"  Subject: %s"},
    {kStrCertIssuer, u"  Issuer: %s"},
    {kStrCertValidity, u"  Valid from %s to %s"},
    {kStrCertFingerprint, u"  SHA-256 fingerprint: %s"},
    {kStrCertPinned, u"  Trusted for %s: %s"},
    {kStrCertChanged,
     u"* %s shows another certificate than the one trusted for it, perhaps an attacker's; to "
     u"accept it, first forget the trusted certificate in Preferences"},
    {kStrCertNoRetry,
     u"* The certificate was refused, so no new attempt is made; Connect tries again"},
    {kStrCertTrusted, u"* The certificate of %s is trusted from now on"},
    {kStrCertNotStored, u"* The trusted certificate of %s could not be saved"},
    {kStrCertTrustTitle, u"Certificate refused"},
    {kStrCertTrustQuestion,
     u"The certificate of %s was refused: %s. Trust it only if you know it is that server's "
     u"own, for instance from its fingerprint."},
    {kStrCertTrustButton, u"Trust this certificate for %s"},
    {kStrForgetCertificate, u"Forget trusted certificate"},
    {kStrServerPasswordKind, u"server password"},
    {kStrAccountPasswordKind, u"account password"},
    {kStrKeyringLabel, u"Zuvek %s for %s"},
    {kStrKeyringUnreadable,
     u"* The %s for %s is in the desktop keyring, which cannot be read now (%s): it is not "
     u"used, and stays in the keyring unchanged"},
    {kStrKeyringItemMissing,
     u"* The %s for %s is no longer in the desktop keyring: type it again in Preferences"},
    {kStrSendLines, u"Send %i lines to %s?"},
    {kStrLinesRefused,
     u"* %u lines not sent: too much was already waiting to be sent to the server"},
    {kStrLinesDropped, u"* %u lines not sent: the connection ended before their turn came"},
    {kStrCtcpIgnored, u"* Ignoring CTCP requests: more than %u came within %u seconds"},
    {kStrReconnectingIn, u"* Reconnecting in %s seconds"},
    {kStrNoAnswer, u"* No answer from the server for %s seconds"},
    {kStrTopicSetBy, u"* Topic set by %s on %s"},
    {kStrChannelCreated, u"* Channel created on %s"},
    {kStrNetsplitQuit, u"* Netsplit %s \u2194 %s: %i users quit: %s"},
    {kStrNetsplitReturned, u"* Netsplit %s \u2194 %s over: %i users returned: %s"},
    {kStrHelpList, u"* Commands: %s. /help and a command tells more"},
    {kStrNoSuchCommand, u"* There is no command /%s; /help lists them"},
    {kStrCtcpSent, u"* Sending CTCP %s to %s"},
    {kStrHelpAway, u"* /away [text]: marks you away with the text; /away alone, or /back, ends it"},
    {kStrHelpBack, u"* /back: ends being away"},
    {kStrHelpBan,
     u"* /ban nick|mask ..., /unban mask ...: bans from the current channel, or lifts bans"},
    {kStrHelpClear, u"* /clear: empties the current tab"},
    {kStrHelpClose, u"* /close: closes the current tab, leaving its channel"},
    {kStrHelpConnect, u"* /connect: connects to the selected server"},
    {kStrHelpCtcp, u"* /ctcp nick command [text]: sends someone's client a CTCP request"},
    {kStrHelpOp,
     u"* /op nick ..., /deop nick ...: gives or takes channel operator status in the current "
     u"channel"},
    {kStrHelpVoice,
     u"* /voice nick ..., /devoice nick ...: gives or takes voice in the current channel"},
    {kStrHelpDisconnect, u"* /disconnect: disconnects from the server"},
    {kStrHelpHelp, u"* /help [command]: lists the commands, or explains one"},
    {kStrHelpInvite,
     u"* /invite nick [#channel]: invites someone to the channel, the current one if none is "
     u"given"},
    {kStrHelpJoin, u"* /join #channel, /j channel: joins a channel (\"#\" is added when missing)"},
    {kStrHelpKick, u"* /kick nick [reason]: removes someone from the current channel"},
    {kStrHelpListCommand, u"* /list [mask]: lists the server's channels"},
    {kStrHelpMe, u"* /me text: an action in the current tab"},
    {kStrHelpMode, u"* /mode #channel modes, /mode modes: changes a channel's modes, or your own"},
    {kStrHelpMotd, u"* /motd [server]: shows the server's message of the day"},
    {kStrHelpMsg,
     u"* /msg nick text, /privmsg nick text: a private message, without opening a tab"},
    {kStrHelpNames,
     u"* /names [#channel]: lists who is in a channel, the current one if none is given"},
    {kStrHelpNick, u"* /nick newnick: changes your nickname"},
    {kStrHelpNotice, u"* /notice target text: sends a notice"},
    {kStrHelpServices,
     u"* /ns text, /cs text, /ms text: a message to NickServ, ChanServ or MemoServ"},
    {kStrHelpPart,
     u"* /part [#channel] [reason]: leaves a channel, the current one if none is given; /part nick "
     u"closes a conversation"},
    {kStrHelpQuery,
     u"* /query nick [text]: opens a conversation with someone, and sends the text if there is "
     u"one"},
    {kStrHelpQuit, u"* /quit [reason]: leaves the server with the reason"},
    {kStrHelpQuote, u"* /quote line, /raw line: sends the line to the server as it is"},
    {kStrHelpReconnect, u"* /reconnect: connects to the same server again"},
    {kStrHelpServer,
     u"* /server [-tls] host [port]: connects to another server; an irc or ircs link in place of "
     u"the host and port works too"},
    {kStrHelpTopic, u"* /topic [text]: sets the current channel's topic, or shows it"},
    {kStrHelpVersion, u"* /version nick, /ver nick: asks someone's client for its version"},
    {kStrHelpWho,
     u"* /who [mask]: asks the server who matches the mask, the current channel if none is given"},
    {kStrHelpWhois, u"* /whois nick: asks the server about someone"},
    {kStrHelpWhowas, u"* /whowas nick: asks the server about someone who has left"},
    {kStrIgnoring, u"* Ignoring %s"},
    {kStrNoLongerIgnoring, u"* No longer ignoring %s"},
    {kStrNotIgnored, u"* %s is not on the ignore list"},
    {kStrIgnoreList, u"* Ignore list: %s"},
    {kStrIgnoreListEmpty, u"* The ignore list is empty"},
    {kStrHelpIgnore,
     u"* /ignore [nick|nick!user@host] [messages] [notices] [ctcp] [invites]: ignores someone, "
     u"in all of it unless kinds are named; /ignore alone lists who is ignored"},
    {kStrHelpUnignore, u"* /unignore nick|nick!user@host: stops ignoring someone"},
    {kStrInvited, u"* %s invites you to %s"},
    {kStrStsNotStored, u"* Strict transport security: the policy of %s could not be saved"},
    {kStrWaitFailed, u"* Waiting on the connection failed: %s"},
};

const std::unordered_map<unsigned, std::u16string>& StringMap() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<unsigned, std::u16string>;
    for (const StringEntry& entry : kStrings) m->emplace(entry.id, entry.text);
    return m;
  }();
  return *map;
}

}  // namespace

const std::u16string& LoadString(unsigned id) {
  static const std::u16string empty;
  const auto& map = StringMap();
  auto found = map.find(id);
  return found == map.end() ? empty : found->second;
}

const StringEntry* StringTable(size_t* count) {
  if (count != nullptr) *count = std::size(kStrings);
  return kStrings;
}

}  // namespace zuvek
