#include "store/preferences.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "platform/paths.h"
#include "platform/protection.h"
#include "platform/text_format.h"
#include "store/irc_names.h"
#include "store/strings.h"
#include "store/vo_registry.h"

namespace zuvek {

const std::array<const char16_t*, kServerSlots> kDefaultServerHosts = {
    kWellKnownNetworks[0].host, kWellKnownNetworks[1].host, kWellKnownNetworks[2].host,
    kWellKnownNetworks[3].host, kWellKnownNetworks[4].host,
};

namespace {

// The slots' hosts that older builds wrote into every new settings file, with port 6667 and
// no TLS.
constexpr std::array<const char16_t*, kServerSlots> kFormerServerHosts = {
    u"open.ircnet.net", u"irc.quakenet.org", u"port80c.se.quakenet.org", u"irc.undernet.org",
    u"irc.dal.net",
};


constexpr const char16_t* kDefaultSoundFile = u"message.wav";

std::u16string SlotName(const char16_t* format, int slot) { return FormatText(format, slot); }

bool IsSlot(int32_t slot) { return slot >= 0 && slot < kServerSlots; }

int32_t ReadInt(CVORegistry& reg, const char16_t* name, int32_t current) {
  return static_cast<int32_t>(reg.ReadDword(name, static_cast<uint32_t>(current)));
}

// A missing list is written as it stands in memory, as every other value is.
std::vector<std::u16string> ReadList(CVORegistry& reg, const char16_t* name,
                                     const std::vector<std::u16string>& current) {
  if (auto stored = reg.ReadStringList(name)) return std::move(*stored);
  reg.WriteStringList(name, current);
  return current;
}

void WriteInt(CVORegistry& reg, const char16_t* name, int32_t value) {
  reg.WriteDword(name, static_cast<uint32_t>(value));
}

struct Problems {
  std::mutex lock;
  std::vector<std::u16string> texts;
  std::set<std::string> told;  // what the problem is about, and the problem
};

Problems& TheProblems() {
  static Problems problems;
  return problems;
}

// The user is told, once a run, rather than left with passwords that silently stay in clear
// or go unsaved.
void NoteProblem(const std::string& key, std::u16string text) {
  Problems& problems = TheProblems();
  std::lock_guard guard(problems.lock);
  if (problems.told.insert(key).second) problems.texts.push_back(std::move(text));
}

void NoteKeyProblem() {
  const std::string keyFile = ProtectionKeyPath();
  const std::string why = KeyFileProblem(keyFile);
  if (why.empty()) return;
  NoteProblem(keyFile + '\n' + why,
              FormatText(LoadString(kStrKeyUnusable), Utf8ToUtf16(keyFile), Utf8ToUtf16(why)));
}

// A password value holds its password sealed, or this magic and the id of its keyring item.
constexpr std::array<uint8_t, 4> kKeyringMagic = {'Z', 'V', 'K', '1'};

std::optional<std::string> KeyringReference(const std::vector<uint8_t>& data) {
  if (data.size() <= kKeyringMagic.size() ||
      !std::equal(kKeyringMagic.begin(), kKeyringMagic.end(), data.begin())) {
    return std::nullopt;
  }
  return std::string(data.begin() + kKeyringMagic.size(), data.end());
}

void WriteKeyringReference(CVORegistry& reg, const char16_t* name, const std::string& id) {
  std::vector<uint8_t> data(kKeyringMagic.begin(), kKeyringMagic.end());
  data.insert(data.end(), id.begin(), id.end());
  reg.WriteBinary(name, data.data(), data.size());
}

// Only the sealed form ever reaches the store; without a key the old value stays.
void WriteSealedPassword(CVORegistry& reg, const char16_t* name, const SecretText& password) {
  const auto sealed = Protect(password.Utf8());
  if (sealed) {
    reg.WriteBinary(name, sealed->data(), sealed->size());
  } else if (!password.empty()) {
    NoteKeyProblem();
  }
}

// One password value of the settings ("pwd0"), with what the user is told about it.
struct PasswordValue {
  std::u16string name;
  unsigned kind;  // kStrServerPasswordKind or kStrAccountPasswordKind
  std::u16string host;
};

// What each password value names in the keyring, with the secret the item holds (shared, not
// copied): a Save of an unchanged password leaves the keyring alone, and a password the
// keyring could not give keeps its reference instead of being written over. Until the keyring
// has confirmed a store, the settings hold the password sealed.
struct KeyringItem {
  std::string id;
  SecretText secret;
  bool stored = false;
};

// Keyring calls for the settings, one after another on a thread of their own, so that whoever
// loads or saves never waits for the keyring. Those still queued run before it ends, so that
// no secret to come is left pending.
class KeyringErrands {
 public:
  ~KeyringErrands() {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  void Add(std::function<void()> errand) {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(errand));
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    wake_.notify_all();
  }

