#pragma once
// The Preferences sheet's logic: five pages over the settings record, each with the values its
// controls show (`fields`), a start step that fills them and a confirm step that writes them
// back. The window layer shows a page's fields, copies what the user typed back into them
// before it asks the page to act, and shows them again afterwards.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/protection.h"
#include "store/preferences.h"

namespace zuvek {

class CPreferences;

inline constexpr std::u16string_view kPreferencesTitle = u"Preferences";

enum class PreferencesPageId { kUser, kServer, kNotifications, kMisc, kIdent };

struct PreferencesPageInfo {
  PreferencesPageId id;
  std::u16string_view title;
  unsigned resource;
};

// The sheet's tabs, in the order they appear.
inline constexpr std::array<PreferencesPageInfo, 5> kPreferencesPages = {{
    {PreferencesPageId::kUser, u"User", 144},
    {PreferencesPageId::kServer, u"Server", 145},
    {PreferencesPageId::kNotifications, u"Notifications", 147},
    {PreferencesPageId::kMisc, u"Misc.", 148},
    {PreferencesPageId::kIdent, u"Ident", 146},
}};

// What the pages keep of a field (a read-back of up to this many UTF-16 units).
inline constexpr size_t kTextFieldUnits = 254;
inline constexpr size_t kFileFieldUnits = 259;
// A password field's text while the password is still coming from the keyring.
inline constexpr std::u16string_view kPasswordComingShown =
    u"\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF";
// "Execute after connect:" takes at most this many typed units (a line break counts as the
// two of its CR LF) and keeps at most kAfterConnectUnits.
inline constexpr size_t kAfterConnectTypedUnits = 500;
inline constexpr size_t kAfterConnectUnits = 511;
// A port field holds at most this many digits.
inline constexpr int kPortFieldDigits = 5;

// ---- Lists the pages offer ----

struct CodePageChoice {
  unsigned labelId;  // string table
  int32_t codePage;
};
inline constexpr size_t kCodePageChoiceCount = 18;
extern const std::array<CodePageChoice, kCodePageChoiceCount> kCodePageChoices;
std::u16string CodePageLabel(size_t index);
// The list position of `codePage`, or -1 when the list does not offer it.
int CodePageIndex(int32_t codePage);

// "Tahoma", "Verdana", "Courier New" and "Small", "Medium", "Large" (string table 14-16, 11-13).
std::vector<std::u16string> FontFaceNames();
std::vector<std::u16string> FontSizeNames();

struct FileFilter {
  std::u16string name;     // "(*.wav)"
  std::u16string pattern;  // "*.wav"
};
// The sound file chooser's filters, from string 40121 ("#" separates, "##" ends).
std::vector<FileFilter> SoundFileFilters();
// The client certificate chooser's, the same way from string 41230.
std::vector<FileFilter> CertificateFileFilters();

// ---- Field conversions ----

// At most `units` UTF-16 units, never ending in half a surrogate pair.
std::u16string CutText(std::u16string_view text, size_t units);
// A digits-only field as a number: an empty field is 0, anything past the digits is ignored,
// and a number that does not fit becomes the largest one that does.
uint32_t ParseUnsignedField(std::u16string_view text);
// The same for a TCP port (at most 65535).
uint16_t ParsePortField(std::u16string_view text);
std::u16string UnsignedFieldText(uint32_t value);

// The after-connect text as the multi-line edit shows it (line breaks as "\n") and back as
// stored (every line break as CR LF, at most kAfterConnectUnits units).
std::u16string AfterConnectForEdit(std::u16string_view stored);
std::u16string AfterConnectFromEdit(std::u16string_view edit);
// The edit's length as the stored text counts it (line breaks as two units).
size_t AfterConnectLength(std::u16string_view edit);

// The highlight lists as their edits show them ("release, zuvek") and back: split at commas and
// line breaks, blanks around each word dropped, empty words too.
std::u16string WordListForEdit(const std::vector<std::u16string>& words);
std::vector<std::u16string> WordListFromEdit(std::u16string_view edit);
// The ignore list, one entry a line; an entry that reads as one is kept in its settings form
// ("bob" as "bob!*@*"), any other line as it was typed.
std::u16string IgnoreListForEdit(const std::vector<std::u16string>& entries);
std::vector<std::u16string> IgnoreListFromEdit(std::u16string_view edit);

// The log folder as typed, with one trailing "\" or "/" removed.
std::u16string TrimLogFolder(std::u16string_view path);

// The file chooser of the window system: the full path of an existing file the user chose,
// or nothing when the chooser was cancelled.
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  virtual std::optional<std::u16string> ChooseFile(const std::vector<FileFilter>& filters) = 0;
};

