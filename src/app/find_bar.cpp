#include "app/find_bar.h"

#include "app/main_window.h"
#include "platform/text_format.h"
#include "view/chat_view.h"

namespace zuvek {

void FindInCurrentTab(MainWindow& window, std::u16string_view query) {
  ChatView* view = window.tabs.CurrentView();
  if (view == nullptr) return;
  const int count = static_cast<int>(view->Find(query).size());
  view->SetCurrentHit(count - 1);
}

void StepFind(MainWindow& window, bool older) {
  ChatView* view = window.tabs.CurrentView();
  if (view == nullptr) return;
  const int count = static_cast<int>(view->FindHits().size());
  if (count == 0) return;
  const int current = view->CurrentHit() < 0 ? count : view->CurrentHit();
  view->SetCurrentHit((current + (older ? count - 1 : 1)) % count);
}

std::u16string FindStatusText(MainWindow& window) {
  const ChatView* view = window.tabs.CurrentView();
  if (view == nullptr) return {};
  const int count = static_cast<int>(view->FindHits().size());
  if (count == 0) return view->FindQuery().empty() ? u"" : u"No matches";
  return FormatText(u"%i of %i", view->CurrentHit() + 1, count);
}

void EndFind(MainWindow& window) {
  if (ChatView* view = window.tabs.CurrentView()) view->Find(u"");
}

}  // namespace zuvek
