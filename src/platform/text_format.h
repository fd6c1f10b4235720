#pragma once
// The program's own "%s" / "%i" texts, filled in over UTF-16 or 8-bit text.
// Supported: %s (a string of the same width), %i and %d (signed), %u (unsigned), %%.
// A specifier without a matching argument is left as it stands.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace zuvek {

template <typename Char>
using FormatArg = std::variant<std::basic_string_view<Char>, int64_t, uint64_t>;

template <typename Char>
std::basic_string<Char> FormatTextArgs(std::basic_string_view<Char> format,
                                       const std::vector<FormatArg<Char>>& args);

namespace detail {
template <typename Char, typename T>
FormatArg<Char> ToFormatArg(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::basic_string_view<Char>>) {
    return std::basic_string_view<Char>(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return static_cast<int64_t>(value);
  } else {
    static_assert(std::is_integral_v<T>, "FormatText takes strings and integers");
    return static_cast<uint64_t>(value);
  }
}
}  // namespace detail

template <typename... Args>
std::u16string FormatText(std::u16string_view format, const Args&... args) {
  return FormatTextArgs<char16_t>(format, {detail::ToFormatArg<char16_t>(args)...});
}

template <typename... Args>
std::string FormatText(std::string_view format, const Args&... args) {
  return FormatTextArgs<char>(format, {detail::ToFormatArg<char>(args)...});
}

// Lossless conversions between the two Unicode forms the program uses (logs are UTF-8).
// Unpaired surrogates and malformed UTF-8 become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// A UTF-16 unit never takes more than this many UTF-8 bytes (a surrogate pair takes 4 for 2).
inline constexpr size_t kMaxUtf8PerUnit = 3;
// Writes `text` as UTF-8 (lone surrogates as U+FFFD) to `out`, which holds at least
// kMaxUtf8PerUnit bytes a unit; the number of bytes written.
size_t EncodeUtf8(std::u16string_view text, char* out);
std::u16string Utf8ToUtf16(std::string_view text);

// ASCII letters without regard to case (protocol words: schemes, host names).
char16_t AsciiLower(char16_t c);
char16_t AsciiUpper(char16_t c);
bool StartsWithAsciiNoCase(std::u16string_view text, std::u16string_view head);
bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace zuvek
