#include "input/log_lines.h"

#include "platform/text_format.h"
#include "presentation/line_templates.h"
#include "store/chat_log.h"
#include "store/preferences.h"
#include "tabs/tab_list.h"

namespace zuvek {

std::u16string FormatLogSpeakerLine(std::u16string_view name, std::u16string_view text) {
  return FormatText(u"%s (%s): %s", name, FormatTimeStamp(), text);
}

std::u16string FormatLogTimedLine(std::u16string_view text) {
  return FormatText(u"(%s): %s", FormatTimeStamp(), text);
}

std::u16string FormatLogDirectedLine(bool outgoing, std::u16string_view name,
                                     std::u16string_view text) {
  return FormatText(u"%s %s (%s): %s", outgoing ? u"-->" : u"<--", name, FormatTimeStamp(), text);
}

std::u16string FormatLogTextLine(std::u16string_view text) { return std::u16string(text); }

bool LogToTab(std::u16string_view tabName, std::u16string_view line) {
  if (Preferences().GetLogging() == 0 || tabName == kSystemTabName) return false;
  AppendLogLine(tabName, line);
  return true;
}

}  // namespace zuvek
