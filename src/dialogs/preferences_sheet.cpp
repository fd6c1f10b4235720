#include "dialogs/preferences_sheet.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "input/ignore_list.h"
#include "platform/tcp_connect.h"
#include "platform/text_format.h"
#include "store/cert_pins.h"
#include "store/chat_log.h"
#include "store/irc_names.h"
#include "store/preferences.h"
#include "store/strings.h"

namespace zuvek {

const std::array<CodePageChoice, kCodePageChoiceCount> kCodePageChoices = {{
    {40024, 0},
    {40028, 866},
    {40026, 1251},
    {40032, 1252},
    {40033, 1253},
    {40034, 1254},
    {40035, 1257},
    {40036, 20866},
    {40038, 21866},
    {40040, 28592},
    {40042, 28593},
    {40043, 28594},
    {40044, 28595},
    {40045, 28597},
    {17, 932},
    {18, 936},
    {19, 949},
    {40030, 65001},
}};

namespace {

constexpr unsigned kStrFirstFontSize = 11;  // "Small", "Medium", "Large"
constexpr int kListChoices = 3;
constexpr unsigned kStrSoundFilter = 40121;
constexpr unsigned kStrCertificateFilter = 41230;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

int ListIndex(int32_t value) { return value >= 0 && value < kListChoices ? value : -1; }

std::vector<std::u16string> Strings(unsigned first) {
  std::vector<std::u16string> names;
  for (int i = 0; i < kListChoices; ++i) names.push_back(LoadString(first + unsigned(i)));
  return names;
}

}  // namespace

std::u16string CodePageLabel(size_t index) {
  return index < kCodePageChoices.size() ? LoadString(kCodePageChoices[index].labelId)
                                         : std::u16string();
}

int CodePageIndex(int32_t codePage) {
  for (size_t i = 0; i < kCodePageChoices.size(); ++i) {
    if (kCodePageChoices[i].codePage == codePage) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::u16string> FontFaceNames() { return Strings(kStrFirstFontFace); }
std::vector<std::u16string> FontSizeNames() { return Strings(kStrFirstFontSize); }

namespace {

std::vector<FileFilter> FileFilters(unsigned stringId) {
  // Name and pattern alternate; an empty part (the closing "##") ends the list.
  std::vector<std::u16string> parts;
  const std::u16string& filterText = LoadString(stringId);
  size_t start = 0;
  for (;;) {
    const size_t end = filterText.find(u'#', start);
    const std::u16string part = filterText.substr(start, end == std::u16string::npos ? end : end - start);
    if (part.empty()) break;
    parts.push_back(part);
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  std::vector<FileFilter> filters;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) filters.push_back({parts[i], parts[i + 1]});
  return filters;
}

}  // namespace

std::vector<FileFilter> SoundFileFilters() { return FileFilters(kStrSoundFilter); }
std::vector<FileFilter> CertificateFileFilters() { return FileFilters(kStrCertificateFilter); }

std::u16string CutText(std::u16string_view text, size_t units) {
  if (text.size() <= units) return std::u16string(text);
  size_t end = units;
  if (end > 0 && IsHighSurrogate(text[end - 1])) --end;
  return std::u16string(text.substr(0, end));
}

uint32_t ParseUnsignedField(std::u16string_view text) {
  uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + static_cast<uint64_t>(c - u'0');
    if (value > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(value);
}

uint16_t ParsePortField(std::u16string_view text) {
  return static_cast<uint16_t>(
      std::min<uint32_t>(ParseUnsignedField(text), std::numeric_limits<uint16_t>::max()));
}

std::u16string UnsignedFieldText(uint32_t value) {
  std::u16string text;
  do {
    text.insert(text.begin(), char16_t(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return text;
}

std::u16string AfterConnectForEdit(std::u16string_view stored) {
  std::u16string edit;
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == u'\r') {
      edit.push_back(u'\n');
      if (i + 1 < stored.size() && stored[i + 1] == u'\n') ++i;
    } else {
      edit.push_back(stored[i]);
    }
  }
  return edit;
}

std::u16string AfterConnectFromEdit(std::u16string_view edit) {
  std::u16string stored;
  for (size_t i = 0; i < edit.size(); ++i) {
    if (edit[i] == u'\r' || edit[i] == u'\n') {
      if (edit[i] == u'\r' && i + 1 < edit.size() && edit[i + 1] == u'\n') ++i;
      stored += u"\r\n";
    } else {
      stored.push_back(edit[i]);
    }
  }
  stored = CutText(stored, kAfterConnectUnits);
  // A line break is kept whole or not at all.
  if (!stored.empty() && stored.back() == u'\r') stored.pop_back();
  return stored;
}

size_t AfterConnectLength(std::u16string_view edit) {
  size_t length = 0;
  for (size_t i = 0; i < edit.size(); ++i) {
    if (edit[i] == u'\r' && i + 1 < edit.size() && edit[i + 1] == u'\n') ++i;
    length += (edit[i] == u'\r' || edit[i] == u'\n') ? 2 : 1;
  }
  return length;
}

std::u16string TrimLogFolder(std::u16string_view path) {
  if (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.remove_suffix(1);
  return std::u16string(path);
}

// ---- User ----

void UserPage::Start(CPreferences& settings) {
  fields.nick = settings.GetNick();
  fields.userName = settings.GetUserName();
  fields.fullName = settings.GetFullName();
  fields.email = settings.GetEmail();
  Confirm(settings);
}

void UserPage::Confirm(CPreferences& settings) {
  std::lock_guard hold(settings.Lock());
  settings.SetNick(CutText(fields.nick, kTextFieldUnits));
  settings.SetUserName(CutText(fields.userName, kTextFieldUnits));
  settings.SetFullName(CutText(fields.fullName, kTextFieldUnits));
  settings.SetEmail(CutText(fields.email, kTextFieldUnits));
}

std::u16string UserPage::NickRefusal() const {
  return NameFaultText(CheckNick(CutText(fields.nick, kTextFieldUnits)));
}

std::u16string UserPage::UserNameRefusal() const {
  return NameFaultText(CheckUserName(CutText(fields.userName, kTextFieldUnits)));
}

// ---- Server ----

int ServerPageScroll::Step(int clientHeight) { return std::max(clientHeight / 2, 30); }

int ServerPageScroll::OnInputPanelChange(const InputPanelState& panel, int clientHeight) {
  if (panel.shown && panel.screenWidth <= panel.screenHeight) {
    barShown = true;
    return 0;
  }
  const int moved = position > 0 ? Scroll(ScrollRequest::kTop, clientHeight) : 0;
  barShown = false;
  return moved;
}

int ServerPageScroll::Scroll(ScrollRequest request, int clientHeight, int thumb) {
  const int h = std::max(clientHeight, 0);
  const int step = Step(h);
  const int old = position;
  switch (request) {
    case ScrollRequest::kLineUp:
    case ScrollRequest::kPageUp:
      if (position > 0) position = position < step ? 0 : position - step;
      break;
    case ScrollRequest::kLineDown:
    case ScrollRequest::kPageDown:
      if (position < h) position = h - position < step ? h : position + step;
      break;
    case ScrollRequest::kThumb:
      position = thumb;
      break;
    case ScrollRequest::kTop:
      if (position > 0) position = 0;
      break;
    case ScrollRequest::kBottom:
      position += 50;
      break;
  }
  // Kept within the range, which the bottom and thumb requests alone would not do.
  position = std::clamp(position, 0, h);
  return position - old;
}

void ServerPage::Start(CPreferences& settings) {
  started = true;
  scroll = ServerPageScroll{};
  std::lock_guard hold(settings.Lock());
  serverList.clear();
  for (int slot = 0; slot < kServerSlots; ++slot)
    serverList.push_back(settings.GetServer(slot).host);
  settings.SetEditedServer(settings.GetSelectedServer());
  ShowCurrentSlot(settings);
}

namespace {

// The password for its field; the user interface never waits for the keyring, so one still
// coming from it is shown by a mask of its own.
std::u16string ShownSecret(const SecretText& secret) {
  return secret.Pending() ? std::u16string(kPasswordComingShown) : secret.ToUtf16();
}

}  // namespace

void ServerPage::ShowCurrentSlot(const CPreferences& settings) {
  const int slot = settings.GetSelectedServer();
  const ServerEntry entry = settings.GetServer(slot);
  fields.server = slot;
  fields.host = entry.host;
  fields.password = ShownSecret(entry.password);
  fields.port = UnsignedFieldText(entry.port);
  fields.afterConnect = AfterConnectForEdit(entry.joinCommands);
  fields.secure = entry.secure != 0;
  fields.codePage = CodePageIndex(entry.codePage);
  fields.account = entry.account;
  fields.accountPassword = ShownSecret(entry.accountPassword);
  fields.clientCertFile = entry.clientCertFile;
  fields.clientKeyFile = entry.clientKeyFile;
  fields.continueWithoutLogin = entry.continueWithoutLogin != 0;
  fields.allowPlainLogin = entry.allowPlainLogin != 0;
}

namespace {

// An unchanged password keeps its buffer, so that the settings know it is the one they stored;
// so does one still shown as coming from the keyring, whatever the keyring has answered since.
void KeepOrReplaceSecret(SecretText& secret, const std::u16string& shown) {
  if (secret.Promised() && shown == kPasswordComingShown) return;
  std::u16string cut = CutText(shown, kTextFieldUnits);
  if (!(secret == cut)) secret = SecretText(cut);
  WipeSecret(cut);
}

}  // namespace

void ServerPage::StoreShownFields(CPreferences& settings) const {
  std::lock_guard hold(settings.Lock());
  const int slot = settings.GetSelectedServer();
  ServerEntry entry = settings.GetServer(slot);
  entry.host = CutText(fields.host, kTextFieldUnits);
  KeepOrReplaceSecret(entry.password, fields.password);
  entry.joinCommands = AfterConnectFromEdit(fields.afterConnect);
  entry.port = ParsePortField(fields.port);
  entry.secure = fields.secure ? 1 : 0;
  if (fields.codePage >= 0 && static_cast<size_t>(fields.codePage) < kCodePageChoices.size()) {
    entry.codePage = kCodePageChoices[static_cast<size_t>(fields.codePage)].codePage;
  }
  entry.account = CutText(fields.account, kTextFieldUnits);
  KeepOrReplaceSecret(entry.accountPassword, fields.accountPassword);
  entry.clientCertFile = CutText(fields.clientCertFile, kFileFieldUnits);
  entry.clientKeyFile = CutText(fields.clientKeyFile, kFileFieldUnits);
  entry.continueWithoutLogin = fields.continueWithoutLogin ? 1 : 0;
  entry.allowPlainLogin = fields.allowPlainLogin ? 1 : 0;
  settings.SetServer(slot, std::move(entry));
}

void ServerPage::SelectServer(CPreferences& settings, int slot) {
  std::lock_guard hold(settings.Lock());
  if (slot < 0 || slot >= kServerSlots || slot == settings.GetEditedServer()) return;
  const int left = settings.GetSelectedServer();
  StoreShownFields(settings);
  // The list shows the slot left as it now is.
  if (static_cast<size_t>(left) < serverList.size())
    serverList[left] = settings.GetServer(left).host;
  settings.SetSelectedServer(slot);
  settings.SetEditedServer(slot);
  ShowCurrentSlot(settings);
}

void ServerPage::Confirm(CPreferences& settings) { StoreShownFields(settings); }

bool ServerPage::HasTrustedCertificate() const {
  return !FindCertPin(Utf16ToUtf8(fields.host), ParsePortField(fields.port)).empty();
}

void ServerPage::ForgetTrustedCertificate() const {
  ForgetCertPin(Utf16ToUtf8(fields.host), ParsePortField(fields.port));
}

void ServerPage::Browse(CertificateButton button, FileChooser& chooser) {
  std::optional<std::u16string> chosen = chooser.ChooseFile(CertificateFileFilters());
  if (!chosen || chosen->empty()) return;
  (button == CertificateButton::kCertificate ? fields.clientCertFile : fields.clientKeyFile) =
      std::move(*chosen);
}

std::u16string ServerPage::PasswordNote() const {
  if (fields.secure || IsLoopbackHost(Utf16ToUtf8(fields.host))) return {};
  return LoadString(kStrPasswordInClear);
}

int ServerPage::OnSettingChange(const std::optional<InputPanelState>& panel, int clientHeight) {
  if (!started || !panel) return 0;
  return scroll.OnInputPanelChange(*panel, clientHeight);
}

// ---- Lists in edits ----

namespace {

std::u16string Joined(const std::vector<std::u16string>& texts, std::u16string_view between) {
  std::u16string joined;
  for (const auto& text : texts) {
    if (!joined.empty()) joined += between;
    joined += text;
  }
  return joined;
}

// The pieces of `edit` between any of `separators`, blanks around each dropped, none empty.
std::vector<std::u16string> Pieces(std::u16string_view edit, std::u16string_view separators) {
  std::vector<std::u16string> pieces;
  while (!edit.empty()) {
    const size_t end = std::min(edit.find_first_of(separators), edit.size());
    std::u16string_view piece = edit.substr(0, end);
    const size_t first = piece.find_first_not_of(u" \t");
    if (first != piece.npos) {
      piece = piece.substr(first, piece.find_last_not_of(u" \t") - first + 1);
      pieces.emplace_back(piece);
    }
    edit.remove_prefix(std::min(end + 1, edit.size()));
  }
  return pieces;
}

}  // namespace

std::u16string WordListForEdit(const std::vector<std::u16string>& words) {
  return Joined(words, u", ");
}

std::vector<std::u16string> WordListFromEdit(std::u16string_view edit) {
  return Pieces(edit, u",\r\n");
}

std::u16string IgnoreListForEdit(const std::vector<std::u16string>& entries) {
  return Joined(entries, u"\n");
}

std::vector<std::u16string> IgnoreListFromEdit(std::u16string_view edit) {
  std::vector<std::u16string> entries = Pieces(edit, u"\r\n");
  for (std::u16string& entry : entries) {
    if (const std::optional<IgnoreEntry> parsed = ParseIgnoreEntry(entry)) {
      entry = IgnoreEntryText(*parsed);
    }
  }
  return entries;
}

// ---- Notifications ----

void NotificationsPage::Start(const CPreferences& settings) {
  std::lock_guard hold(settings.Lock());
  fields.newMsgSound = settings.GetNewMsgSound() != 0;
  fields.sndFile = settings.GetSndFile();
  fields.vibrate = settings.GetVibrate() != 0;
  fields.pvtMsgSound = settings.GetPvtMsgSound() != 0;
  fields.pvtSndFile = settings.GetPvtSndFile();
  fields.pvtVibrate = settings.GetPvtVibrate() != 0;
  fields.pvtBalloon = settings.GetPvtBalloon() != 0;
  fields.pvtFront = settings.GetPvtFront() != 0;
  fields.highlightWords = WordListForEdit(settings.GetHighlightWords());
  fields.neverHighlight = WordListForEdit(settings.GetNeverHighlight());
}

void NotificationsPage::Confirm(CPreferences& settings) {
  std::lock_guard hold(settings.Lock());
  settings.SetNewMsgSound(fields.newMsgSound ? 1 : 0);
  settings.SetSndFile(CutText(fields.sndFile, kFileFieldUnits));
  settings.SetVibrate(fields.vibrate ? 1 : 0);
  settings.SetPvtMsgSound(fields.pvtMsgSound ? 1 : 0);
  settings.SetPvtSndFile(CutText(fields.pvtSndFile, kFileFieldUnits));
  settings.SetPvtVibrate(fields.pvtVibrate ? 1 : 0);
  settings.SetPvtBalloon(fields.pvtBalloon ? 1 : 0);
  settings.SetPvtFront(fields.pvtFront ? 1 : 0);
  settings.SetHighlightWords(WordListFromEdit(fields.highlightWords));
  settings.SetNeverHighlight(WordListFromEdit(fields.neverHighlight));
}

void NotificationsPage::Browse(SoundButton button, FileChooser& chooser) {
  std::optional<std::u16string> chosen = chooser.ChooseFile(SoundFileFilters());
  if (!chosen || chosen->empty()) return;
  (button == SoundButton::kNewMessage ? fields.sndFile : fields.pvtSndFile) = std::move(*chosen);
}

// ---- Misc. ----

void MiscPage::Start(const CPreferences& settings) {
  std::lock_guard hold(settings.Lock());
  fields.logging = settings.GetLogging() != 0;
  fields.logPath = settings.GetLogPath();
  fields.fontSize = ListIndex(settings.GetFontSize());
  fields.fontFace = ListIndex(settings.GetFontFace());
  fields.linesKept = settings.GetLinesKept();
  fields.nickColours = settings.GetNickColours() != 0;
  const int32_t colours = settings.GetColours();
  fields.colours = colours >= kColoursLight && colours <= kColoursFollowDesktop
                       ? colours
                       : kColoursFollowDesktop;
  fields.ignoreList = IgnoreListForEdit(settings.GetIgnoreList());
}

void MiscPage::Confirm(CPreferences& settings) {
  const std::u16string folder = TrimLogFolder(CutText(fields.logPath, kTextFieldUnits));
  {
    std::lock_guard hold(settings.Lock());
    settings.SetLogging(fields.logging ? 1 : 0);
    settings.SetLogPath(folder);
    settings.SetFontSize(fields.fontSize);
    settings.SetFontFace(fields.fontFace);
    settings.SetLinesKept(fields.linesKept);
    settings.SetNickColours(fields.nickColours ? 1 : 0);
    settings.SetColours(fields.colours);
    settings.SetIgnoreList(IgnoreListFromEdit(fields.ignoreList));
  }
  SetLogFolder(folder);
  if (!fields.logging) CloseLogFiles();
}

// ---- Ident ----

void IdentPage::Start(CPreferences& settings) {
  {
    std::lock_guard hold(settings.Lock());
    fields.enabled = settings.GetIdentEnabled() != 0;
    fields.userId = settings.GetIdentUserId();
    fields.system = settings.GetIdentSystem();
    fields.port = UnsignedFieldText(static_cast<uint32_t>(settings.GetIdentPort()));
  }
  Confirm(settings);
}

void IdentPage::Confirm(CPreferences& settings) {
  std::lock_guard hold(settings.Lock());
  settings.SetIdentEnabled(fields.enabled ? 1 : 0);
  settings.SetIdentUserId(CutText(fields.userId, kTextFieldUnits));
  settings.SetIdentSystem(CutText(fields.system, kTextFieldUnits));
  settings.SetIdentPort(ParsePortField(fields.port));
}

// ---- The sheet ----

bool PreferencesSheet::StartPage(PreferencesPageId page) {
  if (started_[Index(page)]) return false;
  started_[Index(page)] = true;
  switch (page) {
    case PreferencesPageId::kUser:
      user.Start(settings_);
      break;
    case PreferencesPageId::kServer:
      server.Start(settings_);
      break;
    case PreferencesPageId::kNotifications:
      notifications.Start(settings_);
      break;
    case PreferencesPageId::kMisc:
      misc.Start(settings_);
      break;
    case PreferencesPageId::kIdent:
      ident.Start(settings_);
      break;
  }
  return true;
}

bool PreferencesSheet::CanConfirm() const {
  return !Started(PreferencesPageId::kUser) ||
         (user.NickRefusal().empty() && user.UserNameRefusal().empty());
}

void PreferencesSheet::Confirm() {
  for (const PreferencesPageInfo& page : kPreferencesPages) {
    if (!Started(page.id)) continue;
    switch (page.id) {
      case PreferencesPageId::kUser:
        user.Confirm(settings_);
        break;
      case PreferencesPageId::kServer:
        server.Confirm(settings_);
        break;
      case PreferencesPageId::kNotifications:
        notifications.Confirm(settings_);
        break;
      case PreferencesPageId::kMisc:
        misc.Confirm(settings_);
        break;
      case PreferencesPageId::kIdent:
        ident.Confirm(settings_);
        break;
    }
  }
}

}  // namespace zuvek
