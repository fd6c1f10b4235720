#pragma once
// The program's string table: every user-interface text by its number, as data in one place.
#include <cstddef>
#include <string>

namespace zuvek {

struct StringEntry {
  unsigned id;
  const char16_t* text;
};

// The texts for `id`; an empty string when the table has no such number.
const std::u16string& LoadString(unsigned id);

// The whole table in ascending order of number, for those that list or check it.
const StringEntry* StringTable(size_t* count);

// Numbers used from more than one place.
constexpr unsigned kStrTitle = 1;               // "Zuvek", the main window's title
constexpr unsigned kStrFirstFontFace = 14;      // "Tahoma", then "Verdana", "Courier New"
constexpr unsigned kStrNowTalkingWith = 40067;  // "* Now talking with %s"

// The program's own additions to the table take numbers from 41000 on.
constexpr unsigned kStrRequestingVersion = 41000;  // "* Requesting version of %s"
constexpr unsigned kStrWhoisServer = 41001;        // "- %s is on server %s(%s)."
// The settings' troubles, told in "System" (file, reason, and where a damaged file went).
constexpr unsigned kStrSettingsMovedAside = 41010;
constexpr unsigned kStrSettingsNotUsed = 41011;
constexpr unsigned kStrKeyUnusable = 41012;
// Connecting: a nickname in use before the welcome, and why an attempt failed.
constexpr unsigned kStrNickInUseTrying = 41200;     // "* Nickname %s is in use, trying %s"
constexpr unsigned kStrCannotResolve = 41201;       // "* Cannot resolve %s"
constexpr unsigned kStrConnectionRefused = 41202;   // "* Connection refused by %s"
constexpr unsigned kStrCannotConnect = 41203;       // "* Cannot connect to %s: %s"
constexpr unsigned kStrCertificateRefused = 41204;  // "* Certificate refused: %s"
constexpr unsigned kStrHandshakeFailed = 41205;     // "* TLS handshake with %s failed: %s"
constexpr unsigned kStrHandshakeTimedOut = 41206;
// The slot's client certificate or its key cannot be used (file, reason).
constexpr unsigned kStrClientCertUnusable = 41220;
constexpr unsigned kStrClientKeyUnusable = 41221;
constexpr unsigned kStrClientKeyExposed = 41222;  // file, its mode
// A plain server entry connected over TLS under a strict transport security policy (host:port).
constexpr unsigned kStrStsConnecting = 41250;
// Logging in to an account while registering (SASL), and the capability negotiation's end.
constexpr unsigned kStrLoggedInAs = 41260;        // "* Logged in as %s"
constexpr unsigned kStrLoggedOut = 41261;         // "* Logged out"
constexpr unsigned kStrLoginFailed = 41262;       // "* Login by SASL %s failed: %s"
constexpr unsigned kStrLoginNotOffered = 41263;   // "* The server offers no login by SASL"
constexpr unsigned kStrLoginNoMechanism = 41264;  // "* The server offers login by SASL %s, not %s"
constexpr unsigned kStrLoginRefused = 41265;
constexpr unsigned kStrLoginGarbled = 41266;
constexpr unsigned kStrLoginTimedOut = 41267;
constexpr unsigned kStrCapTimedOut = 41268;
constexpr unsigned kStrGoingOnWithoutLogin = 41269;  // "* Going on without login"
constexpr unsigned kStrLoginNoRetry = 41270;
constexpr unsigned kStrLoginByHandshakeOnly = 41271;
// irc:// links to a server: the question before connecting (host:port), and keeping an
// unsaved server in a slot (host:port, the host it replaces).
constexpr unsigned kStrConnectToQuestion = 41300;  // "Connect to %s?"
constexpr unsigned kStrKeepServerQuestion = 41301;
// PLAIN refused where the password could be read on the way; a capability flood; the Server
// page's note beside a password that travels in clear.
constexpr unsigned kStrLoginNotEncrypted = 41320;
constexpr unsigned kStrCapFlood = 41321;
constexpr unsigned kStrPasswordInClear = 41322;
// Writing failed: a chat log (file, reason); the settings (file, reason).
constexpr unsigned kStrLogNotWritten = 41340;
constexpr unsigned kStrSettingsNotSaved = 41341;
// Why Preferences refuses a nickname or user name, beside the field ("%s": the character).
constexpr unsigned kStrNameEmpty = 41342;
constexpr unsigned kStrNameBlank = 41343;
constexpr unsigned kStrNameControl = 41344;
constexpr unsigned kStrNameFirst = 41345;
constexpr unsigned kStrNameCharacter = 41346;
// A refused server certificate: what it says, and the user's decision to trust it.
constexpr unsigned kStrCertSubject = 41360;      // "  Subject: %s"
constexpr unsigned kStrCertIssuer = 41361;       // "  Issuer: %s"
constexpr unsigned kStrCertValidity = 41362;     // "  Valid from %s to %s"
constexpr unsigned kStrCertFingerprint = 41363;  // "  SHA-256 fingerprint: %s"
constexpr unsigned kStrCertPinned = 41364;       // "  Trusted for %s: %s"
constexpr unsigned kStrCertChanged = 41365;
constexpr unsigned kStrCertNoRetry = 41366;
constexpr unsigned kStrCertTrusted = 41367;  // "* The certificate of %s is trusted from now on"
constexpr unsigned kStrCertNotStored = 41368;
constexpr unsigned kStrCertTrustTitle = 41369;     // "Certificate refused"
constexpr unsigned kStrCertTrustQuestion = 41370;  // server, reason
constexpr unsigned kStrCertTrustButton = 41371;    // "Trust this certificate for %s"
constexpr unsigned kStrForgetCertificate = 41372;  // "Forget trusted certificate"
// Passwords in the desktop keyring: the kinds, the keyring item's label (kind, host), and
// why one cannot be had (kind, host, and the keyring's reason).
constexpr unsigned kStrServerPasswordKind = 41390;   // "server password"
constexpr unsigned kStrAccountPasswordKind = 41391;  // "account password"
constexpr unsigned kStrKeyringLabel = 41392;         // "Zuvek %s for %s"
constexpr unsigned kStrKeyringUnreadable = 41393;
constexpr unsigned kStrKeyringItemMissing = 41394;
// A paste of many lines asks first (how many, the tab).
constexpr unsigned kStrSendLines = 41410;  // "Send %i lines to %s?"
// Lines the send queue could not send (their number), and CTCP requests left unanswered.
constexpr unsigned kStrLinesRefused = 41430;
constexpr unsigned kStrLinesDropped = 41431;
constexpr unsigned kStrCtcpIgnored = 41432;
// Staying connected: when the next attempt comes, and a server that stopped answering.
constexpr unsigned kStrReconnectingIn = 41450;  // "* Reconnecting in %s seconds"
constexpr unsigned kStrNoAnswer = 41451;        // "* No answer from the server for %s seconds"
// Reply times: who set a channel's topic and when (setter, date), when the channel was made.
constexpr unsigned kStrTopicSetBy = 41470;      // "* Topic set by %s on %s"
constexpr unsigned kStrChannelCreated = 41471;  // "* Channel created on %s"
// A netsplit's quits and the same users' return, per channel (two servers, count, names).
constexpr unsigned kStrNetsplitQuit = 41472;
constexpr unsigned kStrNetsplitReturned = 41473;
// Typed commands: the list, a word that is none, a CTCP request (command, nick), and what
// each command takes and does, shown by /help and when its arguments are missing.
constexpr unsigned kStrHelpList = 41500;
constexpr unsigned kStrNoSuchCommand = 41501;
constexpr unsigned kStrCtcpSent = 41502;
constexpr unsigned kStrHelpAway = 41503;
constexpr unsigned kStrHelpBack = 41504;
constexpr unsigned kStrHelpBan = 41505;
constexpr unsigned kStrHelpClear = 41506;
constexpr unsigned kStrHelpClose = 41507;
constexpr unsigned kStrHelpConnect = 41508;
constexpr unsigned kStrHelpCtcp = 41509;
constexpr unsigned kStrHelpOp = 41510;
constexpr unsigned kStrHelpVoice = 41511;
constexpr unsigned kStrHelpDisconnect = 41512;
constexpr unsigned kStrHelpHelp = 41513;
constexpr unsigned kStrHelpInvite = 41514;
constexpr unsigned kStrHelpJoin = 41515;
constexpr unsigned kStrHelpKick = 41516;
constexpr unsigned kStrHelpListCommand = 41517;
constexpr unsigned kStrHelpMe = 41518;
constexpr unsigned kStrHelpMode = 41519;
constexpr unsigned kStrHelpMotd = 41520;
constexpr unsigned kStrHelpMsg = 41521;
constexpr unsigned kStrHelpNames = 41522;
constexpr unsigned kStrHelpNick = 41523;
constexpr unsigned kStrHelpNotice = 41524;
constexpr unsigned kStrHelpServices = 41525;
constexpr unsigned kStrHelpPart = 41526;
constexpr unsigned kStrHelpQuery = 41527;
constexpr unsigned kStrHelpQuit = 41528;
constexpr unsigned kStrHelpQuote = 41529;
constexpr unsigned kStrHelpReconnect = 41530;
constexpr unsigned kStrHelpServer = 41531;
constexpr unsigned kStrHelpTopic = 41532;
constexpr unsigned kStrHelpVersion = 41533;
constexpr unsigned kStrHelpWho = 41534;
constexpr unsigned kStrHelpWhois = 41535;
constexpr unsigned kStrHelpWhowas = 41536;
// The ignore list: an entry added or removed, one not on it, the whole list or none, and the
// two commands' help.
constexpr unsigned kStrIgnoring = 41540;          // "* Ignoring %s"
constexpr unsigned kStrNoLongerIgnoring = 41541;  // "* No longer ignoring %s"
constexpr unsigned kStrNotIgnored = 41542;        // "* %s is not on the ignore list"
constexpr unsigned kStrIgnoreList = 41543;        // "* Ignore list: %s"
constexpr unsigned kStrIgnoreListEmpty = 41544;
constexpr unsigned kStrHelpIgnore = 41545;
constexpr unsigned kStrHelpUnignore = 41546;
// An invitation (who, the channel).
constexpr unsigned kStrInvited = 41547;  // "* %s invites you to %s"
// A strict transport security policy that could not be kept (host), and a connection that
// could no longer be watched (why).
constexpr unsigned kStrStsNotStored = 41670;
constexpr unsigned kStrWaitFailed = 41671;  // "* Waiting on the connection failed: %s"

}  // namespace zuvek
