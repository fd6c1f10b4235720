#include "tabs/tab_list.h"

#include <algorithm>
#include <string>
#include <utility>

#include "net/irc_session.h"
#include "net/message_parts.h"
#include "platform/code_page.h"
#include "platform/locale.h"
#include "presentation/line_templates.h"
#include "store/chat_log.h"
#include "store/strings.h"

namespace zuvek {
namespace {

constexpr unsigned kStrTabCleared = 40058;  // "Current tab has been cleared."
// Room around a name measured in the strip's default font.
constexpr int kTabNamePadding = 4;

}  // namespace

TabList::TabList(TabListOwner& owner) : owner_(owner) {}

TabList::~TabList() = default;

void TabList::AttachBar(std::unique_ptr<TabStripWindow> window, FontDescription barFont,
                        int maxTabWidth, int tabBarHeight) {
  bar_ = std::move(window);
  barFont_ = std::move(barFont);
  maxTabWidth_ = maxTabWidth;
  tabBarHeight_ = tabBarHeight;
}

void TabList::DestroyBar() { bar_.reset(); }

void TabList::InvalidateBar() {
  if (bar_) bar_->Invalidate();
}

bool TabList::NamesMatch(std::u16string_view a, std::u16string_view b) const {
  return Locale().CompareNoCase(a, b) == 0;
}

int TabList::MeasureTabWidth(std::u16string_view name) const {
  // The strip's default font, not the bar font the name is drawn in later; the cap keeps the
  // difference from mattering.
  int width = 0;
  if (bar_) {
    if (std::unique_ptr<Surface> surface = bar_->CreateSurface()) {
      width = surface->MeasureText(name).width;
    }
  }
  return std::min(width + kTabNamePadding, maxTabWidth_);
}

bool TabList::CreateTab(std::u16string_view name) {
  if (count_ >= kMaxTabs) return false;
  if (FindTab(name) >= 0) return false;

  ChatTab& tab = tabs_[static_cast<size_t>(count_)];
  tab.current = true;
  tab.unread = false;
  tab.kicked = false;
  tab.recentSpeakers.clear();
  tab.name = name;
  tab.width = MeasureTabWidth(name);

  tab.view.reset();
  const Size client = owner_.ClientSize();
  const int top = tabBarHeight_ + 1;
  const int height = client.height - top - owner_.InputHeight();
  tab.view = CreateChatView(owner_.ViewWindows(), Rect{0, top, client.width, top + height});
  tab.lineCount = 0;
  if (tab.view) tab.view->ClearView();

  owner_.FocusInputLine();
  ++count_;
  InvalidateBar();
  return true;
}

bool TabList::RemoveTab(std::u16string_view name) {
  const int index = FindTab(name);
  // Without "System" nothing would be current and every status line would be lost.
  if (index < 0 || IsSystemTab(name)) return false;
  CloseLogFile(tabs_[static_cast<size_t>(index)].name);
  tabs_[static_cast<size_t>(index)].view.reset();
  tabs_[static_cast<size_t>(index)].lineCount = 0;
  // Whole slots move, views with them; the freed last slot becomes fresh, so no view is held
  // by two slots.
  std::move(tabs_.begin() + index + 1, tabs_.begin() + count_, tabs_.begin() + index);
  tabs_[static_cast<size_t>(count_ - 1)] = ChatTab{};
  --count_;
  return true;
}

bool TabList::IsSystemTab(std::u16string_view name) const {
  return NamesMatch(name, kSystemTabName);
}

int TabList::FindTab(std::u16string_view name) const {
  for (int i = 0; i < count_; ++i) {
    if (NamesMatch(tabs_[static_cast<size_t>(i)].name, name)) return i;
  }
  return -1;
}

bool TabList::SelectTab(int index) {
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(count_)) return false;
  ChatTab& chosen = tabs_[static_cast<size_t>(index)];
  const bool wasCurrent = chosen.current;
  for (int i = 0; i < count_; ++i) {
    ChatTab& tab = tabs_[static_cast<size_t>(i)];
    if (tab.current && i != index && tab.view) tab.view->LeaveReading();
    tab.current = false;
    if (tab.view) tab.view->Hide();
  }
  chosen.current = true;
  if (!wasCurrent && chosen.view) chosen.view->ReturnToReading();
  chosen.unread = false;
  currentIndex_ = index;
  InvalidateBar();
  if (chosen.view) chosen.view->Show();
  owner_.UpdateMenus();
  return true;
}

