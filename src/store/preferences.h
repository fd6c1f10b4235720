#pragma once
// The program's settings: one global record, loaded from and saved to the registry key
// Software\Zuvek. Every access goes through the record's own lock, since the network thread
// reads the names and the current server entry while the user interface may change them.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyring.h"
#include "platform/secure_text.h"

namespace zuvek {

inline constexpr int kServerSlots = 5;
// "Lines kept per tab": the handheld's 100 at the least; a desktop's scrollback where the
// setting was never stored (a stored value is kept).
inline constexpr int32_t kMinLinesKept = 100;
inline constexpr int32_t kDefaultLinesKept = 10000;
inline constexpr int32_t kMaxLinesKept = 100000;
// "Colours", in the order the choice lists them.
inline constexpr int32_t kColoursLight = 0;
inline constexpr int32_t kColoursDark = 1;
inline constexpr int32_t kColoursFollowDesktop = 2;

// Copies share their passwords' one buffer (SecretText).
struct ServerEntry {
  std::u16string host;
  SecretText password;  // never logged or stored in the clear
  uint16_t port = 6667;
  int32_t codePage = 0;         // 0 = the locale's charset, 65001 = UTF-8
  int32_t secure = 0;           // connect over TLS
  std::u16string joinCommands;  // one command a line, run after the welcome reply
  // Login during registration (SASL): an account logs in by PLAIN, a client certificate by
  // EXTERNAL. All empty: no login, registration as before.
  std::u16string account;
  SecretText accountPassword;      // kept like `password`
  std::u16string clientCertFile;   // PEM: the certificate, and its key unless clientKeyFile
  std::u16string clientKeyFile;    // PEM key; empty: the key is in clientCertFile
  int32_t continueWithoutLogin = 0;  // a failed login goes on registering instead of ending
  // "Allow login without encryption": PLAIN also over a plain connection to another machine,
  // where the account password can be read on the way.
  int32_t allowPlainLogin = 0;
};

// Where a slot was never stored: TLS on this port, UTF-8.
inline constexpr uint16_t kDefaultTlsPort = 6697;
inline constexpr int32_t kUtf8CodePage = 65001;

// Large networks that take TLS on kDefaultTlsPort: the first start offers them, and the
// slots of a new settings file hold them in this order.
struct WellKnownNetwork {
  const char16_t* name;
  const char16_t* host;
};
inline constexpr std::array<WellKnownNetwork, kServerSlots> kWellKnownNetworks = {{
    {u"Libera.Chat", u"irc.libera.chat"},
    {u"OFTC", u"irc.oftc.net"},
    {u"Rizon", u"irc.rizon.net"},
    {u"DALnet", u"irc.dal.net"},
    {u"EsperNet", u"irc.esper.net"},
}};

// The built-in host of each slot where it was never stored: the well-known networks' hosts.
extern const std::array<const char16_t*, kServerSlots> kDefaultServerHosts;

// The slot's entry where it was never stored: its built-in host, TLS on kDefaultTlsPort, UTF-8.
ServerEntry BuiltInServer(int32_t slot);
// Whether a slot still holds its built-in server and nothing of the user's: this build's, or
// the plain one (port 6667) that settings files of older builds hold.
bool IsBuiltInServer(int32_t slot, const ServerEntry& entry);

class CPreferences {
 public:
  CPreferences();
  virtual ~CPreferences();
  CPreferences(const CPreferences&) = delete;
  CPreferences& operator=(const CPreferences&) = delete;

  // Reads every value, creating a missing one with the value in memory; range checks on
  // "ff", "fs" and "aserv". An empty "LogPath" becomes the data folder's "Logs". Never waits
  // for the keyring: a password kept there is pending (SecretText::Pending) until it answers.
  void Load();
  // Writes every value; failures are silent and leave the stored value as it was. Never waits
  // for the keyring: a changed password is written sealed, and its keyring reference replaces
  // it once the keyring has stored it.
  void Save();
  // Whether the last Load found no server stored: a settings file that did not exist yet
  // (or was reset). Saving does not change it for this run.
  bool IsFirstStart() const;

  // Held by whoever needs several fields that belong together; the accessors take it too.
  std::recursive_mutex& Lock() const { return lock_; }

  std::u16string GetFullName() const;
  void SetFullName(std::u16string value);
  std::u16string GetEmail() const;
  void SetEmail(std::u16string value);
  std::u16string GetNick() const;
  // Keeps the old nickname, and returns false, for one IRC cannot carry (CheckNick).
  bool SetNick(std::u16string value);
  std::u16string GetUserName() const;
  // Keeps the old user name, and returns false, for one USER cannot carry (CheckUserName).
  bool SetUserName(std::u16string value);

  // 0 "Tahoma", 1 "Verdana", 2 "Courier New".
  int32_t GetFontFace() const;
  void SetFontFace(int32_t value);
  // 0 "Small", 1 "Medium", 2 "Large".
  int32_t GetFontSize() const;
  void SetFontSize(int32_t value);
  int32_t GetT9() const;
  void SetT9(int32_t value);

  int32_t GetNewMsgSound() const;
  void SetNewMsgSound(int32_t value);
  int32_t GetPvtMsgSound() const;
  void SetPvtMsgSound(int32_t value);
  int32_t GetVibrate() const;
  void SetVibrate(int32_t value);
  int32_t GetPvtVibrate() const;
  void SetPvtVibrate(int32_t value);
  int32_t GetPvtBalloon() const;
  void SetPvtBalloon(int32_t value);
  // "PvtFront": a private message from someone new brings its tab to the front (off: it opens
  // behind the current one).
  int32_t GetPvtFront() const;
  void SetPvtFront(int32_t value);
  int32_t GetPreventSuspend() const;
  void SetPreventSuspend(int32_t value);
  std::u16string GetSndFile() const;
  void SetSndFile(std::u16string value);
  std::u16string GetPvtSndFile() const;
  void SetPvtSndFile(std::u16string value);

