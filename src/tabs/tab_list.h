#pragma once
// The tabs of the main window: "System" first, then one per channel and private conversation,
// at most kMaxTabs. Each tab owns its chat view; the list keeps what the tab strip draws.
// Event handlers, the command line and the menu commands address tabs by name (without regard
// to letter case); the keyboard and the strip by index. User-interface thread only.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ports/tab_strip_window.h"
#include "view/chat_view.h"
#include "ports/surface.h"

namespace zuvek {

class IrcSession;

inline constexpr int kMaxTabs = 10;
inline constexpr std::u16string_view kSystemTabName = u"System";

// The tab strip's two metrics before the strip exists.
inline constexpr int kDefaultMaxTabWidth = 44;
inline constexpr int kDefaultTabBarHeight = 18;

struct ChatTab {
  std::u16string name;
  bool current = false;
  bool unread = false;  // a line arrived while the tab was not current: the name is red
  bool kicked = false;  // closing the tab removes it at once instead of sending PART
  int width = 0;        // pixels on the strip, fixed when the tab is created
  int lineCount = 0;    // lines appended since the tab was created or cleared
  // Who spoke here lately, newest first (nickname completion offers them first).
  std::vector<std::u16string> recentSpeakers;
  std::unique_ptr<ChatView> view;
};

// What the list needs of the main window.
class TabListOwner {
 public:
  virtual ~TabListOwner() = default;
  // Makes the windows of new chat views, as children of the main window.
  virtual ViewWindowFactory& ViewWindows() = 0;
  // The main window's client area as measured at its creation, and the input line's height:
  // new views fill the space between the strip and the input line.
  virtual Size ClientSize() = 0;
  virtual int InputHeight() = 0;
  virtual void FocusInputLine() = 0;
  // The menu bar follows the current tab (UpdateMenus).
  virtual void UpdateMenus() = 0;
};

class TabList {
 public:
  explicit TabList(TabListOwner& owner);
  ~TabList();
  TabList(const TabList&) = delete;
  TabList& operator=(const TabList&) = delete;

  TabListOwner& Owner() const { return owner_; }

  // ---- The strip (see tab_bar.h for creating, painting and hit-testing it) ----
  void AttachBar(std::unique_ptr<TabStripWindow> window, FontDescription barFont, int maxTabWidth,
                 int tabBarHeight);
  // Destroys the strip window; the metrics stay as they were.
  void DestroyBar();
  TabStripWindow* BarWindow() const { return bar_.get(); }
  const FontDescription& BarFont() const { return barFont_; }
  int MaxTabWidth() const { return maxTabWidth_; }
  int TabBarHeight() const { return tabBarHeight_; }
  // Marks the strip for repainting (nothing while there is no strip).
  void InvalidateBar();

  // ---- Tabs ----
  // Adds a tab at the end, current (without clearing the others' flag: callers select it by
  // name next) and with a fresh view; false when kMaxTabs exist or the name is taken.
  bool CreateTab(std::u16string_view name);
  // Destroys the tab and its view and moves the later tabs left; the caller selects another.
  // False when no tab has the name, and always for "System", which no path may remove.
  bool RemoveTab(std::u16string_view name);
  // The first tab with that name without regard to case, or -1.
  int FindTab(std::u16string_view name) const;
  int TabCount() const { return count_; }
  // The name is that of the "System" tab, without regard to case.
  bool IsSystemTab(std::u16string_view name) const;

  // False when index is not that of a tab.
  bool SelectTab(int index);
  // Makes the tab of that name current; with no such tab every view ends hidden and no tab is
  // current (the current index keeps its value). Always true.
  bool SelectTabByName(std::u16string_view name);
  // One tab left or right; never wraps.
  void SelectPreviousTab();
  void SelectNextTab();

  // The first tab with `current` set, or "".
  std::u16string CurrentTabName() const;
  // The view of the tab at the current index, or null.
  ChatView* CurrentView() const;
  int CurrentIndex() const { return currentIndex_; }
  // "" when index is not that of a tab.
  std::u16string TabName(int index) const;
  // Slots 0 to kMaxTabs - 1, in use or not (the strip reads them).
  const ChatTab& Tab(int index) const { return tabs_.at(static_cast<size_t>(index)); }

  // Appends the markup line to the tab's view and marks a tab that is not current unread;
  // false (the line dropped) when no tab has the name.
  bool AppendToTab(std::u16string_view name, std::u16string_view line);
  // `nick` spoke in the tab: it becomes the first of its recent speakers.
  void NoteSpeaker(std::u16string_view name, std::u16string_view nick);
  // Empties the current tab's view and writes "Current tab has been cleared." into it.
  void ClearCurrentTab();

  // A name no tab has reads as false; setting it does nothing.
  bool IsTabKicked(std::u16string_view name) const;
  void SetTabKicked(std::u16string_view name, bool kicked);

  // Every view reloads its font from the settings and re-measures its lines.
  void ReloadViewFonts();
  // Shutdown: destroys every view; the count becomes 0.
  void DestroyAllTabs();
  // Joins every tab whose name is a channel name on the session's server (query tabs and
  // "System" are skipped) that the connection has not asked to join yet (an after-connect
  // "/join" may have), as comma lists that each fit one line; names converted to `codePage`; a
  // name the code page cannot be had for is skipped.
  void RejoinTabs(IrcSession& session, unsigned codePage);

 private:
  bool NamesMatch(std::u16string_view a, std::u16string_view b) const;
  int MeasureTabWidth(std::u16string_view name) const;

  TabListOwner& owner_;
  std::unique_ptr<TabStripWindow> bar_;
  int currentIndex_ = 0;
  std::array<ChatTab, kMaxTabs> tabs_;
  FontDescription barFont_;
  int maxTabWidth_ = kDefaultMaxTabWidth;
  int tabBarHeight_ = kDefaultTabBarHeight;
  int count_ = 0;
};

}  // namespace zuvek
