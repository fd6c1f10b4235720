#pragma once
// Conversions between the core's UTF-16 strings and QString (both UTF-16, so no decoding).
#include <QString>
#include <string>
#include <string_view>

namespace zuvek {

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

}  // namespace zuvek