// ---- The pages ----

class UserPage {
 public:
  struct Fields {
    std::u16string nick;      // 1002 "Nickname:"
    std::u16string userName;  // 1003 "Username:"
    std::u16string fullName;  // 1000 "Full Name:"
    std::u16string email;     // 1001 "E-Mail:"
  };
  // Shows the record's values and at once stores them back (cut to the field limits).
  void Start(CPreferences& settings);
  // A nickname or user name IRC cannot carry is not stored: the record keeps its own.
  void Confirm(CPreferences& settings);
  // Why the shown nickname or user name cannot be used (shown beside its field); empty when
  // it can.
  std::u16string NickRefusal() const;
  std::u16string UserNameRefusal() const;
  Fields fields;
};

// The Server page's scroll bar, shown while the on-screen keyboard covers a portrait screen.
enum class ScrollRequest { kLineUp, kPageUp, kLineDown, kPageDown, kThumb, kTop, kBottom };

// What the window system tells of the on-screen keyboard.
struct InputPanelState {
  bool shown = false;
  int screenWidth = 0;
  int screenHeight = 0;
};

class ServerPageScroll {
 public:
  // The larger of half the client height and 30 pixels.
  static int Step(int clientHeight);
  // The keyboard was shown, hidden or moved: the bar is shown with the keyboard up on a screen
  // not wider than high; otherwise the page goes back to the top and the bar is hidden.
  // Returns the change of the position.
  int OnInputPanelChange(const InputPanelState& panel, int clientHeight);
  // Returns the change of the position; the position stays within 0 to the client height.
  int Scroll(ScrollRequest request, int clientHeight, int thumb = 0);

  int position = 0;
  bool barShown = false;
};

// The Server page's "..." buttons and the edits they fill.
enum class CertificateButton : unsigned { kCertificate = 1062, kKey = 1064 };

class ServerPage {
 public:
  struct Fields {
    ~Fields() {
      WipeSecret(password);
      WipeSecret(accountPassword);
    }
    int server = -1;              // 1033 "Server:" (slot index, -1 none)
    std::u16string host;          // 1004 "Address:"
    std::u16string port;          // 1006 "Port:" (digits)
    std::u16string password;      // 1007 "Password:" (masked)
    int codePage = -1;            // 1008 "Codepage:" (index into kCodePageChoices, -1 none)
    bool secure = false;          // 1052 "Require encrypted connection (TLS/SSL)"
    std::u16string afterConnect;  // 1058 "Execute after connect:" (line breaks as "\n")
    // The login during registration, after the fields above.
    std::u16string account;             // 1059 "Account:"
    std::u16string accountPassword;     // 1060 "Account password:" (masked)
    std::u16string clientCertFile;      // 1061 "Client certificate:", 1062 "..." chooses it
    std::u16string clientKeyFile;       // 1063 "Certificate key:", 1064 "..." (optional)
    bool continueWithoutLogin = false;  // 1065 "Continue without login"
    bool allowPlainLogin = false;       // 1066 "Allow login without encryption"
  };
  void Start(CPreferences& settings);
  // The user chose another entry of the server list. The slot left keeps what was typed into
  // it and the new one becomes the current server at once, even if the sheet is cancelled.
  void SelectServer(CPreferences& settings, int slot);
  void Confirm(CPreferences& settings);
  // Asks the chooser for a file and puts its path into the button's edit; a cancelled chooser
  // changes nothing. The record changes only on confirm or a server switch.
  void Browse(CertificateButton button, FileChooser& chooser);
  // The note beside "Password:" for the shown address and TLS box: the server password
  // travels in clear without TLS to another machine. Empty when it does not.
  std::u16string PasswordNote() const;
  // "Forget trusted certificate": a certificate is trusted for the shown address and port,
  // and forgetting it (at once: the sheet's Cancel does not bring it back).
  bool HasTrustedCertificate() const;
  void ForgetTrustedCertificate() const;
  // A setting change; nothing before the page has started or without keyboard information.
  int OnSettingChange(const std::optional<InputPanelState>& panel, int clientHeight);

