#pragma once
// The registry wrapper: one open key for the length of one operation. Reading a missing value
// writes the default in its place, so that after a first run the key holds every value.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry_store.h"

namespace zuvek {

enum class RegistryRoot { kCurrentUser };

// The program's key.
inline constexpr const char16_t* kZuvekKey = u"Software\\Zuvek";
// A ReadDword default that is returned but never written.
inline constexpr uint32_t kDwordNoWrite = 0xDEF0;

class CVORegistry {
 public:
  // Opens the key, creating it when it does not exist. A null path opens nothing.
  CVORegistry(RegistryRoot root, const char16_t* path);
  virtual ~CVORegistry();
  CVORegistry(const CVORegistry&) = delete;
  CVORegistry& operator=(const CVORegistry&) = delete;

  bool IsOpen() const { return key_.IsOpen(); }

  // A 4-byte value (a DWORD, or binary data of exactly 4 bytes). When it cannot be read the
  // result is `defaultValue`, which is also written unless it is kDwordNoWrite.
  uint32_t ReadDword(const char16_t* name, uint32_t defaultValue);
  // The value's data as text, whatever its type, up to its first zero unit. When it cannot be
  // read, a non-null `defaultValue` is written and returned; otherwise the result is empty.
  std::u16string ReadString(const char16_t* name, const char16_t* defaultValue = nullptr);
  bool WriteDword(const char16_t* name, uint32_t value);
  bool WriteString(const char16_t* name, const char16_t* value);

  // Copies the multi-string (each text with its zero, then one more zero) into `buffer`; the
  // number of units copied, or 0 when it is missing, of another type or does not fit.
  size_t ReadMultiString(const char16_t* name, char16_t* buffer, size_t capacity);
  // `data` holds zero-terminated texts; empty ones (such as the closing zeros) are not kept,
  // and text after the last zero is kept as one more text.
  bool WriteMultiString(const char16_t* name, const char16_t* data, size_t length);

  // A multi-string as its texts; nothing when it is missing or of another type.
  std::optional<std::vector<std::u16string>> ReadStringList(const char16_t* name);
  // Empty texts are not kept.
  bool WriteStringList(const char16_t* name, const std::vector<std::u16string>& texts);

  // Binary data; nothing when the value is missing or not binary.
  std::optional<std::vector<uint8_t>> ReadBinary(const char16_t* name);
  bool WriteBinary(const char16_t* name, const uint8_t* data, size_t size);

  // Removes the value; false when there was none or the key is not open.
  bool DeleteValue(const char16_t* name);

  // The stored type, or nothing for a missing value.
  std::optional<RegistryType> ValueType(const char16_t* name) const;

  // Writes the key's file now; closing does it too. False when it could not be written.
  bool Flush();

 private:
  RegistryKey key_;
};

}  // namespace zuvek
