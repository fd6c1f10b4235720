#pragma once
// The per-user registry: keys named by a path such as "Software\Zuvek", each holding typed
// values (DWORD, string, multi-string, binary). A key is one JSON file in the settings folder:
//
//   { "format": 1, "key": "Software\\Zuvek",
//     "values": { "Nick": { "type": "string", "data": "zuvek" },
//                 "ff":   { "type": "dword", "data": 0 },
//                 "macros": { "type": "multi_string", "data": ["hi", "/join #x"] },
//                 "pwd0": { "type": "binary", "data": "5a5650..." } } }       (hex)
//
// While a key is open anywhere in the process, all its holders share one copy behind a lock,
// so two threads writing different values do not undo each other. Closing a changed key
// replaces its file whole (temporary file, fsync, rename, fsync of the folder); when that
// fails, the copy stays in memory for the key's next holder to save. A file that
// cannot be understood (or is no regular file) is moved aside as "<file>.corrupt-<time>" and
// the key starts empty; one that cannot be read (no permission, an I/O error) stays where it
// is, and the key stays closed for the rest of the run, so nothing is ever written over it.
// Temporary files left by an interrupted save are removed when the key is first opened.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zuvek {

enum class RegistryType { kDword, kString, kMultiString, kBinary };

// The alternatives are in the order of RegistryType.
using RegistryValue =
    std::variant<uint32_t, std::u16string, std::vector<std::u16string>, std::vector<uint8_t>>;

RegistryType TypeOf(const RegistryValue& value);

// The value's data as the registry would hand it out: a DWORD as 4 little-endian bytes, a
// string as UTF-16LE with its terminator, a multi-string as each string with its terminator
// and one more zero, binary as it is.
std::vector<uint8_t> RawData(const RegistryValue& value);

// The file name (no folder) that holds the key, or empty for a path that names no key.
// "\" separates the parts; empty parts are ignored; every byte but letters, digits, "-" and
// "_" is written as %XX, so a name can never leave the folder or collide with another key's.
std::string RegistryKeyFileName(std::string_view keyPath);

namespace detail {
struct KeyState;
}

// One holder of an open key. A default-constructed or failed key reads nothing and refuses
// writes. Closing (or destroying) writes the key's file if the key changed.
class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey();

  bool IsOpen() const { return state_ != nullptr; }
  // The file behind the key; empty when closed.
  std::string FilePath() const;

  std::optional<RegistryValue> Get(std::string_view name) const;
  std::vector<std::string> Names() const;
  bool Set(std::string_view name, RegistryValue value);
  bool Remove(std::string_view name);

  // Writes the file now if the key changed; false when it could not be written (the
  // changes are kept for the next try, by this holder or the key's next one).
  bool Flush();
  // Flush, then let go of the key. The result is the flush's.
  bool Close();

 private:
  friend RegistryKey OpenRegistryKey(const std::string& folder, std::string_view keyPath);
  explicit RegistryKey(std::shared_ptr<detail::KeyState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::KeyState> state_;
};

// Why a key's file was not used as it stood, or could not be saved, for the user interface
// to tell the user. Each file's trouble is told once a run; a failed save once until a save
// of that file succeeds again.
struct RegistryNotice {
  enum class Kind {
    kMovedAside,  // damaged: moved to `aside`, the key started empty
    kNotUsed,     // could not be read or moved aside: left alone, nothing written over it
    kNotSaved,    // could not be written: the changes are kept for the next save
  };
  Kind kind;
  std::string path;
  std::string aside;
  std::string reason;  // never quotes the content, which may hold secrets
};
// The notices since the last call, oldest first.
std::vector<RegistryNotice> TakeRegistryNotices();

// Opens the key stored in `folder`, creating the folder (0700) when needed; a closed key when
// the path names no key or the folder cannot be had.
RegistryKey OpenRegistryKey(const std::string& folder, std::string_view keyPath);
// The same in the per-user settings folder (see ConfigFolder).
RegistryKey OpenUserRegistryKey(std::string_view keyPath);

}  // namespace zuvek