 private:
  void Work() {
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::function<void()> errand = std::move(queue_.front());
      queue_.pop_front();
      guard.unlock();
      errand();
      guard.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

struct KeyringState {
  std::mutex lock;
  std::shared_ptr<Keyring> keyring;
  std::map<std::u16string, KeyringItem> items;
  std::unique_ptr<KeyringErrands> errands;
  std::function<void()> listener;
};

KeyringState& TheKeyring() {
  static KeyringState state;
  return state;
}

bool HaveKeyring() {
  std::lock_guard guard(TheKeyring().lock);
  return TheKeyring().keyring != nullptr;
}

// Under the state's lock.
void AddErrand(KeyringState& state, std::function<void()> errand) {
  if (!state.errands) state.errands = std::make_unique<KeyringErrands>();
  state.errands->Add(std::move(errand));
}

// On the errands' thread, after a problem was noted there.
void TellListener() {
  std::function<void()> listener;
  {
    std::lock_guard guard(TheKeyring().lock);
    listener = TheKeyring().listener;
  }
  if (listener) listener();
}

void ForgetKeyringItem(KeyringState& state, const std::u16string& name) {
  const auto known = state.items.find(name);
  if (known == state.items.end()) return;
  if (state.keyring) {
    AddErrand(state, [keyring = state.keyring, id = known->second.id] { keyring->Remove(id); });
  }
  state.items.erase(known);
}

// Once the keyring holds the password, its reference replaces the sealed form in the settings;
// a password changed in the meantime is left to its own store.
void StoreInKeyring(KeyringState& state, const PasswordValue& value, const std::string& id,
                    const SecretText& password) {
  const std::string kind = Utf16ToUtf8(LoadString(value.kind));
  const std::string label =
      Utf16ToUtf8(FormatText(LoadString(kStrKeyringLabel), LoadString(value.kind), value.host));
  AddErrand(state, [keyring = state.keyring, name = value.name, id, kind, label, password] {
    const KeyringAnswer answer = keyring->Store(id, kind, label, password);
    KeyringState& state = TheKeyring();
    {
      std::lock_guard guard(state.lock);
      const auto known = state.items.find(name);
      if (known == state.items.end() || known->second.id != id ||
          !known->second.secret.SharesBufferWith(password)) {
        return;
      }
      if (answer == KeyringAnswer::kDone) {
        known->second.stored = true;
        CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
        WriteKeyringReference(reg, name.c_str(), id);
        return;
      }
      // Kept in the file from now on; a later save tries the keyring again.
      state.items.erase(known);
    }
    // The item may still hold an older password of this value.
    keyring->Remove(id);
  });
}

void WritePassword(CVORegistry& reg, const PasswordValue& value, const SecretText& password) {
  KeyringState& state = TheKeyring();
  std::lock_guard guard(state.lock);
  const auto known = state.items.find(value.name);
  if (known != state.items.end() && known->second.secret.SameText(password)) {
    if (known->second.stored) {
      WriteKeyringReference(reg, value.name.c_str(), known->second.id);
    } else {
      WriteSealedPassword(reg, value.name.c_str(), password);
    }
    return;
  }
  // A password still to come from an item this keyring does not know: the stored value stays.
  if (password.Pending()) return;
  if (state.keyring && !password.empty()) {
    const std::string id = known != state.items.end() ? known->second.id : NewKeyringId();
    if (!id.empty()) {
      state.items[value.name] = {id, password, false};
      WriteSealedPassword(reg, value.name.c_str(), password);
      StoreInKeyring(state, value, id, password);
      return;
    }
  }
  // Changed, and kept in the file from now on: its old item goes.
  ForgetKeyringItem(state, value.name);
  WriteSealedPassword(reg, value.name.c_str(), password);
}

void NoteUnreadable(const PasswordValue& value, const std::string& id, KeyringAnswer answer,
                    const std::string& why) {
  const std::u16string kind = LoadString(value.kind);
  if (answer == KeyringAnswer::kMissing) {
    NoteProblem(id + "\nmissing", FormatText(LoadString(kStrKeyringItemMissing), kind, value.host));
    return;
  }
  NoteProblem(id + "\n" + why,
              FormatText(LoadString(kStrKeyringUnreadable), kind, value.host, Utf8ToUtf16(why)));
}

// The password becomes one still to come, answered from the keyring's thread; one the keyring
// cannot give stays as it was in memory, and its reference in the settings, until the user
// types another.
void ReadKeyringPassword(const PasswordValue& value, const std::string& id, SecretText& password) {
  KeyringState& state = TheKeyring();
  std::lock_guard guard(state.lock);
  if (!state.keyring) {
    state.items[value.name] = {id, password, true};
    NoteUnreadable(value, id, KeyringAnswer::kUnavailable, "no keyring is in use");
    return;
  }
  const SecretText before = password;
  password = SecretText::Later();
  state.items[value.name] = {id, password, true};
  AddErrand(state, [keyring = state.keyring, value, id, before, later = password] {
    SecretText found;
    const KeyringAnswer answer = keyring->Lookup(id, found);
    if (answer == KeyringAnswer::kDone) {
      later.Fulfil(found);
      return;
    }
    later.Fulfil(before);
    NoteUnreadable(value, id, answer, keyring->LastProblem());
    TellListener();
  });
}

// A keyring reference is looked up; a sealed value is opened (and moved into the keyring when
// there is one); a plain string from an older installation is taken and stored properly at
// once; a missing value (or one of another type) is replaced by the current password. A sealed
// value that this user's key cannot open is left alone and the current password kept.
void ReadPassword(CVORegistry& reg, const PasswordValue& value, SecretText& password) {
  const char16_t* name = value.name.c_str();
  auto type = reg.ValueType(name);
  if (type == RegistryType::kBinary) {
    const std::vector<uint8_t> data = *reg.ReadBinary(name);
    if (const auto id = KeyringReference(data)) {
      ReadKeyringPassword(value, *id, password);
    } else if (auto plain = Unprotect(data)) {
      password = SecretText::FromUtf8(*plain);
      WipeSecret(*plain);
      // Moved into the keyring in the background; the sealed value stays until it is there.
      if (HaveKeyring()) WritePassword(reg, value, password);
    } else {
      NoteKeyProblem();
    }
  } else if (type == RegistryType::kString) {
    std::u16string plain = reg.ReadString(name);
    password = SecretText(plain);
    WipeSecret(plain);
    WritePassword(reg, value, password);
  } else {
    WritePassword(reg, value, password);
  }
}

int32_t InRangeOrZero(int32_t value, int32_t highest) {
  return value < 0 || value > highest ? 0 : value;
}

std::u16string DefaultLogPath() {
  std::string folder = DataFolder();
  if (folder.empty()) return u"Logs";
  // The log writer makes only the last folder level itself.
  MakeFolders(folder, 0700);
  return Utf8ToUtf16(folder + "/Logs");
}

}  // namespace

ServerEntry BuiltInServer(int32_t slot) {
  ServerEntry entry;
  if (!IsSlot(slot)) return entry;
  entry.host = kDefaultServerHosts[slot];
  entry.port = kDefaultTlsPort;
  entry.secure = 1;
  entry.codePage = kUtf8CodePage;
  return entry;
}

bool IsBuiltInServer(int32_t slot, const ServerEntry& entry) {
  if (!IsSlot(slot) || !entry.password.empty() || !entry.joinCommands.empty() ||
      !entry.account.empty() || !entry.clientCertFile.empty()) {
    return false;
  }
  const ServerEntry current = BuiltInServer(slot);
  const ServerEntry former;
  return (entry.host == current.host && entry.port == current.port &&
          entry.secure == current.secure) ||
         (entry.host == kFormerServerHosts[slot] && entry.port == former.port &&
          entry.secure == former.secure);
}

CPreferences::CPreferences() {
  for (int slot = 0; slot < kServerSlots; ++slot) f_.servers[slot] = BuiltInServer(slot);
}

CPreferences::~CPreferences() = default;

void CPreferences::Load() {
  Fields copy;
  {
    std::lock_guard guard(lock_);
    copy = f_;
  }
  LoadFields(copy);
  std::lock_guard guard(lock_);
  copy.editedServer = f_.editedServer;
  f_ = std::move(copy);
}

void CPreferences::Save() {
  Fields copy;
  {
    std::lock_guard guard(lock_);
    copy = f_;
  }
  SaveFields(copy);
}

void CPreferences::LoadFields(Fields& f) {
  CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
  // Every Load writes each slot's host: only a file that is new (or was reset) lacks it. Other
  // records (the window's place, the traffic totals) may have made the file already.
  f.firstStart = reg.IsOpen() && !reg.ValueType(u"Server0").has_value();

  f.fullName = reg.ReadString(u"FullName", f.fullName.c_str());
  f.email = reg.ReadString(u"Email", f.email.c_str());
  if (std::u16string nick = reg.ReadString(u"Nick", f.nick.c_str()); CheckNick(nick).ok()) {
    f.nick = std::move(nick);
  }
  f.userName = reg.ReadString(u"User", f.userName.c_str());
  f.identUserId = reg.ReadString(u"UserID", f.identUserId.c_str());
  f.identSystem = reg.ReadString(u"UNIX", f.identSystem.c_str());
  f.identPort = ReadInt(reg, u"IDPort", f.identPort);

  f.fontFace = InRangeOrZero(ReadInt(reg, u"ff", f.fontFace), 2);
  f.fontSize = InRangeOrZero(ReadInt(reg, u"fs", f.fontSize), 2);

  f.pvtVibrate = ReadInt(reg, u"PvtVibrate", f.pvtVibrate);
  f.vibrate = ReadInt(reg, u"Vibrate", f.vibrate);
  f.pvtBalloon = ReadInt(reg, u"PvtBalloon", f.pvtBalloon);
  f.pvtFront = ReadInt(reg, u"PvtFront", f.pvtFront);
  f.identEnabled = ReadInt(reg, u"Identd", f.identEnabled);
  f.preventSuspend = ReadInt(reg, u"PreventSuspend", f.preventSuspend);

  f.sndFile = reg.ReadString(u"SndFile", f.sndFile.c_str());
  if (f.sndFile.empty()) f.sndFile = kDefaultSoundFile;
  f.pvtSndFile = reg.ReadString(u"PvtSndFile", f.pvtSndFile.c_str());
  if (f.pvtSndFile.empty()) f.pvtSndFile = kDefaultSoundFile;

  for (int slot = 0; slot < kServerSlots; ++slot) {
    ServerEntry& entry = f.servers[slot];
    std::u16string host = reg.ReadString(SlotName(u"Server%i", slot).c_str(), entry.host.c_str());
    if (host.empty()) continue;
    entry.host = std::move(host);
    ReadPassword(reg, {SlotName(u"pwd%i", slot), kStrServerPasswordKind, entry.host},
                 entry.password);
    entry.joinCommands =
        reg.ReadString(SlotName(u"jcmd%i", slot).c_str(), entry.joinCommands.c_str());
    entry.port =
        static_cast<uint16_t>(reg.ReadDword(SlotName(u"Port%i", slot).c_str(), entry.port));
    entry.codePage = ReadInt(reg, SlotName(u"CodePage%i", slot).c_str(), entry.codePage);
    entry.secure = ReadInt(reg, SlotName(u"SSL%i", slot).c_str(), entry.secure);
    entry.account = reg.ReadString(SlotName(u"Account%i", slot).c_str(), entry.account.c_str());
    ReadPassword(reg, {SlotName(u"AccountPwd%i", slot), kStrAccountPasswordKind, entry.host},
                 entry.accountPassword);
    entry.clientCertFile =
        reg.ReadString(SlotName(u"ClientCert%i", slot).c_str(), entry.clientCertFile.c_str());
    entry.clientKeyFile =
        reg.ReadString(SlotName(u"ClientKey%i", slot).c_str(), entry.clientKeyFile.c_str());
    entry.continueWithoutLogin = ReadInt(reg, SlotName(u"LoginOptional%i", slot).c_str(),
                                         entry.continueWithoutLogin);
    entry.allowPlainLogin =
        ReadInt(reg, SlotName(u"PlainLogin%i", slot).c_str(), entry.allowPlainLogin);
  }

  f.selectedServer = ReadInt(reg, u"aserv", f.selectedServer);
  if (!IsSlot(f.selectedServer)) f.selectedServer = 0;

  f.t9 = ReadInt(reg, u"T9", f.t9);
  f.newMsgSound = ReadInt(reg, u"NewMsgSound", f.newMsgSound);
  f.pvtMsgSound = ReadInt(reg, u"PvtMsgSound", f.pvtMsgSound);
  f.logging = ReadInt(reg, u"Logging", f.logging);
  f.logPath = reg.ReadString(u"LogPath", f.logPath.c_str());
  if (f.logPath.empty()) f.logPath = DefaultLogPath();
  f.linesKept = std::clamp(ReadInt(reg, u"LinesKept", f.linesKept), kMinLinesKept, kMaxLinesKept);
  f.nickColours = ReadInt(reg, u"NickColours", f.nickColours);
  f.colours = ReadInt(reg, u"Colours", f.colours);
  f.highlightWords = ReadList(reg, u"HighlightWords", f.highlightWords);
  f.neverHighlight = ReadList(reg, u"NeverHighlight", f.neverHighlight);
  f.ignoreList = ReadList(reg, u"IgnoreList", f.ignoreList);
}

void CPreferences::SaveFields(const Fields& f) {
  CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);

