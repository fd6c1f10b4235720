#include "app/main_window.h"
#include "input/log_lines.h"
#include "platform/locale.h"
#include "presentation/handlers.h"
#include "store/preferences.h"
#include "tabs/tab_list.h"

namespace zuvek {

std::u16string OwnNick() { return Preferences().GetNick(); }

bool IsOwnNick(std::u16string_view nick) { return nick == OwnNick(); }

std::optional<std::u16string> FormatReplyTime(std::u16string_view seconds) {
  // Twelve digits reach far beyond any real date and keep localtime_r in range.
  if (seconds.empty() || seconds.size() > 12) return std::nullopt;
  std::time_t when = 0;
  for (char16_t c : seconds) {
    if (c < u'0' || c > u'9') return std::nullopt;
    when = when * 10 + (c - u'0');
  }
  return Locale().DateTime(LocalTime(when));
}

std::u16string ReplyTimeOrSent(std::u16string_view seconds) {
  return FormatReplyTime(seconds).value_or(std::u16string(seconds));
}

std::u16string_view WithoutColon(std::u16string_view text) {
  if (!text.empty() && text.front() == u':') text.remove_prefix(1);
  return text;
}

void ShowLine(MainWindow& window, std::u16string_view tab, const std::u16string& markup) {
  window.Tabs().AppendToTab(tab, markup);
}

void BringTabForward(MainWindow& window, std::u16string_view tab) {
  TabList& tabs = window.Tabs();
  if (window.inputEdit == nullptr || window.inputEdit->Text().empty()) {
    tabs.SelectTabByName(tab);
    return;
  }
  KeepCurrentTab(window);
}

void KeepCurrentTab(MainWindow& window) {
  // A new tab starts out current beside the current one: select that one alone again.
  window.Tabs().SelectTab(window.Tabs().CurrentIndex());
}

void LogLine(MainWindow& window, std::u16string_view tab, std::u16string_view line) {
  LogToTab(window.Tabs(), tab, line);
}

}  // namespace zuvek