  int32_t GetLogging() const;
  void SetLogging(int32_t value);
  std::u16string GetLogPath() const;
  void SetLogPath(std::u16string value);
  // "LinesKept": how many lines each tab keeps, kMinLinesKept to kMaxLinesKept.
  int32_t GetLinesKept() const;
  void SetLinesKept(int32_t value);
  // "NickColours": each nickname in a colour of its own (1, the default) or all in the one
  // blue (0).
  int32_t GetNickColours() const;
  void SetNickColours(int32_t value);
  // "Colours": the chat's palette, kColoursLight, kColoursDark or kColoursFollowDesktop (the
  // default).
  int32_t GetColours() const;
  void SetColours(int32_t value);

  // "HighlightWords": words that highlight a line as the own nickname does. "NeverHighlight":
  // nicknames (bots) whose lines never highlight.
  std::vector<std::u16string> GetHighlightWords() const;
  void SetHighlightWords(std::vector<std::u16string> value);
  std::vector<std::u16string> GetNeverHighlight() const;
  void SetNeverHighlight(std::vector<std::u16string> value);
  // "IgnoreList": one ignore entry a text ("bob!*@* ctcp", see IgnoreEntry).
  std::vector<std::u16string> GetIgnoreList() const;
  void SetIgnoreList(std::vector<std::u16string> value);

  std::u16string GetIdentUserId() const;
  void SetIdentUserId(std::u16string value);
  std::u16string GetIdentSystem() const;
  void SetIdentSystem(std::u16string value);
  int32_t GetIdentPort() const;
  void SetIdentPort(int32_t value);
  int32_t GetIdentEnabled() const;
  void SetIdentEnabled(int32_t value);

  // The slot used to connect, 0 to 4; out-of-range values are refused.
  int32_t GetSelectedServer() const;
  void SetSelectedServer(int32_t slot);
  // The slot the Preferences dialog shows; not stored.
  int32_t GetEditedServer() const;
  void SetEditedServer(int32_t slot);

  // Whole slots, for the Preferences dialog; an out-of-range slot reads as a default entry
  // and is not written.
  ServerEntry GetServer(int32_t slot) const;
  void SetServer(int32_t slot, ServerEntry entry);

  // The current server entry (slot `selectedServer`), as one consistent copy or field by field.
  ServerEntry GetCurrentServer() const;
  std::u16string GetHost() const;
  void SetHost(std::u16string value);
  SecretText GetPassword() const;
  void SetPassword(SecretText value);
  uint16_t GetPort() const;
  void SetPort(uint16_t value);
  int32_t GetCodePage() const;
  void SetCodePage(int32_t value);
  int32_t GetSecure() const;
  void SetSecure(int32_t value);
  std::u16string GetJoinCommands() const;
  void SetJoinCommands(std::u16string value);

 private:
  // Every field, so that Load and Save can work on a copy without holding the lock.
  struct Fields {
    std::u16string fullName = u"zuvek_username";
    std::u16string email = u"zuvek@localhost";
    std::u16string nick = u"zuvek";
    std::u16string userName = u"zuvek_user";
    int32_t fontFace = 0;
    int32_t fontSize = 0;
    int32_t t9 = 0;
    int32_t newMsgSound = 0;
    int32_t pvtMsgSound = 0;
    int32_t vibrate = 0;
    int32_t pvtVibrate = 0;
    int32_t pvtBalloon = 0;
    int32_t pvtFront = 0;
    int32_t preventSuspend = 1;
    std::u16string sndFile;
    std::u16string pvtSndFile;
    int32_t logging = 0;
    std::u16string logPath;
    int32_t linesKept = kDefaultLinesKept;
    int32_t nickColours = 1;
    int32_t colours = kColoursFollowDesktop;
    std::vector<std::u16string> highlightWords;
    std::vector<std::u16string> neverHighlight;
    std::vector<std::u16string> ignoreList;
    std::u16string identUserId = u"zuvek_user";
    std::u16string identSystem = u"UNIX";
    int32_t identPort = 113;
    int32_t identEnabled = 0;
    std::array<ServerEntry, kServerSlots> servers;
    int32_t selectedServer = 0;
    int32_t editedServer = 0;
    bool firstStart = false;  // not stored
  };

  static void LoadFields(Fields& f);
  static void SaveFields(const Fields& f);

  mutable std::recursive_mutex lock_;
  Fields f_;
};

// The program's one settings record.
CPreferences& Preferences();

// Where Load and Save keep the passwords: in `keyring` while it answers (the settings then
// hold a reference to its item), else sealed in the settings (the key file beside them).
// None (the start): the sealed form only. Waits for the calls still made on the old keyring.
void UsePasswordKeyring(std::shared_ptr<Keyring> keyring);

// Called on the keyring's thread once it has noted a problem for TakeSettingsProblems (a
// password it could not give), so that the user interface can fetch it; empty: nobody.
void SetSettingsProblemsListener(std::function<void()> listener);

// What went wrong with the stored settings since the last call, as texts for "System": a
// settings file that was reset or could not be read, a password key that cannot be used, a
// password the keyring could not give.
std::vector<std::u16string> TakeSettingsProblems();

}  // namespace zuvek