  reg.WriteString(u"FullName", f.fullName.c_str());
  reg.WriteString(u"Email", f.email.c_str());
  reg.WriteString(u"Nick", f.nick.c_str());
  reg.WriteString(u"User", f.userName.c_str());
  WriteInt(reg, u"ff", f.fontFace);
  WriteInt(reg, u"fs", f.fontSize);
  reg.WriteString(u"UserID", f.identUserId.c_str());
  reg.WriteString(u"UNIX", f.identSystem.c_str());
  WriteInt(reg, u"IDPort", f.identPort);
  WriteInt(reg, u"Identd", f.identEnabled);
  WriteInt(reg, u"T9", f.t9);
  WriteInt(reg, u"NewMsgSound", f.newMsgSound);
  WriteInt(reg, u"PvtMsgSound", f.pvtMsgSound);
  WriteInt(reg, u"PreventSuspend", f.preventSuspend);
  WriteInt(reg, u"PvtVibrate", f.pvtVibrate);
  WriteInt(reg, u"Vibrate", f.vibrate);
  WriteInt(reg, u"PvtBalloon", f.pvtBalloon);
  WriteInt(reg, u"PvtFront", f.pvtFront);

  for (int slot = 0; slot < kServerSlots; ++slot) {
    const ServerEntry& entry = f.servers[slot];
    reg.WriteString(SlotName(u"Server%i", slot).c_str(), entry.host.c_str());
    WritePassword(reg, {SlotName(u"pwd%i", slot), kStrServerPasswordKind, entry.host},
                  entry.password);
    reg.WriteString(SlotName(u"jcmd%i", slot).c_str(), entry.joinCommands.c_str());
    reg.WriteDword(SlotName(u"Port%i", slot).c_str(), entry.port);
    WriteInt(reg, SlotName(u"CodePage%i", slot).c_str(), entry.codePage);
    WriteInt(reg, SlotName(u"SSL%i", slot).c_str(), entry.secure);
    reg.WriteString(SlotName(u"Account%i", slot).c_str(), entry.account.c_str());
    WritePassword(reg, {SlotName(u"AccountPwd%i", slot), kStrAccountPasswordKind, entry.host},
                  entry.accountPassword);
    reg.WriteString(SlotName(u"ClientCert%i", slot).c_str(), entry.clientCertFile.c_str());
    reg.WriteString(SlotName(u"ClientKey%i", slot).c_str(), entry.clientKeyFile.c_str());
    WriteInt(reg, SlotName(u"LoginOptional%i", slot).c_str(), entry.continueWithoutLogin);
    WriteInt(reg, SlotName(u"PlainLogin%i", slot).c_str(), entry.allowPlainLogin);
  }

