#pragma once
// The markup lines the templates build, as tests expect them: the fake locale's time stamp
// "14:05", the texts inserted as given (already escaped or converted by the caller), each
// nickname in the colour the templates give it (tested on their own).
#include <string>
#include <string_view>

#include "presentation/line_templates.h"

namespace zuvek::test {

inline std::u16string Green(std::u16string_view text) {
  return u"<font color=\"green\">" + std::u16string(text) + u"</font>";
}

inline std::u16string Red(std::u16string_view text) {
  return u"<font color=\"red\">" + std::u16string(text) + u"</font>";
}

inline std::u16string Topic(std::u16string_view text) {
  return u"<font color=\"blue\">(14:05)</font>: <font color=\"purple\">" + std::u16string(text) +
         u"</font>";
}

// The opening tag of a nickname's colour; `own`: the user's own nickname, whatever the
// settings hold when the line is built.
inline std::u16string NickFont(std::u16string_view nick, bool own = false) {
  return u"<font color=\"" + (own ? NickColourValue(nick, nick) : NickColourValue(nick)) + u"\">";
}

inline std::u16string Message(std::u16string_view nick, std::u16string_view markup,
                              bool own = false) {
  return NickFont(nick, own) + std::u16string(nick) +
         u" </font><font color=\"gray\">(14:05)</font>: " + std::u16string(markup);
}

inline std::u16string Highlighted(std::u16string_view line) {
  return u"<bgfont color=\"#77ffff\">" + std::u16string(line) + u"</bgfont>";
}

inline std::u16string Action(std::u16string_view nick, std::u16string_view markup,
                             bool own = false) {
  return NickFont(nick, own) + std::u16string(nick) +
         u" </font><font color=\"gray\">(14:05)</font>:<font color=\"orange\">" +
         std::u16string(markup) + u"</font>";
}

// A notice: "-->" for the user's own, "<--" for a received one.
inline std::u16string Directed(bool outgoing, std::u16string_view nick, std::u16string_view text) {
  return NickFont(nick) + std::u16string(outgoing ? u"-->" : u"<--") + u" " + std::u16string(nick) +
         u" </font><font color=\"gray\">(14:05)</font>:<font " + u"color=\"maroon\"> " +
         std::u16string(text) + u"</font>";
}

}  // namespace zuvek::test
