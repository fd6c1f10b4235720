#include "net/message_tags.h"

#include <algorithm>

namespace zuvek {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Unescaped(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out.push_back(value[i]);
      continue;
    }
    if (++i == value.size()) break;  // a lone backslash at the end stands for nothing
    switch (value[i]) {
      case ':':
        out.push_back(';');
        break;
      case 's':
        out.push_back(' ');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'n':
        out.push_back('\n');
        break;
      default:
        out.push_back(value[i]);
        break;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> TagValue(std::string_view tags, std::string_view key) {
  std::optional<std::string> found;
  while (!tags.empty()) {
    const size_t end = std::min(tags.find(';'), tags.size());
    const std::string_view tag = tags.substr(0, end);
    tags.remove_prefix(std::min(end + 1, tags.size()));
    const size_t equals = tag.find('=');
    if (tag.substr(0, equals) != key) continue;
    found = equals == tag.npos ? std::string() : Unescaped(tag.substr(equals + 1));
  }
  return found;
}

std::optional<std::time_t> ParseServerTime(std::string_view value) {
  // The shape first: strptime alone would also take blanks, signs and short fields.
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  if (value.size() <= kShape.size()) return std::nullopt;
  for (size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == 'd' ? !IsDigit(value[i]) : value[i] != kShape[i]) return std::nullopt;
  }
  std::string_view rest = value.substr(kShape.size());
  if (rest.front() == '.') {
    size_t digits = 1;
    while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
    if (digits == 1) return std::nullopt;
    rest.remove_prefix(digits);
  }
  if (rest != "Z") return std::nullopt;

  const std::string text(value.substr(0, kShape.size()));
  std::tm utc{};
  const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &utc);
  if (end == nullptr || *end != '\0' || utc.tm_sec > 60) return std::nullopt;
  // A leap second (":60") is the next minute's first; checked as ":59" so that the date holds.
  const bool leapSecond = utc.tm_sec == 60;
  if (leapSecond) utc.tm_sec = 59;
  const std::tm asRead = utc;
  const std::time_t when = ::timegm(&utc);
  // timegm moves an impossible date on ("02-30" to "03-02"): no date the server meant.
  if (utc.tm_mday != asRead.tm_mday || utc.tm_mon != asRead.tm_mon) return std::nullopt;
  return when + (leapSecond ? 1 : 0);
}

std::optional<std::time_t> LineTime(std::string_view tags) {
  const std::optional<std::string> value = TagValue(tags, "time");
  if (!value) return std::nullopt;
  return ParseServerTime(*value);
}

}  // namespace zuvek
