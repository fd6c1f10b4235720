#pragma once
// The names IRC can carry. A nickname follows the rules servers apply (RFC 2812): it starts
// with a letter or one of [ ] \ ` _ ^ { | }, and goes on with letters, digits, those and "-".
// Characters beyond ASCII are left to the server (many take UTF-8). A user name in USER is one
// parameter: no blank, no control character, no "@", and no leading ":" or "#".
// The checks work on UTF-16 (the Preferences page) and on the 8-bit text of the wire alike:
// only ASCII is judged, so a byte of a multi-byte character is never refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvek {

struct NameFault {
  enum class Kind { kNone, kEmpty, kBlank, kControl, kFirst, kCharacter };
  Kind kind = Kind::kNone;
  char16_t character = 0;  // for kFirst and kCharacter
  bool ok() const { return kind == Kind::kNone; }
};

// The channel prefixes of a server whose 005 reply names none (CHANTYPES).
inline constexpr std::string_view kDefaultChannelTypes = "#&+!";
// A channel named before the server's own types are known: "#" goes before a name that
// starts with none of the usual ones; an empty name stays empty.
std::u16string WithChannelPrefix(std::u16string name);
// A port as written in a link or a field: 1 to 65535 in at most five digits.
std::optional<uint16_t> ParsePortNumber(std::u16string_view digits);

NameFault CheckNick(std::u16string_view nick);
NameFault CheckNick(std::string_view nick);
NameFault CheckUserName(std::u16string_view userName);
NameFault CheckUserName(std::string_view userName);

// Why the name is refused, as shown beside its field; empty for none.
std::u16string NameFaultText(const NameFault& fault);

// The user name as USER can carry it: each character it cannot (a blank, a control
// character, "@", a leading ":" or "#") becomes "_"; an empty one is "_".
std::string SendableUserName(std::string_view userName);

}  // namespace zuvek
