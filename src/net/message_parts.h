#pragma once
// A message text too long for one IRC line, cut into parts that each fit one: measured in the
// server's code page, cut only between characters and outside formatting codes, preferably at
// a blank near the end of the room. Nothing of the text is lost: the parts, in order, are the
// text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvek {

// A line as the server relays it, CR LF included, is at most this long.
inline constexpr size_t kMaxIrcLineBytes = 512;
// The own user name and host that a relayed line's prefix is counted with while the server has
// not told them: the longest usual ones ("~" and nine characters, a host name of 63).
inline constexpr size_t kAssumedUserBytes = 10;
inline constexpr size_t kAssumedHostBytes = 63;
// A part gets at least this much room, however long the target and the prefix are, so that a
// text never turns into a line per character.
inline constexpr size_t kMinMessageRoom = 64;

struct MessagePart {
  std::u16string_view text;  // a piece of the text given, in order
  std::string bytes;         // that piece in the server's code page
};

// Cuts `text` into parts of at most `room` bytes each once encoded with `codePage`; a cut
// falls at the last blank within the last fifth of the room when there is one (the blank ends
// the part before), else as late as the room allows. Never inside a character or a colour code
// (^C with its digits, ^D with its hex digits). An empty text is one empty part. Nothing when
// the code page cannot be had.
std::optional<std::vector<MessagePart>> SplitMessageText(std::u16string_view text,
                                                         unsigned codePage, size_t room);

}  // namespace zuvek
