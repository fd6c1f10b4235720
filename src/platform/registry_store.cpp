#include "platform/registry_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text_format.h"

namespace zuvek {

namespace detail {

struct KeyState {
  std::string path;
  std::string folder;
  std::string keyPath;
  std::mutex lock;
  std::map<std::string, RegistryValue, std::less<>> values;
  bool dirty = false;
  int holders = 0;  // guarded by the table of open keys
};

}  // namespace detail

namespace {

using Json = nlohmann::json;
using detail::KeyState;

constexpr int kFormatVersion = 1;
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;
constexpr const char* kTypeNames[] = {"dword", "string", "multi_string", "binary"};

struct OpenKeys {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<KeyState>> byPath;
  // Files that could not be read this run: never opened again, so never written over.
  std::set<std::string> refused;
  // Files whose stray temporary files have been removed; files left alone that were told.
  std::set<std::string> swept;
  std::set<std::string> told;
  // Files whose last save failed: told once until one succeeds.
  std::set<std::string> unsaved;
  std::vector<RegistryNotice> notices;
};

// Never destroyed: a worker thread may still close a key while the program exits.
OpenKeys& TheOpenKeys() {
  static OpenKeys* keys = new OpenKeys;
  return *keys;
}

void AppendUnits(std::vector<uint8_t>& out, std::u16string_view text) {
  for (char16_t unit : text) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  return hex;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::vector<uint8_t>> FromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

Json ValueToJson(const RegistryValue& value) {
  Json data;
  switch (TypeOf(value)) {
    case RegistryType::kDword:
      data = std::get<uint32_t>(value);
      break;
    case RegistryType::kString:
      data = Utf16ToUtf8(std::get<std::u16string>(value));
      break;
    case RegistryType::kMultiString:
      data = Json::array();
      for (const auto& text : std::get<std::vector<std::u16string>>(value)) {
        data.push_back(Utf16ToUtf8(text));
      }
      break;
    case RegistryType::kBinary:
      data = ToHex(std::get<std::vector<uint8_t>>(value));
      break;
  }
  return Json{{"type", kTypeNames[static_cast<int>(TypeOf(value))]}, {"data", std::move(data)}};
}

std::optional<RegistryValue> ValueFromJson(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto type = entry.find("type");
  auto data = entry.find("data");
  if (type == entry.end() || data == entry.end() || !type->is_string()) return std::nullopt;
  const std::string& name = type->get_ref<const std::string&>();
  if (name == "dword") {
    if (!data->is_number_unsigned() || data->get<uint64_t>() > UINT32_MAX) return std::nullopt;
    return RegistryValue(static_cast<uint32_t>(data->get<uint64_t>()));
  }
  if (name == "string") {
    if (!data->is_string()) return std::nullopt;
    return RegistryValue(Utf8ToUtf16(data->get_ref<const std::string&>()));
  }
  if (name == "multi_string") {
    if (!data->is_array()) return std::nullopt;
    std::vector<std::u16string> texts;
    for (const Json& text : *data) {
      if (!text.is_string()) return std::nullopt;
      texts.push_back(Utf8ToUtf16(text.get_ref<const std::string&>()));
    }
    return RegistryValue(std::move(texts));
  }
  if (name == "binary") {
    if (!data->is_string()) return std::nullopt;
    auto bytes = FromHex(data->get_ref<const std::string&>());
    if (!bytes) return std::nullopt;
    return RegistryValue(std::move(*bytes));
  }
  return std::nullopt;
}

// kUnreadable: the file is there but cannot be read (permission, I/O); it may be fine.
// kUnavailable: the process is out of descriptors or memory; the file itself may be fine.
enum class ReadOutcome { kRead, kMissing, kDamaged, kUnreadable, kUnavailable };

// Fills `values` from the file; otherwise, but for kMissing, `reason` says why, without
// quoting the content (it may hold secrets).
ReadOutcome ReadKeyFile(const std::string& path,
                        std::map<std::string, RegistryValue, std::less<>>& values,
                        const char*& reason) {
  // Without O_NONBLOCK a FIFO in the file's place would hold the start-up in open() forever.
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return ReadOutcome::kMissing;
    reason = std::strerror(errno);
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) return ReadOutcome::kUnavailable;
    return ReadOutcome::kUnreadable;
  }
  std::string text;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize;
  if (!ok) reason = "not a regular file, or too large";
  while (ok) {
    char buffer[8192];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      close(fd);
      return ReadOutcome::kUnreadable;
    } else if (n == 0) {
      break;
    } else if (text.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxFileSize)) {
      ok = false;
      reason = "too large";
    } else {
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  if (!ok) return ReadOutcome::kDamaged;

  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    reason = "not valid JSON";
    return ReadOutcome::kDamaged;
  }
  auto entries = doc.is_object() ? doc.find("values") : doc.end();
  if (!doc.is_object() || entries == doc.end() || !entries->is_object()) {
    reason = "no values object";
    return ReadOutcome::kDamaged;
  }
  for (auto it = entries->begin(); it != entries->end(); ++it) {
    auto value = ValueFromJson(it.value());
    if (!value) {
      reason = "a value of unknown or mismatched type";
      values.clear();
      return ReadOutcome::kDamaged;
    }
    values.emplace(it.key(), std::move(*value));
  }
  return ReadOutcome::kRead;
}

