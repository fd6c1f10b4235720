#pragma once
// Message tags (IRCv3): the "a=b;c" before a line, and the values the client reads from them.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace zuvek {

// The value of the tag `key` in `tags` (without the leading "@"), unescaped ("\:" is ";", "\s"
// a blank, "\\" a backslash, "\r" and "\n" CR and LF, any other escaped character itself); the
// last one when the key repeats; empty for a tag without a value; nullopt when absent.
std::optional<std::string> TagValue(std::string_view tags, std::string_view key);

// The "time" tag's value: UTC as "2026-12-18T20:31:05.123Z" (the fraction optional, any number
// of digits, ignored). Nullopt for anything else, an impossible date or time included.
std::optional<std::time_t> ParseServerTime(std::string_view value);

// When the server says the tagged line happened: its valid "time" tag, else nullopt.
std::optional<std::time_t> LineTime(std::string_view tags);

}  // namespace zuvek
