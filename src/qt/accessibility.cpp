#include "qt/accessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>
#include <map>

#include "qt/chat_view_widget.h"
#include "qt/tab_strip_widget.h"
#include "tabs/tab_bar.h"

namespace zuvek {
namespace {

std::function<void(QAccessibleEvent*)>& Observer() {
  static std::function<void(QAccessibleEvent*)> observer;
  return observer;
}

bool Listening() { return Observer() || QAccessible::isActive(); }

void Send(QAccessibleEvent& event) {
  if (Observer()) {
    Observer()(&event);
  } else {
    QAccessible::updateAccessibility(&event);
  }
}

// The kept lines as plain text, a line feed after each but the last; offsets are UTF-16, as
// those of TextPoint.
QString ViewText(const ChatView& view) {
  QString text;
  for (const ViewLine& line : view.Lines()) {
    if (&line != &view.Lines().front()) text += u'\n';
    text += QString::fromStdU16String(PlainTextOfMarkup(line.Text()));
  }
  return text;
}

// Where each kept line starts in ViewText.
std::vector<int> LineStarts(const ChatView& view) {
  std::vector<int> starts;
  int start = 0;
  for (const ViewLine& line : view.Lines()) {
    starts.push_back(start);
    start += static_cast<int>(PlainTextOfMarkup(line.Text()).size()) + 1;
  }
  return starts;
}

class ChatViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ChatViewAccessible(ChatViewWidget* widget)
      : QAccessibleWidget(widget, QAccessible::EditableText, QStringLiteral("Chat")) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    return state;
  }

  // The text interface.
  QString text(int start, int end) const override {
    return ViewText(View()).mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(ViewText(View()).size()); }

  int selectionCount() const override { return View().HasSelection() ? 1 : 0; }
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !View().HasSelection()) return;
    const std::vector<int> starts = LineStarts(View());
    const TextRange& range = View().Selection();
    *start = starts.at(static_cast<size_t>(range.begin.line)) + range.begin.offset;
    *end = starts.at(static_cast<size_t>(range.end.line)) + range.end.offset;
  }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override {
    View().ClearSelection();
    Widget()->update();
  }
  void setSelection(int, int start, int end) override {
    View().SelectRange({PointOf(start), PointOf(end)});
    Widget()->update();
  }

  // The view has no caret: the reader's place is the end, where the news arrives.
  int cursorPosition() const override { return characterCount(); }
  void setCursorPosition(int) override {}

  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint& screen) const override {
    const QPoint local = Widget()->mapFromGlobal(screen);
    const std::optional<TextPoint> at = View().TextPointAt({local.x(), local.y()});
    if (!at) return -1;
    return LineStarts(View()).at(static_cast<size_t>(at->line)) + at->offset;
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = 0;
    *end = std::max(offset, characterCount());
    return {};
  }

 private:
  ChatViewWidget* Widget() const { return static_cast<ChatViewWidget*>(widget()); }
  ChatView& View() const { return Widget()->View(); }

  // The line and offset of a ViewText offset (past the end: the end of the last line).
  TextPoint PointOf(int offset) const {
    const std::vector<int> starts = LineStarts(View());
    TextPoint point;
    for (size_t i = 0; i < starts.size() && starts[i] <= offset; ++i) {
      point = {static_cast<int>(i), offset - starts[i]};
    }
    if (!starts.empty() && point.line == static_cast<int>(starts.size()) - 1) {
      const auto last = static_cast<int>(PlainTextOfMarkup(View().Lines().back().Text()).size());
      point.offset = std::min(point.offset, last);
    }
    return point;
  }
};

class TabAccessible;

class TabStripAccessible final : public QAccessibleWidget {
 public:
  explicit TabStripAccessible(TabStripWidget* strip)
      : QAccessibleWidget(strip, QAccessible::PageTabList, QStringLiteral("Tabs")) {}
  ~TabStripAccessible() override;

  int childCount() const override { return Tabs().TabCount(); }
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = Strip()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i) {
      if (TabRect(i).contains(local)) return child(i);
    }
    return nullptr;
  }

  TabStripWidget* Strip() const { return static_cast<TabStripWidget*>(widget()); }
  const TabList& Tabs() const { return Strip()->Tabs(); }
  // The box of tab `index` in the strip's coordinates.
  QRect TabRect(int index) const {
    return {TabLeft(Tabs(), index, Strip()->width()), 0, Tabs().Tab(index).width,
            Tabs().TabBarHeight()};
  }
  // Tells the readers what changed since it was last asked.
  void Update();

 private:
  struct Seen {
    std::u16string name;
    bool current = false;
    bool unread = false;
  };
  mutable std::map<int, QAccessible::Id> tabs_;
  std::vector<Seen> seen_;
};

class TabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TabAccessible(TabStripWidget* strip, int index) : strip_(strip), index_(index) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  bool isValid() const override { return strip_ && index_ < strip_->Tabs().TabCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return strip_ ? strip_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(strip_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text type) const override {
    if (type != QAccessible::Name || !isValid()) return {};
    const ChatTab& tab = strip_->Tabs().Tab(index_);
    QString name = QString::fromStdU16String(tab.name);
    // The strip shows it in red; a reader hears it with the name.
    if (tab.unread) name += QStringLiteral(" (unread)");
    return name;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    if (!isValid()) {
      state.invisible = true;
      return state;
    }
    state.selected = strip_->Tabs().Tab(index_).current;
    return state;
  }
  QRect rect() const override {
    if (!isValid()) return {};
    auto* parent = static_cast<TabStripAccessible*>(QAccessible::queryAccessibleInterface(strip_));
    const QRect box = parent->TabRect(index_);
    return {strip_->mapToGlobal(box.topLeft()), box.size()};
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction() && isValid()) strip_->PressTab(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<TabStripWidget> strip_;
  int index_;
};

TabStripAccessible::~TabStripAccessible() {
  for (const auto& [index, id] : tabs_) QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* TabStripAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  // Objectless interfaces live in Qt's cache; one per slot, kept as long as the strip.
  auto it = tabs_.find(index);
  if (it == tabs_.end()) {
    auto* tab = new TabAccessible(Strip(), index);
    it = tabs_.emplace(index, QAccessible::registerAccessibleInterface(tab)).first;
  }
  return QAccessible::accessibleInterface(it->second);
}

int TabStripAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (!child || child->role() != QAccessible::PageTab) return -1;
  for (const auto& [index, id] : tabs_) {
    if (QAccessible::accessibleInterface(id) == child) return index < childCount() ? index : -1;
  }
  return -1;
}

void TabStripAccessible::Update() {
  std::vector<Seen> now;
  for (int i = 0; i < Tabs().TabCount(); ++i) {
    const ChatTab& tab = Tabs().Tab(i);
    now.push_back({tab.name, tab.current, tab.unread});
  }
  if (now.size() != seen_.size()) {
    QAccessibleEvent reorder(Strip(), QAccessible::ObjectReorder);
    Send(reorder);
  }
  for (size_t i = 0; i < now.size(); ++i) {
    const Seen before = i < seen_.size() ? seen_[i] : Seen{};
    QAccessibleInterface* tab = child(static_cast<int>(i));
    if (before.name != now[i].name || before.unread != now[i].unread) {
      QAccessibleEvent named(tab, QAccessible::NameChanged);
      Send(named);
    }
    if (before.current != now[i].current) {
      QAccessible::State changed;
      changed.selected = true;
      QAccessibleStateChangeEvent selected(tab, changed);
      Send(selected);
    }
  }
  seen_ = std::move(now);
}

QAccessibleInterface* Factory(const QString& key, QObject* object) {
  if (key == QLatin1String(ChatViewWidget::staticMetaObject.className())) {
    return new ChatViewAccessible(static_cast<ChatViewWidget*>(object));
  }
  if (key == QLatin1String(TabStripWidget::staticMetaObject.className())) {
    return new TabStripAccessible(static_cast<TabStripWidget*>(object));
  }
  return nullptr;
}

}  // namespace

void ObserveAccessibilityEvents(std::function<void(QAccessibleEvent*)> observer) {
  Observer() = std::move(observer);
}

void InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

void AnnounceNewestLine(ChatViewWidget& widget) {
  const ChatView& view = widget.View();
  if (!Listening() || !widget.isVisible() || view.Lines().empty()) return;
  const std::vector<int> starts = LineStarts(view);
  const QString line = QString::fromStdU16String(PlainTextOfMarkup(view.Lines().back().Text()));
  // The text gains a line feed and the line after what was the last line.
  const int position = starts.size() > 1 ? starts.back() - 1 : 0;
  QAccessibleTextInsertEvent inserted(&widget, position,
                                      starts.size() > 1 ? QLatin1Char('\n') + line : line);
  Send(inserted);
}

void NoteTabsChanged(TabStripWidget& strip) {
  if (!Listening()) return;
  auto* accessible =
      dynamic_cast<TabStripAccessible*>(QAccessible::queryAccessibleInterface(&strip));
  if (accessible) accessible->Update();
}

}  // namespace zuvek