// Moves a damaged file out of the way, keeping every earlier one; the new name or empty.
std::string MoveAside(const std::string& path) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string base = path + ".corrupt-" + stamp;
  for (int n = 0; n < 1000; ++n) {
    std::string aside = n == 0 ? base : base + "-" + std::to_string(n);
    struct stat st;
    if (lstat(aside.c_str(), &st) == 0) continue;
    if (rename(path.c_str(), aside.c_str()) == 0) return aside;
    return {};
  }
  return {};
}

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Called with the key's lock held. Either the new file is in place whole or the old one is.
// 0, or the errno of the step that failed.
int WriteKeyFile(const KeyState& key) {
  Json values = Json::object();
  for (const auto& [name, value] : key.values) values[name] = ValueToJson(value);
  Json doc{{"format", kFormatVersion}, {"key", key.keyPath}, {"values", std::move(values)}};
  std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";

  if (!MakeFolders(key.folder, 0700)) return errno != 0 ? errno : ENOTDIR;
  std::string temp = key.path + ".tmp-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if (fchmod(fd, 0600) != 0 || !WriteAll(fd, text) || fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), key.path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temp.c_str());
    return error;
  }
  SyncFolder(key.folder);
  return 0;
}

// A save killed between its temporary file and the rename leaves "<file>.tmp-XXXXXX".
// Only this process saves the user's settings (a second copy hands over to the first), so
// any such file that exists before the first save of the run is a stray.
void RemoveStraySaves(const std::string& folder, const std::string& path) {
  const std::string prefix = path.substr(path.find_last_of('/') + 1) + ".tmp-";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    const std::string stray = folder + "/" + std::string(name);
    struct stat st;
    if (lstat(stray.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(stray.c_str());
  }
  closedir(dir);
}

// Called with the table's lock held; on stderr as well. A file left alone is told once a run,
// however often it is opened; each moving aside is news; a file that cannot be saved is told
// once until a save succeeds again.
void Tell(OpenKeys& keys, RegistryNotice notice) {
  const bool leftAlone = notice.kind == RegistryNotice::Kind::kNotUsed;
  if (leftAlone && !keys.told.insert(notice.path).second) return;
  if (notice.kind == RegistryNotice::Kind::kNotSaved) {
    if (!keys.unsaved.insert(notice.path).second) return;
    std::fprintf(stderr, "zuvek: settings file %s cannot be saved (%s); kept in memory\n",
                 notice.path.c_str(), notice.reason.c_str());
  } else if (notice.kind == RegistryNotice::Kind::kMovedAside) {
    std::fprintf(stderr,
                 "zuvek: settings file %s is damaged (%s); moved it to %s, using defaults\n",
                 notice.path.c_str(), notice.reason.c_str(), notice.aside.c_str());
  } else {
    std::fprintf(
        stderr,
        "zuvek: settings file %s cannot be opened now (%s); using defaults, left as it is\n",
        notice.path.c_str(), notice.reason.c_str());
  }
  keys.notices.push_back(std::move(notice));
}

bool IsPlainNameByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool Dirty(KeyState& state) {
  std::lock_guard guard(state.lock);
  return state.dirty;
}

// The table's lock is taken before a key's, never the other way round.
void Release(std::shared_ptr<KeyState>& state) {
  if (!state) return;
  OpenKeys& keys = TheOpenKeys();
  std::lock_guard guard(keys.lock);
  // Changes that could not be saved stay in the table, so the next holder has them and its
  // flush tries again; nothing set in memory is lost to a full disk.
  if (--state->holders == 0 && !Dirty(*state)) {
    auto found = keys.byPath.find(state->path);
    if (found != keys.byPath.end() && found->second == state) keys.byPath.erase(found);
  }
  state.reset();
}

}  // namespace

RegistryType TypeOf(const RegistryValue& value) { return static_cast<RegistryType>(value.index()); }

std::vector<uint8_t> RawData(const RegistryValue& value) {
  std::vector<uint8_t> out;
  switch (TypeOf(value)) {
    case RegistryType::kDword: {
      uint32_t number = std::get<uint32_t>(value);
      for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(number >> shift));
      break;
    }
    case RegistryType::kString:
      AppendUnits(out, std::get<std::u16string>(value));
      break;
    case RegistryType::kMultiString:
      for (const auto& text : std::get<std::vector<std::u16string>>(value)) AppendUnits(out, text);
      out.push_back(0);
      out.push_back(0);
      break;
    case RegistryType::kBinary:
      out = std::get<std::vector<uint8_t>>(value);
      break;
  }
  return out;
}