  reg.WriteString(u"PvtSndFile", f.pvtSndFile.c_str());
  reg.WriteString(u"SndFile", f.sndFile.c_str());
  WriteInt(reg, u"aserv", f.selectedServer);
  WriteInt(reg, u"Logging", f.logging);
  reg.WriteString(u"LogPath", f.logPath.c_str());
  WriteInt(reg, u"LinesKept", f.linesKept);
  WriteInt(reg, u"NickColours", f.nickColours);
  WriteInt(reg, u"Colours", f.colours);
  reg.WriteStringList(u"HighlightWords", f.highlightWords);
  reg.WriteStringList(u"NeverHighlight", f.neverHighlight);
  reg.WriteStringList(u"IgnoreList", f.ignoreList);
}

// Plain accessors, each under the record's lock.
#define ZUVEK_PREFERENCE(Name, Type, field)  \
  Type CPreferences::Get##Name() const {     \
    std::lock_guard guard(lock_);            \
    return f_.field;                         \
  }                                          \
  void CPreferences::Set##Name(Type value) { \
    std::lock_guard guard(lock_);            \
    f_.field = std::move(value);             \
  }

ZUVEK_PREFERENCE(FullName, std::u16string, fullName)
ZUVEK_PREFERENCE(Email, std::u16string, email)
ZUVEK_PREFERENCE(FontFace, int32_t, fontFace)
ZUVEK_PREFERENCE(FontSize, int32_t, fontSize)
ZUVEK_PREFERENCE(T9, int32_t, t9)
ZUVEK_PREFERENCE(NewMsgSound, int32_t, newMsgSound)
ZUVEK_PREFERENCE(PvtMsgSound, int32_t, pvtMsgSound)
ZUVEK_PREFERENCE(Vibrate, int32_t, vibrate)
ZUVEK_PREFERENCE(PvtVibrate, int32_t, pvtVibrate)
ZUVEK_PREFERENCE(PvtBalloon, int32_t, pvtBalloon)
ZUVEK_PREFERENCE(PvtFront, int32_t, pvtFront)
ZUVEK_PREFERENCE(PreventSuspend, int32_t, preventSuspend)
ZUVEK_PREFERENCE(SndFile, std::u16string, sndFile)
ZUVEK_PREFERENCE(PvtSndFile, std::u16string, pvtSndFile)
ZUVEK_PREFERENCE(Logging, int32_t, logging)
ZUVEK_PREFERENCE(LogPath, std::u16string, logPath)
ZUVEK_PREFERENCE(NickColours, int32_t, nickColours)
ZUVEK_PREFERENCE(Colours, int32_t, colours)
ZUVEK_PREFERENCE(HighlightWords, std::vector<std::u16string>, highlightWords)
ZUVEK_PREFERENCE(NeverHighlight, std::vector<std::u16string>, neverHighlight)
ZUVEK_PREFERENCE(IgnoreList, std::vector<std::u16string>, ignoreList)

