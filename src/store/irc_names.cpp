#include "store/irc_names.h"

#include "platform/text_format.h"
#include "store/strings.h"

namespace zuvek {
namespace {

constexpr std::u16string_view kNickSpecials = u"[]\\`_^{|}";

bool IsAscii(char32_t c) { return c < 0x80; }
bool IsLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F; }
bool IsNickSpecial(char32_t c) {
  return kNickSpecials.find(static_cast<char16_t>(c)) != kNickSpecials.npos;
}

// Units as unsigned values: a byte above 0x7F stays above it whatever the sign of char.
template <typename Char>
char32_t Unit(Char c) {
  return static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(c));
}

// Blanks and control characters first: they are what breaks a line, whatever else is wrong.
template <typename Char>
NameFault CheckCarriable(std::basic_string_view<Char> name) {
  if (name.empty()) return {NameFault::Kind::kEmpty};
  for (Char c : name) {
    if (Unit(c) == ' ') return {NameFault::Kind::kBlank};
    if (IsControl(Unit(c))) return {NameFault::Kind::kControl};
  }
  return {};
}

template <typename Char>
NameFault Nick(std::basic_string_view<Char> nick) {
  if (NameFault fault = CheckCarriable(nick); !fault.ok()) return fault;
  const char32_t first = Unit(nick[0]);
  if (IsAscii(first) && !IsLetter(first) && !IsNickSpecial(first)) {
    return {NameFault::Kind::kFirst, static_cast<char16_t>(first)};
  }
  for (Char unit : nick.substr(1)) {
    const char32_t c = Unit(unit);
    if (IsAscii(c) && !IsLetter(c) && !IsDigit(c) && !IsNickSpecial(c) && c != '-') {
      return {NameFault::Kind::kCharacter, static_cast<char16_t>(c)};
    }
  }
  return {};
}

bool IsBadUserFirst(char32_t c) { return c == ':' || c == '#'; }

template <typename Char>
NameFault UserName(std::basic_string_view<Char> userName) {
  if (NameFault fault = CheckCarriable(userName); !fault.ok()) return fault;
  if (IsBadUserFirst(Unit(userName[0]))) {
    return {NameFault::Kind::kFirst, static_cast<char16_t>(userName[0])};
  }
  if (userName.find(Char('@')) != userName.npos) return {NameFault::Kind::kCharacter, u'@'};
  return {};
}

}  // namespace

NameFault CheckNick(std::u16string_view nick) { return Nick(nick); }
NameFault CheckNick(std::string_view nick) { return Nick(nick); }
NameFault CheckUserName(std::u16string_view userName) { return UserName(userName); }
NameFault CheckUserName(std::string_view userName) { return UserName(userName); }

std::u16string NameFaultText(const NameFault& fault) {
  const std::u16string character(1, fault.character);
  switch (fault.kind) {
    case NameFault::Kind::kNone:
      return {};
    case NameFault::Kind::kEmpty:
      return LoadString(kStrNameEmpty);
    case NameFault::Kind::kBlank:
      return LoadString(kStrNameBlank);
    case NameFault::Kind::kControl:
      return LoadString(kStrNameControl);
    case NameFault::Kind::kFirst:
      return FormatText(LoadString(kStrNameFirst), character);
    case NameFault::Kind::kCharacter:
      return FormatText(LoadString(kStrNameCharacter), character);
  }
  return {};
}

std::string SendableUserName(std::string_view userName) {
  std::string out(userName.empty() ? std::string_view("_") : userName);
  for (char& c : out) {
    if (Unit(c) == ' ' || IsControl(Unit(c)) || c == '@') c = '_';
  }
  if (IsBadUserFirst(Unit(out[0]))) out[0] = '_';
  return out;
}

std::u16string WithChannelPrefix(std::u16string name) {
  if (!name.empty() &&
      (name.front() > 0x7F ||
       kDefaultChannelTypes.find(static_cast<char>(name.front())) == std::string_view::npos)) {
    name.insert(name.begin(), u'#');
  }
  return name;
}

std::optional<uint16_t> ParsePortNumber(std::u16string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned port = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    port = port * 10 + (c - u'0');
  }
  if (port == 0 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

}  // namespace zuvek
