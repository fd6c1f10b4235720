#pragma once
// The input line: a QLineEdit that follows the core's key rules (Enter sends, Left and Right
// switch tabs only while empty, Up and Down scroll the chat view, Tab completes, and the
// desktop's keys in the binding table) and opens the "Edit" menu
// on a hold, the right button or the menu key. Every insertion goes through QLineEdit's own
// undo stack. Pasted and dropped text goes to the core, so that line breaks never turn into
// blanks the line shows but does not send.
#include <QLineEdit>
#include <functional>

#include "input/input_aids.h"
#include "ports/input_line.h"
#include "qt/long_press.h"

namespace zuvek {

struct InputLineHandlers {
  // A key the core may take; true when it did (the line then does nothing with it).
  std::function<bool(InputKey key)> key;
  // The "Edit" menu at a screen point.
  std::function<void(Point screen)> editMenu;
  // The hardware Back key.
  std::function<void()> back;
  // Text pasted or dropped into the line, line breaks and all: the core decides whether it
  // goes into the line or out as lines of its own. Without it the line inserts the text.
  std::function<void(std::u16string_view text)> paste;
};

class InputLineWidget final : public QLineEdit, public InputLine {
  Q_OBJECT

 public:
  InputLineWidget(InputLineHandlers handlers, QWidget* parent);

  std::u16string Text() const override;
  void SetText(std::u16string_view text) override;
  TextSelection Selection() const override;
  void SetSelection(int start, int end) override;
  void ReplaceSelection(std::u16string_view text) override;
  bool CanUndo() const override { return isUndoAvailable(); }
  void Undo() override { undo(); }
  void Cut() override { cut(); }
  void Copy() override { copy(); }
  // The clipboard's text, for the menus and the keys; every way of pasting ends in PasteText.
  void Paste() override;
  // The primary selection (the X11 middle button), where the platform has one.
  void PasteSelection();
  void SetFocus() override { setFocus(Qt::OtherFocusReason); }

  static InputKey KeyOf(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void PasteText(const QString& text);

  InputLineHandlers handlers_;
  LongPress press_;
};

}  // namespace zuvek