int32_t CPreferences::GetLinesKept() const {
  std::lock_guard guard(lock_);
  return f_.linesKept;
}

void CPreferences::SetLinesKept(int32_t value) {
  std::lock_guard guard(lock_);
  f_.linesKept = std::clamp(value, kMinLinesKept, kMaxLinesKept);
}
ZUVEK_PREFERENCE(IdentUserId, std::u16string, identUserId)
ZUVEK_PREFERENCE(IdentSystem, std::u16string, identSystem)
ZUVEK_PREFERENCE(IdentPort, int32_t, identPort)
ZUVEK_PREFERENCE(IdentEnabled, int32_t, identEnabled)
ZUVEK_PREFERENCE(Host, std::u16string, servers[f_.selectedServer].host)
ZUVEK_PREFERENCE(Password, SecretText, servers[f_.selectedServer].password)
ZUVEK_PREFERENCE(Port, uint16_t, servers[f_.selectedServer].port)
ZUVEK_PREFERENCE(CodePage, int32_t, servers[f_.selectedServer].codePage)
ZUVEK_PREFERENCE(Secure, int32_t, servers[f_.selectedServer].secure)
ZUVEK_PREFERENCE(JoinCommands, std::u16string, servers[f_.selectedServer].joinCommands)

#undef ZUVEK_PREFERENCE

