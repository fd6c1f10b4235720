#pragma once
// The templates that give chat lines their look: each nickname in its colour (the own one in
// blue), time in gray, a colour per kind of line. Each returns one markup line for AppendToTab.
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace zuvek {

// The local time as hours and minutes on a 24-hour clock, in the user's locale ("14:05"): the
// line time while a LineTimeScope holds one, else the current time.
std::u16string FormatTimeStamp();

// While it lives, the lines made on this thread (shown and logged) carry `when` as their time,
// when there is one: an event's handler builds its lines in one, with the event's server time.
class LineTimeScope {
 public:
  explicit LineTimeScope(std::optional<std::time_t> when);
  ~LineTimeScope();
  LineTimeScope(const LineTimeScope&) = delete;
  LineTimeScope& operator=(const LineTimeScope&) = delete;

 private:
  std::optional<std::time_t> outer_;
};

// The nickname's place in kNickPalette, the same in every run and on every network: a fixed
// hash of the name with its ASCII letters in lower case.
size_t NickColourIndex(std::u16string_view nick);
// The "color=" value a nickname is written in: its palette colour, or blue for the own
// nickname (any letter case) and for every name while the "NickColours" setting is off.
std::u16string NickColourValue(std::u16string_view nick, std::u16string_view ownNick);
// The same with the "Nick" setting as the own nickname.
std::u16string NickColourValue(std::u16string_view nick);

// True when the text starts with the own nickname (any letter case) followed by the end, a
// blank, "," or ":". An empty own nickname is mentioned nowhere.
bool MentionsOwnNick(std::u16string_view text, std::u16string_view ownNick);
// The same with the "Nick" setting as the own nickname.
bool MentionsOwnNick(std::u16string_view text);

// `markup` is inserted as it stands (the caller escaped it and converted its IRC codes); the
// whole line gets a pale yellow background when it begins with the own nickname.
std::u16string FormatMessageLine(std::u16string_view nick, std::u16string_view markup,
                                 std::u16string_view ownNick);
std::u16string FormatMessageLine(std::u16string_view nick, std::u16string_view markup);
// A received message: highlighted when its handler found it meant for the user.
enum class Highlight { kNone, kHighlighted };
std::u16string FormatMessageLine(std::u16string_view nick, std::u16string_view markup,
                                 Highlight highlight);
// The whole line on the pale yellow background.
std::u16string HighlightLine(std::u16string_view line);

// These take the text as received or typed, IRC codes and all: it is escaped and its codes are
// rendered as markup, so a coloured action shows its colours and a plain one looks as escaped.
std::u16string FormatActionLine(std::u16string_view nick, std::u16string_view text);
std::u16string FormatInfoLine(std::u16string_view text);
std::u16string FormatDirectedLine(std::u16string_view nick, std::u16string_view text,
                                  bool outgoing);

// Escaped plain text.
std::u16string FormatSystemNoticeLine(std::u16string_view text);
std::u16string FormatTopicLine(std::u16string_view text);

}  // namespace zuvek
