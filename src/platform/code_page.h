#pragma once
// Conversion between the user interface's UTF-16 and the 8-bit text of a server's code page.
// Code pages are Windows numbers, as kept in the settings: 0 = the locale's charset,
// 65001 = UTF-8, 866/1251/1252/1253/1254/1257 = CPnnnn, 20866 = KOI8-R, 21866 = KOI8-U,
// 28591..28599 = ISO-8859-1..9 (and 28603/28605 = ISO-8859-13/15), 932 = CP932, 936 = CP936
// (GBK), 949 = CP949. Safe to call from any thread; each thread keeps its converters open.
#include <string>
#include <string_view>

namespace zuvek {

inline constexpr unsigned kCodePageUtf8 = 65001;

// The iconv name of `codePage`, or "" for a number the program does not know.
std::string CharsetOfCodePage(unsigned codePage);

// Characters the code page lacks become "?" each; the whole text is converted. False, with
// `out` unchanged, when the code page is unknown or the system offers no converter for it.
bool EncodeText(std::u16string_view text, unsigned codePage, std::string& out);

// Bytes that do not decode become U+FFFD each. False, with `out` unchanged, as for EncodeText.
bool DecodeText(std::string_view bytes, unsigned codePage, std::u16string& out);

}  // namespace zuvek