std::u16string CPreferences::GetNick() const {
  std::lock_guard guard(lock_);
  return f_.nick;
}

bool CPreferences::SetNick(std::u16string value) {
  if (!CheckNick(value).ok()) return false;
  std::lock_guard guard(lock_);
  f_.nick = std::move(value);
  return true;
}

std::u16string CPreferences::GetUserName() const {
  std::lock_guard guard(lock_);
  return f_.userName;
}

bool CPreferences::SetUserName(std::u16string value) {
  if (!CheckUserName(value).ok()) return false;
  std::lock_guard guard(lock_);
  f_.userName = std::move(value);
  return true;
}

int32_t CPreferences::GetSelectedServer() const {
  std::lock_guard guard(lock_);
  return f_.selectedServer;
}

void CPreferences::SetSelectedServer(int32_t slot) {
  std::lock_guard guard(lock_);
  if (IsSlot(slot)) f_.selectedServer = slot;
}

int32_t CPreferences::GetEditedServer() const {
  std::lock_guard guard(lock_);
  return f_.editedServer;
}

void CPreferences::SetEditedServer(int32_t slot) {
  std::lock_guard guard(lock_);
  if (IsSlot(slot)) f_.editedServer = slot;
}

ServerEntry CPreferences::GetServer(int32_t slot) const {
  std::lock_guard guard(lock_);
  return IsSlot(slot) ? f_.servers[slot] : ServerEntry{};
}

