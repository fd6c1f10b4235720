#pragma once
// The bar along the bottom of the window: "Commands" on the left and "Menu" on the right, each
// opening its popup of menu 101 just above the bar, as a handheld's two soft keys do.
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace zuvek {

// The soft keys' own look, the same in every palette: white bold names on a blue bar. The
// main window's bar and the dialogs' key bars share it.
void StyleSoftKey(QPushButton* key);
void PaintSoftKeyBar(QWidget& bar);
// The bar's height for the keys' font.
int SoftKeyBarHeight(const QFont& keyFont);

class SoftKeyBar final : public QWidget {
  Q_OBJECT

 public:
  explicit SoftKeyBar(QWidget* parent);

  void SetMenus(QMenu* left, QMenu* right);
  // Opens the left ("Commands") or right ("Menu") popup above its key.
  void OpenLeft() { Open(left_, leftMenu_, false); }
  void OpenRight() { Open(right_, rightMenu_, true); }

  QPushButton* LeftKey() const { return left_; }
  QPushButton* RightKey() const { return right_; }
  // The bar's height for the font in use.
  int PreferredHeight() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Open(QPushButton* key, QMenu* menu, bool alignRight);

  QPushButton* left_;
  QPushButton* right_;
  QPointer<QMenu> leftMenu_;
  QPointer<QMenu> rightMenu_;
};

}  // namespace zuvek
