#include "qt/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>

#include "qt/qt_text.h"

namespace zuvek {

FindBar::FindBar(FindBarHandlers handlers, QWidget* parent)
    : QWidget(parent),
      handlers_(std::move(handlers)),
      query_(new QLineEdit(this)),
      status_(new QLabel(this)) {
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 2, 0);
  layout->setSpacing(4);
  query_->setObjectName(QStringLiteral("findQuery"));
  query_->setPlaceholderText(QStringLiteral("Find"));
  query_->setAccessibleName(QStringLiteral("Find in tab"));
  query_->installEventFilter(this);
  status_->setObjectName(QStringLiteral("findStatus"));
  // Room for the longest status, so the count never jumps about or gets cut.
  status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance(QStringLiteral("No matches")) + 4);
  status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(query_, 1);
  layout->addWidget(status_);
  connect(query_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (handlers_.search) handlers_.search(ToU16(text));
    ShowStatus();
  });
  hide();
}

void FindBar::Open() {
  show();
  raise();
  query_->setFocus(Qt::ShortcutFocusReason);
  query_->selectAll();
  if (handlers_.search) handlers_.search(ToU16(query_->text()));
  ShowStatus();
}

void FindBar::Close() {
  if (!isVisible()) return;
  hide();
  if (handlers_.closed) handlers_.closed();
}

void FindBar::ShowStatus() {
  status_->setText(handlers_.status ? ToQString(handlers_.status()) : QString());
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != query_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool shift = key->modifiers() & Qt::ShiftModifier;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F3:
      if (handlers_.step) handlers_.step(!shift);
      ShowStatus();
      return true;
    case Qt::Key_Escape:
      Close();
      return true;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

}  // namespace zuvek
