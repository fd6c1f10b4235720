// Cutting a long message into lines, the room a line leaves for its text, and the own user
// name and host that the room is counted with.
#include "net/message_parts.h"

#include <cstring>
#include <unordered_map>

#include "net/irc_params.h"
#include "net/irc_session.h"
#include "platform/code_page.h"

namespace zuvek {

namespace {

constexpr char16_t kColourCode = 0x03;
constexpr char16_t kHexColourCode = 0x04;
// The longest run of digits and commas the colour code's reader takes after ^C.
constexpr size_t kColourRun = 6;
constexpr size_t kHexDigits = 6;

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHex(char16_t c) {
  return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The units of `text` from `at` on that are hex digits, at most kHexDigits.
size_t HexRun(std::u16string_view text, size_t at) {
  size_t run = 0;
  while (at + run < text.size() && run < kHexDigits && IsHex(text[at + run])) ++run;
  return run;
}

// cut[i]: a part may end before unit i. Not between the halves of a pair, and not inside a
// colour code, whose digits would otherwise start the next line as text.
std::vector<bool> CutPoints(std::u16string_view text) {
  std::vector<bool> cut(text.size() + 1, true);
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) cut[i + 1] = false;
    size_t run = 0;
    if (text[i] == kColourCode) {
      while (i + 1 + run < text.size() && run < kColourRun &&
             (IsDigit(text[i + 1 + run]) || text[i + 1 + run] == u',')) {
        ++run;
      }
    } else if (text[i] == kHexColourCode) {
      run = HexRun(text, i + 1);
      if (run == kHexDigits && i + 1 + run < text.size() && text[i + 1 + run] == u',') {
        if (const size_t background = HexRun(text, i + 2 + run); background > 0) {
          run += 1 + background;
        }
      }
    }
    for (size_t k = 1; k <= run; ++k) cut[i + k] = false;
  }
  return cut;
}

// Bytes each character takes in the code page, asked of the converter once per character.
class CharacterBytes {
 public:
  explicit CharacterBytes(unsigned codePage) : codePage_(codePage) {}

  std::optional<size_t> Of(std::u16string_view character) {
    // Every code page the program knows carries ASCII as it is.
    if (character.size() == 1 && character[0] < 0x80) return 1;
    const char32_t key = character.size() == 1
                             ? character[0]
                             : (char32_t(character[0]) << 16) | char32_t(character[1]);
    if (const auto known = sizes_.find(key); known != sizes_.end()) return known->second;
    std::string bytes;
    if (!EncodeText(character, codePage_, bytes)) return std::nullopt;
    sizes_.emplace(key, bytes.size());
    return bytes.size();
  }

 private:
  unsigned codePage_;
  std::unordered_map<char32_t, size_t> sizes_;
};

}  // namespace

std::optional<std::vector<MessagePart>> SplitMessageText(std::u16string_view text,
                                                         unsigned codePage, size_t room) {
  room = std::max(room, kMinMessageRoom);
  const std::vector<bool> cut = CutPoints(text);
  CharacterBytes measure(codePage);
  // A blank this close to the end of the room ends the part; further back it would waste
  // too much of the line.
  const size_t blankReach = room - room / 5;

  std::vector<MessagePart> parts;
  size_t start = 0;
  do {
    size_t used = 0;
    size_t end = start;  // the furthest cut point that fits
    size_t blank = start;
    size_t i = start;
    while (i < text.size()) {
      const size_t units = IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1]) ? 2 : 1;
      const std::optional<size_t> bytes = measure.Of(text.substr(i, units));
      if (!bytes) return std::nullopt;
      if (used + *bytes > room) break;
      used += *bytes;
      i += units;
      if (!cut[i]) continue;
      end = i;
      if (text[i - 1] == u' ' && used >= blankReach) blank = i;
    }
    if (i == text.size()) {
      end = i;
    } else if (blank > start) {
      end = blank;
    } else if (end == start) {
      // Not even the first character or code fits: it goes alone rather than be lost.
      while (end < text.size() && !cut[++end]) {
      }
    }
    MessagePart part;
    part.text = text.substr(start, end - start);
    if (!EncodeText(part.text, codePage, part.bytes)) return std::nullopt;
    parts.push_back(std::move(part));
    start = end;
  } while (start < text.size());
  return parts;
}

size_t IrcSession::MessageTextRoom(std::string_view command, std::string_view target) const {
  std::lock_guard guard(lock_);
  // ":nick!user@host COMMAND target :text\r\n", as the server relays it.
  const size_t user = ownUser_.empty() ? kAssumedUserBytes : ownUser_.size();
  const size_t host = ownHost_.empty() ? kAssumedHostBytes : ownHost_.size();
  const size_t fixed =
      1 + ownNick_.size() + 1 + user + 1 + host + 1 + command.size() + 1 + target.size() + 2 + 2;
  return fixed < kMaxIrcLineBytes ? kMaxIrcLineBytes - fixed : 0;
}

void IrcSession::SetOwnAddress(std::string_view user, std::string_view host) {
  std::lock_guard guard(lock_);
  if (!user.empty()) ownUser_ = user;
  if (!host.empty()) ownHost_ = host;
}

std::pair<std::string, std::string> IrcSession::OwnAddress() const {
  std::lock_guard guard(lock_);
  return {ownUser_, ownHost_};
}

void IrcSession::NoteOwnAddress(const char* command, const IrcPrefix& prefix, const char* params) {
  const auto isOwn = [this](std::string_view nick) {
    std::lock_guard guard(lock_);
    return !nick.empty() && nick == ownNick_;
  };
  std::string_view rest = params != nullptr ? params : "";
  if (std::strcmp(command, "JOIN") == 0 || std::strcmp(command, "CHGHOST") == 0) {
    if (prefix.nick == nullptr || !isOwn(prefix.nick)) return;
    if (command[0] == 'J') {
      SetOwnAddress(prefix.user != nullptr ? prefix.user : "",
                    prefix.host != nullptr ? prefix.host : "");
      return;
    }
    std::string_view user, host;  // "CHGHOST newuser newhost"
    if (NextParam(rest, user) && NextParam(rest, host)) SetOwnAddress(user, host);
    return;
  }
  // "001 nick :Welcome to the ... Network nick!user@host"
  if (std::strcmp(command, "001") == 0) {
    std::string_view nick, welcome;
    if (!NextParam(rest, nick) || !NextParam(rest, welcome)) return;
    const std::string_view last = welcome.substr(welcome.find_last_of(' ') + 1);
    const size_t bang = last.find('!');
    const size_t at = last.find('@', bang == last.npos ? 0 : bang);
    if (bang == last.npos || at == last.npos || last.substr(0, bang) != nick) return;
    SetOwnAddress(last.substr(bang + 1, at - bang - 1), last.substr(at + 1));
    return;
  }
  // "396 nick host :is now your displayed host", the host also as "user@host"
  if (std::strcmp(command, "396") == 0) {
    std::string_view nick, shown;
    if (!NextParam(rest, nick) || !NextParam(rest, shown) || shown.empty()) return;
    if (const size_t at = shown.find('@'); at != shown.npos) {
      SetOwnAddress(shown.substr(0, at), shown.substr(at + 1));
    } else {
      SetOwnAddress({}, shown);
    }
  }
}

}  // namespace zuvek
