#include "qt/input_line_widget.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

#include "qt/qt_text.h"

namespace zuvek {

InputLineWidget::InputLineWidget(InputLineHandlers handlers, QWidget* parent)
    : QLineEdit(parent), handlers_(std::move(handlers)), press_(this, {}, [this](QPoint, QPoint g) {
        if (handlers_.editMenu) handlers_.editMenu({g.x(), g.y()});
      }) {
  // The line is the program's one place for typing; the longest IRC line fits.
  setMaxLength(32767);
  show();
}

std::u16string InputLineWidget::Text() const { return ToU16(text()); }

void InputLineWidget::SetText(std::u16string_view text) {
  // Through the edit history, so a history item can be taken back with Undo as well.
  selectAll();
  insert(ToQString(text));
  end(false);
}

TextSelection InputLineWidget::Selection() const {
  if (!hasSelectedText()) return {cursorPosition(), cursorPosition()};
  return {selectionStart(), selectionEnd()};
}

void InputLineWidget::SetSelection(int start, int end) {
  const int length = static_cast<int>(text().size());
  start = std::clamp(start, 0, length);
  end = std::clamp(end, start, length);
  setSelection(start, end - start);
}

void InputLineWidget::ReplaceSelection(std::u16string_view text) {
  // QLineEdit runs typing and insertions together into one undo step unless the caret moved
  // in between; a move there and back makes this insertion a step of its own.
  if (!hasSelectedText()) {
    const int caret = cursorPosition();
    if (caret > 0) {
      cursorBackward(false);
      cursorForward(false);
    } else if (!QLineEdit::text().isEmpty()) {
      cursorForward(false);
      cursorBackward(false);
    }
  }
  insert(ToQString(text));
}

InputKey InputLineWidget::KeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return InputKey::kEnter;
    case Qt::Key_Left:
      return InputKey::kLeft;
    case Qt::Key_Right:
      return InputKey::kRight;
    case Qt::Key_Up:
      return InputKey::kUp;
    case Qt::Key_Down:
      return InputKey::kDown;
    default:
      return InputKey::kOther;
  }
}

bool InputLineWidget::event(QEvent* event) {
  // Tab would move the focus away from the one place that takes typing.
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(static_cast<QKeyEvent*>(event));
      return true;
    }
  }
  return QLineEdit::event(event);
}

void InputLineWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Back) {
    if (handlers_.back) handlers_.back();
    event->accept();
    return;
  }
  const InputKey key = KeyOf(event->key());
  // Shift+Left and the like keep their editing meaning; only the plain keys are the core's.
  const bool plain = (event->modifiers() & ~(Qt::KeypadModifier)) == Qt::NoModifier;
  if (key != InputKey::kOther && (plain || key == InputKey::kEnter) && handlers_.key &&
      handlers_.key(key)) {
    event->accept();
    return;
  }
  if (key == InputKey::kEnter) {
    event->accept();  // never a line break, whatever happened
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void InputLineWidget::mousePressEvent(QMouseEvent* event) {
  press_.Press(event);
  QLineEdit::mousePressEvent(event);
}

void InputLineWidget::mouseMoveEvent(QMouseEvent* event) {
  press_.Move(event);
  QLineEdit::mouseMoveEvent(event);
}

void InputLineWidget::mouseReleaseEvent(QMouseEvent* event) {
  press_.Release(event);
  QLineEdit::mouseReleaseEvent(event);
}

void InputLineWidget::contextMenuEvent(QContextMenuEvent* event) {
  press_.Cancel();
  QPoint g = event->globalPos();
  if (event->reason() == QContextMenuEvent::Keyboard) {
    g = mapToGlobal(cursorRect().bottomLeft());
  }
  if (handlers_.editMenu) handlers_.editMenu({g.x(), g.y()});
  event->accept();
}

}  // namespace zuvek
