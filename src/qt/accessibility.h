#pragma once
// What a screen reader sees of the main window: the chat view as read-only text of its kept
// lines (each as shown: time, speaker, text), the newest line announced as it arrives, and
// the tab strip as a list of page tabs with their names, the current one and the unread ones.
// The state is read from the core's objects on every question; nothing is copied.
#include <functional>

class QAccessibleEvent;

namespace zuvek {

class ChatViewWidget;
class TabStripWidget;

// Teaches Qt's accessibility the chat view and the tab strip; once is enough, again is harmless.
void InstallAccessibility();

// Events go out only while a reader listens (they cost a pass over the view's text), and Qt
// drops them on a platform without a bridge to one (offscreen). A set observer gets every
// event instead of Qt; an empty one ends that.
void ObserveAccessibilityEvents(std::function<void(QAccessibleEvent* event)> observer);

// A line was appended to the view: a screen reader hears it when the view is the one shown.
void AnnounceNewestLine(ChatViewWidget& widget);

// The strip's tabs may have changed (a name, the current one, an unread mark, the count).
void NoteTabsChanged(TabStripWidget& strip);

}  // namespace zuvek