void CPreferences::SetServer(int32_t slot, ServerEntry entry) {
  std::lock_guard guard(lock_);
  if (IsSlot(slot)) f_.servers[slot] = std::move(entry);
}

bool CPreferences::IsFirstStart() const {
  std::lock_guard guard(lock_);
  return f_.firstStart;
}

ServerEntry CPreferences::GetCurrentServer() const {
  std::lock_guard guard(lock_);
  return f_.servers[f_.selectedServer];
}

CPreferences& Preferences() {
  static CPreferences preferences;
  return preferences;
}

void UsePasswordKeyring(std::shared_ptr<Keyring> keyring) {
  KeyringState& state = TheKeyring();
  std::unique_ptr<KeyringErrands> finishing;
  {
    std::lock_guard guard(state.lock);
    finishing = std::move(state.errands);
    state.keyring = nullptr;
  }
  // The old keyring's errands end first (they take the lock themselves).
  finishing.reset();
  std::lock_guard guard(state.lock);
  state.keyring = std::move(keyring);
  // What another keyring held says nothing about this one.
  state.items.clear();
}

void SetSettingsProblemsListener(std::function<void()> listener) {
  std::lock_guard guard(TheKeyring().lock);
  TheKeyring().listener = std::move(listener);
}

std::vector<std::u16string> TakeSettingsProblems() {
  std::vector<std::u16string> texts;
  for (const RegistryNotice& notice : TakeRegistryNotices()) {
    const std::u16string path = Utf8ToUtf16(notice.path);
    const std::u16string reason = Utf8ToUtf16(notice.reason);
    switch (notice.kind) {
      case RegistryNotice::Kind::kMovedAside:
        texts.push_back(FormatText(LoadString(kStrSettingsMovedAside), path, reason,
                                   Utf8ToUtf16(notice.aside)));
        break;
      case RegistryNotice::Kind::kNotUsed:
        texts.push_back(FormatText(LoadString(kStrSettingsNotUsed), path, reason));
        break;
      case RegistryNotice::Kind::kNotSaved:
        texts.push_back(FormatText(LoadString(kStrSettingsNotSaved), path, reason));
        break;
    }
  }
  Problems& problems = TheProblems();
  std::lock_guard guard(problems.lock);
  for (std::u16string& text : problems.texts) texts.push_back(std::move(text));
  problems.texts.clear();
  return texts;
}

}  // namespace zuvek