std::string RegistryKeyFileName(std::string_view keyPath) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string name;
  size_t start = 0;
  while (start <= keyPath.size()) {
    size_t end = keyPath.find('\\', start);
    if (end == std::string_view::npos) end = keyPath.size();
    std::string_view part = keyPath.substr(start, end - start);
    if (!part.empty()) {
      if (!name.empty()) name.push_back('.');
      for (unsigned char c : part) {
        if (IsPlainNameByte(c)) {
          name.push_back(static_cast<char>(c));
        } else {
          name.push_back('%');
          name.push_back(kDigits[c >> 4]);
          name.push_back(kDigits[c & 0xF]);
        }
      }
    }
    start = end + 1;
  }
  // Leave room for ".json" and the temporary and corrupt suffixes within NAME_MAX.
  if (name.empty() || name.size() > 200) return {};
  return name + ".json";
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept : state_(std::move(other.state_)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    Close();
    state_ = std::move(other.state_);
  }
  return *this;
}

RegistryKey::~RegistryKey() { Close(); }

std::string RegistryKey::FilePath() const { return state_ ? state_->path : std::string(); }

std::optional<RegistryValue> RegistryKey::Get(std::string_view name) const {
  if (!state_) return std::nullopt;
  std::lock_guard guard(state_->lock);
  auto found = state_->values.find(name);
  if (found == state_->values.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> RegistryKey::Names() const {
  std::vector<std::string> names;
  if (!state_) return names;
  std::lock_guard guard(state_->lock);
  for (const auto& entry : state_->values) names.push_back(entry.first);
  return names;
}

bool RegistryKey::Set(std::string_view name, RegistryValue value) {
  if (!state_) return false;
  std::lock_guard guard(state_->lock);
  auto found = state_->values.find(name);
  if (found == state_->values.end()) {
    state_->values.emplace(std::string(name), std::move(value));
  } else if (found->second != value) {
    found->second = std::move(value);
  } else {
    return true;
  }
  state_->dirty = true;
  return true;
}

bool RegistryKey::Remove(std::string_view name) {
  if (!state_) return false;
  std::lock_guard guard(state_->lock);
  auto found = state_->values.find(name);
  if (found == state_->values.end()) return false;
  state_->values.erase(found);
  state_->dirty = true;
  return true;
}

bool RegistryKey::Flush() {
  if (!state_) return false;
  int error;
  {
    std::lock_guard guard(state_->lock);
    if (!state_->dirty) return true;
    error = WriteKeyFile(*state_);
    if (error == 0) state_->dirty = false;
  }
  OpenKeys& keys = TheOpenKeys();
  std::lock_guard guard(keys.lock);
  if (error == 0) {
    keys.unsaved.erase(state_->path);
    return true;
  }
  Tell(keys, {RegistryNotice::Kind::kNotSaved, state_->path, {}, std::strerror(error)});
  return false;
}

bool RegistryKey::Close() {
  if (!state_) return false;
  bool written = Flush();
  Release(state_);
  return written;
}

RegistryKey OpenRegistryKey(const std::string& folder, std::string_view keyPath) {
  std::string fileName = RegistryKeyFileName(keyPath);
  if (fileName.empty() || !MakeFolders(folder, 0700)) return {};
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return {};
  std::string canonicalFolder = resolved;
  std::string path = canonicalFolder + "/" + fileName;

  OpenKeys& keys = TheOpenKeys();
  std::lock_guard guard(keys.lock);
  auto found = keys.byPath.find(path);
  if (found != keys.byPath.end()) {
    ++found->second->holders;
    return RegistryKey(found->second);
  }

  if (keys.refused.count(path) != 0) return {};
  if (keys.swept.insert(path).second) RemoveStraySaves(canonicalFolder, path);

  auto state = std::make_shared<KeyState>();
  state->path = path;
  state->folder = canonicalFolder;
  state->keyPath = std::string(keyPath);
  const char* reason = "";
  const ReadOutcome outcome = ReadKeyFile(path, state->values, reason);
  // Moving a file that may be fine aside would throw its settings away; a closed key reads
  // the defaults and writes nothing over them.
  if (outcome == ReadOutcome::kUnavailable || outcome == ReadOutcome::kUnreadable) {
    // Out of descriptors passes; a file this user cannot read stays so for the run.
    if (outcome == ReadOutcome::kUnreadable) keys.refused.insert(path);
    Tell(keys, {RegistryNotice::Kind::kNotUsed, path, {}, reason});
    return {};
  }
  if (outcome == ReadOutcome::kDamaged) {
    std::string aside = MoveAside(path);
    if (aside.empty()) {
      Tell(keys, {RegistryNotice::Kind::kNotUsed,
                  path,
                  {},
                  std::string(reason) + ", and it cannot be moved aside"});
      return {};
    }
    Tell(keys, {RegistryNotice::Kind::kMovedAside, path, aside, reason});
  }
  state->holders = 1;
  keys.byPath.emplace(path, state);
  return RegistryKey(std::move(state));
}

std::vector<RegistryNotice> TakeRegistryNotices() {
  OpenKeys& keys = TheOpenKeys();
  std::lock_guard guard(keys.lock);
  return std::exchange(keys.notices, {});
}

RegistryKey OpenUserRegistryKey(std::string_view keyPath) {
  std::string folder = ConfigFolder();
  if (folder.empty()) return {};
  return OpenRegistryKey(folder, keyPath);
}

}  // namespace zuvek
