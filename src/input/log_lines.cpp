#include "input/log_lines.h"

#include "platform/text_format.h"
#include "presentation/line_templates.h"
#include "store/chat_log.h"
#include "store/preferences.h"
#include "store/strings.h"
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

bool LogToTab(TabList& tabs, std::u16string_view tabName, std::u16string_view line) {
  if (Preferences().GetLogging() == 0 || tabs.IsSystemTab(tabName)) return false;
  const int index = tabs.FindTab(tabName);
  if (index < 0) return false;
  if (const std::optional<LogWriteFailure> lost = AppendLogLine(tabs.TabName(index), line)) {
    tabs.AppendToTab(kSystemTabName,
                     FormatSystemNoticeLine(FormatText(LoadString(kStrLogNotWritten),
                                                       Utf8ToUtf16(lost->path),
                                                       Utf8ToUtf16(lost->reason))));
  }
  return true;
}

}  // namespace zuvek
