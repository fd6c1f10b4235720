#include "app/main_window.h"
#include "input/log_lines.h"
#include "presentation/handlers.h"
#include "store/preferences.h"
#include "tabs/tab_list.h"

namespace zuvek {

std::u16string OwnNick() { return Preferences().GetNick(); }

bool IsOwnNick(std::u16string_view nick) { return nick == OwnNick(); }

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