bool TabList::SelectTabByName(std::u16string_view name) {
  for (int i = 0; i < count_; ++i) {
    ChatTab& tab = tabs_[static_cast<size_t>(i)];
    if (NamesMatch(tab.name, name)) {
      if (!tab.current && tab.view) tab.view->ReturnToReading();
      tab.current = true;
      tab.unread = false;
      if (tab.view) tab.view->Show();
      owner_.UpdateMenus();
      currentIndex_ = i;
    } else {
      if (tab.view) tab.view->Hide();
      if (tab.current && tab.view) tab.view->LeaveReading();
      tab.current = false;
    }
  }
  InvalidateBar();
  return true;
}

void TabList::SelectPreviousTab() {
  for (int i = 1; i < count_; ++i) {
    if (tabs_[static_cast<size_t>(i)].current) {
      SelectTab(i - 1);
      return;
    }
  }
}

void TabList::SelectNextTab() {
  for (int i = 0; i + 1 < count_; ++i) {
    if (tabs_[static_cast<size_t>(i)].current) {
      SelectTab(i + 1);
      return;
    }
  }
}

std::u16string TabList::CurrentTabName() const {
  for (int i = 0; i < count_; ++i) {
    if (tabs_[static_cast<size_t>(i)].current) return tabs_[static_cast<size_t>(i)].name;
  }
  return {};
}

ChatView* TabList::CurrentView() const {
  if (currentIndex_ < 0 || currentIndex_ >= count_) return nullptr;
  return tabs_[static_cast<size_t>(currentIndex_)].view.get();
}

std::u16string TabList::TabName(int index) const {
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(count_)) return {};
  return tabs_[static_cast<size_t>(index)].name;
}

bool TabList::AppendToTab(std::u16string_view name, std::u16string_view line) {
  const int index = FindTab(name);
  if (index < 0) return false;
  ChatTab& tab = tabs_[static_cast<size_t>(index)];
  if (tab.view) tab.view->AppendLine(line);
  ++tab.lineCount;
  if (!tab.current && !tab.unread) {
    tab.unread = true;
    InvalidateBar();
  }
  return true;
}

void TabList::NoteSpeaker(std::u16string_view name, std::u16string_view nick) {
  // Enough for completion to offer the lively part of a busy channel first.
  constexpr size_t kKeptSpeakers = 32;
  const int index = FindTab(name);
  if (index < 0 || nick.empty()) return;
  std::vector<std::u16string>& speakers = tabs_[static_cast<size_t>(index)].recentSpeakers;
  std::erase(speakers, nick);
  speakers.insert(speakers.begin(), std::u16string(nick));
  if (speakers.size() > kKeptSpeakers) speakers.pop_back();
}

void TabList::ClearCurrentTab() {
  for (int i = 0; i < count_; ++i) {
    ChatTab& tab = tabs_[static_cast<size_t>(i)];
    if (!tab.current) continue;
    tab.lineCount = 0;
    if (tab.view) tab.view->ClearView();
    const std::u16string name = tab.name;
    AppendToTab(name, FormatSystemNoticeLine(LoadString(kStrTabCleared)));
  }
}

bool TabList::IsTabKicked(std::u16string_view name) const {
  const int index = FindTab(name);
  return index >= 0 && tabs_[static_cast<size_t>(index)].kicked;
}

void TabList::SetTabKicked(std::u16string_view name, bool kicked) {
  const int index = FindTab(name);
  if (index >= 0) tabs_[static_cast<size_t>(index)].kicked = kicked;
}

void TabList::ReloadViewFonts() {
  for (int i = 0; i < count_; ++i) {
    if (ChatView* view = tabs_[static_cast<size_t>(i)].view.get()) view->ReloadFont();
  }
}

void TabList::DestroyAllTabs() {
  for (int i = 0; i < count_; ++i) {
    tabs_[static_cast<size_t>(i)].view.reset();
    tabs_[static_cast<size_t>(i)].lineCount = 0;
  }
  count_ = 0;
}

void TabList::RejoinTabs(IrcSession& session, unsigned codePage) {
  // "JOIN ", the list, CR LF.
  constexpr size_t kMaxJoinList = kMaxIrcLineBytes - 5 - 2;
  std::string list;
  for (int i = 1; i < count_; ++i) {
    std::string channel;
    if (!EncodeText(tabs_[static_cast<size_t>(i)].name, codePage, channel) ||
        !session.IsChannelName(channel) || session.JoinAsked(channel)) {
      continue;
    }
    if (!list.empty() && list.size() + 1 + channel.size() > kMaxJoinList) {
      session.SendJoin(list);
      list.clear();
    }
    if (!list.empty()) list += ',';
    list += channel;
  }
  if (!list.empty()) session.SendJoin(list);
}

}  // namespace zuvek
