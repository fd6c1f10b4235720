#pragma once
// The window of one chat view: paints the view through a QtSurface, carries its own vertical
// scroll bar (range 0-100, page and position as the view sets them) and turns taps of a finger
// or a stylus into "insert this word" and their holds into "show the Tab menu" requests to the
// main window; a mouse clicks, selects words and lines, and pastes with the middle button.
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "qt/accessibility.h"
#include "qt/long_press.h"
#include "view/chat_view.h"
#include "ports/view_window.h"

namespace zuvek {

struct ChatViewRequests {
  // A tapped word and one blank, for the input line (InsertTextRequest).
  std::function<void(std::u16string_view text)> insertText;
  // The "Tab" menu at a screen point (TabMenuRequest).
  std::function<void(Point screen)> tabMenu;
  // A link was clicked: what it opens.
  std::function<void(std::u16string_view target)> openLink;
  // A drag or a double or triple click selected text: it goes to the primary selection.
  std::function<void(std::u16string_view text)> selected;
  // The middle button: the primary selection goes into the input line.
  std::function<void()> pasteSelection;
};

class ChatViewWidget final : public QWidget, public ViewWindow {
  Q_OBJECT

 public:
  ChatViewWidget(ChatView& view, ChatViewRequests requests, QWidget* parent);
  ~ChatViewWidget() override;

  // ViewWindow. Repaint asks for a paint rather than painting at once, and at most one a
  // frame: a flood of lines costs some 60 paints a second however fast they come, and the
  // latest state is always what reaches the screen.
  void Repaint() override;
  std::unique_ptr<Surface> CreateSurface() override;
  Size ClientSize() const override;
  void SetScrollPage(int page) override;
  int ScrollPage() const override;
  void SetScrollPosition(int position, bool redraw) override;
  void Show() override { show(); }
  void Hide() override { hide(); }
  void Move(const Rect& placement) override;
  void LineAppended() override { AnnounceNewestLine(*this); }

  QScrollBar* ScrollBar() const { return bar_; }
  ChatView& View() const { return view_; }
  // Paints whatever is pending now (tests, screenshots).
  int PaintCount() const { return paints_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnBarAction(int action);
  void ReportSize();
  void Click(QPoint point, int count);
  void Hold(QPoint local, QPoint global);
  // 1 for a press, 2 for a double click, 3 for a press soon after a double click.
  int ClickCount(const QMouseEvent& event);

  ChatView& view_;
  ChatViewRequests requests_;
  QScrollBar* bar_;
  // A finger's or a stylus's presses: taps and holds.
  LongPress press_;
  PointerKind pointer_ = PointerKind::kMouse;  // of the press being handled
  // A mouse's single press, which clicks when let go where it was.
  bool mousePressed_ = false;
  QPoint doubleClickAt_;
  ulong doubleClickTime_ = 0;
  bool doubleClicked_ = false;
  // A press that moved further than a tap may becomes a selection from where it began.
  QPoint pressedAt_;
  bool selecting_ = false;
  Size reported_{-1, -1};
  int wheelRemainder_ = 0;
  int paints_ = 0;
  QElapsedTimer sincePaint_;
  QTimer nextFrame_;
};

}  // namespace zuvek