  Fields fields;
  // The server list's entries: each slot's host, in slot order.
  std::vector<std::u16string> serverList;
  bool started = false;
  ServerPageScroll scroll;

 private:
  void StoreShownFields(CPreferences& settings) const;
  void ShowCurrentSlot(const CPreferences& settings);
};

// The sound file "..." buttons and the edits they fill.
enum class SoundButton : unsigned { kNewMessage = 1035, kPrivateMessage = 1036 };

class NotificationsPage {
 public:
  struct Fields {
    bool newMsgSound = false;   // 1031 "Play sound on new message:"
    std::u16string sndFile;     // 1032
    bool vibrate = false;       // 1053 "Vibrate on new message"
    bool pvtMsgSound = false;   // 1033 "Play sound on private message:"
    std::u16string pvtSndFile;  // 1034
    bool pvtVibrate = false;    // 1054 "Vibrate on private message"
    bool pvtBalloon = false;    // 1055 "Balloon tip on private message"
    bool pvtFront = false;      // "Bring new conversations to the front"

    // "Highlight words:" and "Never highlight:" (nicknames), as WordListForEdit shows them.
    std::u16string highlightWords;
    std::u16string neverHighlight;
  };
  void Start(const CPreferences& settings);
  void Confirm(CPreferences& settings);
  // Asks the chooser for a sound file and puts its path into the button's edit; a cancelled
  // chooser changes nothing. The record changes only on confirm.
  void Browse(SoundButton button, FileChooser& chooser);

  Fields fields;
};

class MiscPage {
 public:
  struct Fields {
    bool logging = false;    // 1034 "Log chat messages to this folder:"
    std::u16string logPath;  // 1036
    int fontFace = -1;       // 1057 "Chat font face:" (list index, -1 none)
    int fontSize = -1;       // 1056 "Size:"
    int linesKept = kDefaultLinesKept;  // "Lines kept per tab:" (kMinLinesKept to kMaxLinesKept)
    bool nickColours = true;            // "Colour each nickname"
    int colours = kColoursFollowDesktop;  // "Colours:" Light / Dark / Follow the desktop

    std::u16string ignoreList;  // "Ignore list:", as IgnoreListForEdit shows it
  };
  void Start(const CPreferences& settings);
  // Also hands the log folder to the chat log.
  void Confirm(CPreferences& settings);

  Fields fields;
};

class IdentPage {
 public:
  struct Fields {
    bool enabled = false;   // 1050 "Enable Ident server"
    std::u16string userId;  // 1051 "User ID:"
    std::u16string system;  // 1052 "System:"
    std::u16string port;    // 1053 "Port:" (digits)
  };
  // Like the User page, stores the shown values back at once.
  void Start(CPreferences& settings);
  void Confirm(CPreferences& settings);

  Fields fields;
};

// The sheet: a page is started the first time it is shown; confirming writes the pages that
// were started, in page order. A page never shown neither reads nor writes the record.
class PreferencesSheet {
 public:
  explicit PreferencesSheet(CPreferences& settings) : settings_(settings) {}

  // Starts the page unless it has started; true when this call started it.
  bool StartPage(PreferencesPageId page);
  bool Started(PreferencesPageId page) const { return started_[Index(page)]; }
  // Done closes the sheet only while no started page shows a value it refuses.
  bool CanConfirm() const;
  void Confirm();

  CPreferences& Settings() { return settings_; }

  UserPage user;
  ServerPage server;
  NotificationsPage notifications;
  MiscPage misc;
  IdentPage ident;

 private:
  static size_t Index(PreferencesPageId page) { return static_cast<size_t>(page); }
  CPreferences& settings_;
  std::array<bool, kPreferencesPages.size()> started_{};
};

}  // namespace zuvek
