#include "qt/input_line_widget.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <limits>

#include "qt/qt_text.h"

namespace zuvek {

InputLineWidget::InputLineWidget(InputLineHandlers handlers, QWidget* parent)
    : QLineEdit(parent), handlers_(std::move(handlers)), press_(this, {}, [this](QPoint, QPoint g) {
        if (handlers_.editMenu) handlers_.editMenu({g.x(), g.y()});
      }) {
  // The line is the program's one place for typing: nothing typed or pasted is cut, a message
  // too long for one IRC line goes out in several.
  setMaxLength(std::numeric_limits<int>::max());
  setAccessibleName(QStringLiteral("Message"));
  show();
}

std::u16string InputLineWidget::Text() const { return ToU16(text()); }

void InputLineWidget::SetText(std::u16string_view text) {
  // Through the edit history, so a history item can be taken back with Undo as well.
  selectAll();
  insert(ToQString(text));
  end(false);
}

void InputLineWidget::Paste() { PasteText(QGuiApplication::clipboard()->text(QClipboard::Clipboard)); }

void InputLineWidget::PasteSelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->supportsSelection()) PasteText(clipboard->text(QClipboard::Selection));
}

void InputLineWidget::PasteText(const QString& text) {
  if (isReadOnly()) return;
  if (handlers_.paste) {
    handlers_.paste(ToU16(text));
  } else {
    insert(text);
  }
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

namespace {

// The keys the core takes from the line, with the modifiers that must be held exactly (the
// keypad flag aside); Shift+Left and the like keep their editing meaning.
struct KeyBinding {
  int key;
  Qt::KeyboardModifiers modifiers;
  InputKey input;
};

const KeyBinding kKeyBindings[] = {
    {Qt::Key_Return, Qt::NoModifier, InputKey::kEnter},
    {Qt::Key_Enter, Qt::NoModifier, InputKey::kEnter},
    {Qt::Key_Left, Qt::NoModifier, InputKey::kLeft},
    {Qt::Key_Right, Qt::NoModifier, InputKey::kRight},
    {Qt::Key_Up, Qt::NoModifier, InputKey::kUp},
    {Qt::Key_Down, Qt::NoModifier, InputKey::kDown},
    {Qt::Key_Tab, Qt::NoModifier, InputKey::kComplete},
    {Qt::Key_PageUp, Qt::NoModifier, InputKey::kPageUp},
    {Qt::Key_PageDown, Qt::NoModifier, InputKey::kPageDown},
    {Qt::Key_Home, Qt::ControlModifier, InputKey::kTop},
    {Qt::Key_End, Qt::ControlModifier, InputKey::kBottom},
    {Qt::Key_Up, Qt::ControlModifier, InputKey::kOlderLine},
    {Qt::Key_Down, Qt::ControlModifier, InputKey::kNewerLine},
    {Qt::Key_Tab, Qt::ControlModifier, InputKey::kNextTab},
    {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, InputKey::kPreviousTab},
    {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, InputKey::kPreviousTab},
    {Qt::Key_W, Qt::ControlModifier, InputKey::kCloseTab},
    {Qt::Key_F, Qt::ControlModifier, InputKey::kFind},
    {Qt::Key_C, Qt::ControlModifier, InputKey::kCopy},
};

}  // namespace

InputKey InputLineWidget::KeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
  modifiers &= ~Qt::KeypadModifier;
  if (modifiers == Qt::AltModifier && qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9) {
    return static_cast<InputKey>(static_cast<int>(InputKey::kTab1) + (qtKey - Qt::Key_1));
  }
  for (const KeyBinding& binding : kKeyBindings) {
    if (binding.key == qtKey && binding.modifiers == modifiers) return binding.input;
  }
  // Enter sends whatever is held with it; it never breaks the line.
  if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) return InputKey::kEnter;
  return InputKey::kOther;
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
  if (event->matches(QKeySequence::Paste)) {  // Ctrl+V, Shift+Insert
    Paste();
    event->accept();
    return;
  }
  const InputKey key = KeyOf(event->key(), event->modifiers());
  if (key != InputKey::kOther && handlers_.key && handlers_.key(key)) {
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
  // The middle button pastes the selection where the press put the caret.
  if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
    deselect();
    PasteSelection();
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void InputLineWidget::dropEvent(QDropEvent* event) {
  const QString text = event->mimeData() != nullptr ? event->mimeData()->text() : QString();
  // One line is dropped as the line does it (text dragged within it moves); several lines are a
  // paste at the drop point.
  const bool lines = text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
  if (isReadOnly() || !lines) {
    QLineEdit::dropEvent(event);
    return;
  }
  setCursorPosition(cursorPositionAt(event->position().toPoint()));
  event->setDropAction(Qt::CopyAction);
  event->accept();
  PasteText(text);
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
