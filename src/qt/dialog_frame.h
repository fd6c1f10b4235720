#pragma once
// What the program's dialogs share: a modal dialog with its caption and a "Done" button at the
// top, maximised on small screens, an optional bar of two soft keys at the bottom (a command
// on the left, a popup on the right), and context menus on a long press or the right button.
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <span>

#include "app/menus.h"
#include "dialogs/dialog_menus.h"
#include "qt/long_press.h"

class QAbstractItemView;
class QVBoxLayout;

namespace zuvek {

// A screen this small shows the program's dialogs full-screen, as the handheld did.
inline constexpr int kSmallScreenWidth = 720;
inline constexpr int kSmallScreenHeight = 720;
bool IsSmallScreen(const QWidget* widget);
// Elsewhere a dialog is at least this large (a phone's screen).
inline constexpr int kDialogWidth = 360;
inline constexpr int kDialogHeight = 480;

// Sizes the dialog (maximised on a small screen) and runs it modally; its result.
int RunModal(QDialog& dialog);

// Adds the menu table's items; a chosen item's command goes to `command`.
void FillDialogMenu(QMenu* menu, std::span<const MenuItem> items,
                    const std::function<void(unsigned)>& command);

// The top of a dialog: its caption in bold and the "Done" button.
class DialogHeader final : public QWidget {
  Q_OBJECT

 public:
  DialogHeader(const QString& caption, QWidget* parent);
  void SetCaption(const QString& caption) { caption_->setText(caption); }
  QLabel* Caption() const { return caption_; }
  QPushButton* DoneButton() const { return done_; }

 private:
  QLabel* caption_;
  QPushButton* done_;
};

// The bottom bar of a dialog with a menu bar.
class DialogKeyBar final : public QWidget {
  Q_OBJECT

 public:
  DialogKeyBar(const DialogMenuBar& bar, std::function<void(unsigned)> command, QWidget* parent);
  QPushButton* LeftKey() const { return left_; }
  QPushButton* RightKey() const { return right_; }
  QMenu* RightMenu() const { return menu_; }
  // Opens the right key's popup just above it.
  void OpenMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* left_;
  QPushButton* right_;
  QMenu* menu_;
};

// Calls `open` with the screen point for a hold (or the right button, or the menu key) on an
// item view; the view's current item is the one under a held point.
class ItemContextMenu final : public QObject {
  Q_OBJECT

 public:
  ItemContextMenu(QAbstractItemView* view, std::function<void(QPoint global)> open);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SelectAt(QPoint local);

  QPointer<QAbstractItemView> view_;
  std::function<void(QPoint)> open_;
  LongPress press_;
};

// Lays the dialog out top to bottom: the header, `body` taking the spare height, and the key
// bar when there is one. The dialog's layout, for any further settings.
QVBoxLayout* LayOutDialog(QDialog* dialog, DialogHeader* header, QWidget* body,
                          DialogKeyBar* keys = nullptr);
QVBoxLayout* LayOutDialog(QDialog* dialog, DialogHeader* header, QLayout* body,
                          DialogKeyBar* keys = nullptr);

// Bold text for a dialog's labels.
void MakeBold(QWidget* widget);

}  // namespace zuvek
