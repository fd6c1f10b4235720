#include "qt/dialog_frame.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "qt/qt_menus.h"
#include "qt/qt_text.h"
#include "qt/soft_key_bar.h"

namespace zuvek {
namespace {

// The dialog's edge-to-edge column with the header on top.
QVBoxLayout* DialogColumn(QDialog* dialog, DialogHeader* header) {
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header);
  return layout;
}

}  // namespace

bool IsSmallScreen(const QWidget* widget) {
  const QScreen* screen = widget != nullptr ? widget->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return false;
  const QSize available = screen->availableSize();
  return available.width() < kSmallScreenWidth || available.height() < kSmallScreenHeight;
}

int RunModal(QDialog& dialog) {
  dialog.setModal(true);
  const QWidget* near = dialog.parentWidget() != nullptr ? dialog.parentWidget() : &dialog;
  QSize size = dialog.sizeHint().expandedTo(QSize(kDialogWidth, kDialogHeight));
  if (const QScreen* screen = near->screen()) size = size.boundedTo(screen->availableSize());
  dialog.resize(size);
  if (IsSmallScreen(near)) dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
  return dialog.exec();
}

void FillDialogMenu(QMenu* menu, std::span<const MenuItem> items,
                    const std::function<void(unsigned)>& command) {
  FillMenu(menu, items, [&command](QMenu* into, const MenuItem& item) {
    QAction* action = into->addAction(ToQString(item.text));
    action->setData(item.command);
    const unsigned number = item.command;
    QObject::connect(action, &QAction::triggered, into, [command, number] {
      if (command) command(number);
    });
  });
}

QVBoxLayout* LayOutDialog(QDialog* dialog, DialogHeader* header, QWidget* body,
                          DialogKeyBar* keys) {
  QVBoxLayout* layout = DialogColumn(dialog, header);
  layout->addWidget(body, 1);
  if (keys != nullptr) layout->addWidget(keys);
  return layout;
}

QVBoxLayout* LayOutDialog(QDialog* dialog, DialogHeader* header, QLayout* body,
                          DialogKeyBar* keys) {
  QVBoxLayout* layout = DialogColumn(dialog, header);
  layout->addLayout(body, 1);
  if (keys != nullptr) layout->addWidget(keys);
  return layout;
}

void MakeBold(QWidget* widget) {
  QFont font = widget->font();
  font.setWeight(QFont::Bold);
  widget->setFont(font);
}

DialogHeader::DialogHeader(const QString& caption, QWidget* parent)
    : QWidget(parent),
      caption_(new QLabel(caption, this)),
      done_(new QPushButton(QStringLiteral("Done"), this)) {
  setObjectName(QStringLiteral("dialogHeader"));
  caption_->setObjectName(QStringLiteral("caption"));
  done_->setObjectName(QStringLiteral("done"));
  // Enter belongs to the dialog's controls (it ends an in-place edit); only a tap is "Done".
  done_->setAutoDefault(false);
  done_->setDefault(false);
  MakeBold(caption_);
  // A long caption in a large font gives way before the buttons do.
  caption_->setMinimumWidth(1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 2, 2);
  layout->addWidget(caption_, 1);
  layout->addWidget(done_);
}

DialogKeyBar::DialogKeyBar(const DialogMenuBar& bar, std::function<void(unsigned)> command,
                           QWidget* parent)
    : QWidget(parent),
      left_(new QPushButton(ToQString(bar.left.text), this)),
      right_(new QPushButton(ToQString(bar.right.text), this)),
      menu_(new QMenu(ToQString(bar.right.text), this)) {
  setObjectName(QStringLiteral("keyBar"));
  left_->setObjectName(QStringLiteral("leftKey"));
  right_->setObjectName(QStringLiteral("rightKey"));
  for (QPushButton* key : {left_, right_}) {
    key->setAutoDefault(false);
    StyleSoftKey(key);
  }
  FillDialogMenu(menu_, bar.right.items, command);
  const unsigned leftCommand = bar.left.command;
  connect(left_, &QPushButton::clicked, this, [command, leftCommand] {
    if (command) command(leftCommand);
  });
  connect(right_, &QPushButton::clicked, this, &DialogKeyBar::OpenMenu);

  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(SoftKeyBarHeight(left_->font()));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(left_);
  layout->addStretch(1);
  layout->addWidget(right_);
}

void DialogKeyBar::paintEvent(QPaintEvent*) { PaintSoftKeyBar(*this); }

void DialogKeyBar::OpenMenu() {
  const QSize size = menu_->sizeHint();
  const QPoint topRight = right_->mapToGlobal(QPoint(right_->width(), 0));
  menu_->popup(QPoint(topRight.x() - size.width(), topRight.y() - size.height()));
}

ItemContextMenu::ItemContextMenu(QAbstractItemView* view, std::function<void(QPoint)> open)
    : QObject(view),
      view_(view),
      open_(std::move(open)),
      press_(this, {}, [this](QPoint local, QPoint global) {
        SelectAt(local);
        if (open_) open_(global);
      }) {
  view->viewport()->installEventFilter(this);
}

void ItemContextMenu::SelectAt(QPoint local) {
  if (!view_) return;
  const QModelIndex index = view_->indexAt(local);
  if (index.isValid()) view_->setCurrentIndex(index);
}

bool ItemContextMenu::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    // The view handles the presses too: a tap still selects, a drag still scrolls.
    case QEvent::MouseButtonPress:
      press_.Press(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseMove:
      press_.Move(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseButtonRelease:
      press_.Release(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::ContextMenu: {
      press_.Cancel();
      auto* menuEvent = static_cast<QContextMenuEvent*>(event);
      SelectAt(menuEvent->pos());
      if (open_) open_(menuEvent->globalPos());
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zuvek
