#include "store/vo_registry.h"

#include "platform/text_format.h"

namespace zuvek {

namespace {

std::string NameOf(const char16_t* name) { return Utf16ToUtf8(name); }

}  // namespace

CVORegistry::CVORegistry(RegistryRoot root, const char16_t* path) {
  if (path == nullptr || root != RegistryRoot::kCurrentUser) return;
  key_ = OpenUserRegistryKey(Utf16ToUtf8(path));
}

CVORegistry::~CVORegistry() = default;

uint32_t CVORegistry::ReadDword(const char16_t* name, uint32_t defaultValue) {
  if (name == nullptr) return defaultValue;
  if (auto value = key_.Get(NameOf(name))) {
    if (TypeOf(*value) == RegistryType::kDword) return std::get<uint32_t>(*value);
    if (TypeOf(*value) == RegistryType::kBinary) {
      const auto& bytes = std::get<std::vector<uint8_t>>(*value);
      if (bytes.size() == 4) {
        return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
               uint32_t{bytes[3]} << 24;
      }
    }
  }
  if (defaultValue != kDwordNoWrite) WriteDword(name, defaultValue);
  return defaultValue;
}

std::u16string CVORegistry::ReadString(const char16_t* name, const char16_t* defaultValue) {
  if (name == nullptr) return defaultValue != nullptr ? defaultValue : u"";
  if (auto value = key_.Get(NameOf(name))) {
    if (TypeOf(*value) == RegistryType::kString) return std::get<std::u16string>(*value);
    std::vector<uint8_t> raw = RawData(*value);
    std::u16string text;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
      char16_t unit = static_cast<char16_t>(raw[i] | raw[i + 1] << 8);
      if (unit == 0) break;
      text.push_back(unit);
    }
    return text;
  }
  if (defaultValue == nullptr) return {};
  WriteString(name, defaultValue);
  return defaultValue;
}

bool CVORegistry::WriteDword(const char16_t* name, uint32_t value) {
  if (name == nullptr) return false;
  return key_.Set(NameOf(name), value);
}

bool CVORegistry::WriteString(const char16_t* name, const char16_t* value) {
  if (name == nullptr || value == nullptr) return false;
  return key_.Set(NameOf(name), std::u16string(value));
}

size_t CVORegistry::ReadMultiString(const char16_t* name, char16_t* buffer, size_t capacity) {
  if (name == nullptr || buffer == nullptr) return 0;
  auto value = key_.Get(NameOf(name));
  if (!value || TypeOf(*value) != RegistryType::kMultiString) return 0;
  std::u16string units;
  for (const auto& text : std::get<std::vector<std::u16string>>(*value)) {
    units += text;
    units.push_back(u'\0');
  }
  units.push_back(u'\0');
  if (units.size() > capacity) return 0;
  units.copy(buffer, units.size());
  return units.size();
}

std::optional<std::vector<std::u16string>> CVORegistry::ReadStringList(const char16_t* name) {
  if (name == nullptr) return std::nullopt;
  auto value = key_.Get(NameOf(name));
  if (!value || TypeOf(*value) != RegistryType::kMultiString) return std::nullopt;
  return std::get<std::vector<std::u16string>>(*value);
}

bool CVORegistry::WriteStringList(const char16_t* name, const std::vector<std::u16string>& texts) {
  if (name == nullptr) return false;
  std::vector<std::u16string> kept;
  for (const auto& text : texts) {
    if (!text.empty()) kept.push_back(text);
  }
  return key_.Set(NameOf(name), std::move(kept));
}

bool CVORegistry::WriteMultiString(const char16_t* name, const char16_t* data, size_t length) {
  if (name == nullptr || data == nullptr) return false;
  std::vector<std::u16string> texts;
  std::u16string current;
  for (size_t i = 0; i < length; ++i) {
    if (data[i] != u'\0') {
      current.push_back(data[i]);
    } else if (!current.empty()) {
      texts.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) texts.push_back(std::move(current));
  return key_.Set(NameOf(name), std::move(texts));
}

std::optional<std::vector<uint8_t>> CVORegistry::ReadBinary(const char16_t* name) {
  if (name == nullptr) return std::nullopt;
  auto value = key_.Get(NameOf(name));
  if (!value || TypeOf(*value) != RegistryType::kBinary) return std::nullopt;
  return std::get<std::vector<uint8_t>>(std::move(*value));
}

bool CVORegistry::WriteBinary(const char16_t* name, const uint8_t* data, size_t size) {
  if (name == nullptr || (data == nullptr && size != 0)) return false;
  return key_.Set(NameOf(name), std::vector<uint8_t>(data, data + size));
}

bool CVORegistry::DeleteValue(const char16_t* name) {
  if (name == nullptr) return false;
  return key_.Remove(NameOf(name));
}

std::optional<RegistryType> CVORegistry::ValueType(const char16_t* name) const {
  if (name == nullptr) return std::nullopt;
  auto value = key_.Get(NameOf(name));
  if (!value) return std::nullopt;
  return TypeOf(*value);
}

bool CVORegistry::Flush() { return key_.Flush(); }

}  // namespace zuvek
