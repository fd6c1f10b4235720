#include "presentation/line_templates.h"

#include "platform/locale.h"
#include "platform/text_format.h"
#include "store/preferences.h"
#include "view/links.h"
#include "view/markup.h"

namespace zuvek {

namespace {

// Escape first so that the tags the codes become are the only markup in the result.
std::u16string RenderText(std::u16string_view text) { return MessageTextToMarkup(text); }

thread_local std::optional<std::time_t> lineTime;

// The colour of the own nickname, and of every nickname with the colours off.
constexpr std::u16string_view kOwnNickColour = u"blue";

}  // namespace

size_t NickColourIndex(std::u16string_view nick) {
  // FNV-1a (32 bits) over the UTF-8 bytes: a fixed hash, unlike std::hash.
  uint32_t hash = 2166136261u;
  for (const char byte : Utf16ToUtf8(nick)) {
    char folded = byte;
    if (folded >= 'A' && folded <= 'Z') folded = static_cast<char>(folded - 'A' + 'a');
    hash = (hash ^ static_cast<uint8_t>(folded)) * 16777619u;
  }
  return hash % kNickPalette.size();
}

std::u16string NickColourValue(std::u16string_view nick, std::u16string_view ownNick) {
  if (Preferences().GetNickColours() == 0 || Locale().CompareNoCase(nick, ownNick) == 0) {
    return std::u16string(kOwnNickColour);
  }
  return MarkupColourValue(kNickPalette[NickColourIndex(nick)]);
}

std::u16string NickColourValue(std::u16string_view nick) {
  return NickColourValue(nick, Preferences().GetNick());
}

std::u16string FormatTimeStamp() {
  return Locale().TimeStamp(lineTime ? LocalTime(*lineTime) : LocalNow());
}

LineTimeScope::LineTimeScope(std::optional<std::time_t> when) : outer_(lineTime) {
  if (when) lineTime = when;
}

LineTimeScope::~LineTimeScope() { lineTime = outer_; }

bool MentionsOwnNick(std::u16string_view text, std::u16string_view ownNick) {
  const size_t n = ownNick.size();
  if (n == 0 || text.size() < n) return false;
  if (Locale().CompareNoCase(text.substr(0, n), ownNick) != 0) return false;
  if (text.size() == n) return true;
  const char16_t next = text[n];
  return next == u' ' || next == u',' || next == u':';
}

bool MentionsOwnNick(std::u16string_view text) {
  return MentionsOwnNick(text, Preferences().GetNick());
}

std::u16string HighlightLine(std::u16string_view line) {
  return u"<bgfont color=\"" + MarkupColourValue(kHighlightBackground) + u"\">" +
         std::u16string(line) + u"</bgfont>";
}

namespace {

std::u16string MessageLine(std::u16string_view nick, std::u16string_view markup,
                           std::u16string_view ownNick, Highlight highlight) {
  std::u16string line =
      FormatText(u"<font color=\"%s\">%s </font><font color=\"gray\">(%s)</font>: %s",
                 NickColourValue(nick, ownNick), EscapeMarkup(nick), FormatTimeStamp(), markup);
  return highlight == Highlight::kHighlighted ? HighlightLine(line) : line;
}

}  // namespace

std::u16string FormatMessageLine(std::u16string_view nick, std::u16string_view markup,
                                 Highlight highlight) {
  return MessageLine(nick, markup, Preferences().GetNick(), highlight);
}

std::u16string FormatMessageLine(std::u16string_view nick, std::u16string_view markup,
                                 std::u16string_view ownNick) {
  return MessageLine(nick, markup, ownNick,
                     MentionsOwnNick(markup, ownNick) ? Highlight::kHighlighted : Highlight::kNone);
}

std::u16string FormatMessageLine(std::u16string_view nick, std::u16string_view markup) {
  return FormatMessageLine(nick, markup, Preferences().GetNick());
}

std::u16string FormatActionLine(std::u16string_view nick, std::u16string_view text) {
  return FormatText(
      u"<font color=\"%s\">%s </font><font color=\"gray\">(%s)</font>:<font "
      u"color=\"orange\">%s</font>",
      NickColourValue(nick), EscapeMarkup(nick), FormatTimeStamp(), RenderText(text));
}

std::u16string FormatSystemNoticeLine(std::u16string_view text) {
  return FormatText(u"<font color=\"red\">%s</font>", EscapeMarkup(text));
}

std::u16string FormatInfoLine(std::u16string_view text) {
  return FormatText(u"<font color=\"green\">%s</font>", RenderText(text));
}

std::u16string FormatTopicLine(std::u16string_view text) {
  return FormatText(u"<font color=\"blue\">(%s)</font>: <font color=\"purple\">%s</font>",
                    FormatTimeStamp(), EscapeMarkup(text));
}

std::u16string FormatDirectedLine(std::u16string_view nick, std::u16string_view text,
                                  bool outgoing) {
  return FormatText(
      u"<font color=\"%s\">%s %s </font><font color=\"gray\">(%s)</font>:<font "
      u"color=\"maroon\"> %s</font>",
      NickColourValue(nick), std::u16string_view(outgoing ? u"-->" : u"<--"), EscapeMarkup(nick),
      FormatTimeStamp(), RenderText(text));
}

}  // namespace zuvek
