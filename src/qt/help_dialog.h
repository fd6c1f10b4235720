#pragma once
// Quick Help: the help page in a window of the program's own, so that it needs no browser or
// desktop launcher. The page is shown read-only with its links followed in place; "Done"
// closes the window.
#include <QDialog>
#include <QString>

#include "qt/dialog_frame.h"

class QTextBrowser;

namespace zuvek {

class HelpDialog final : public QDialog {
  Q_OBJECT

 public:
  // `path` is the page's file; one that cannot be read shows where it was looked for.
  HelpDialog(const QString& path, QWidget* parent);

  DialogHeader* Header() const { return header_; }
  QTextBrowser* Page() const { return page_; }

 private:
  DialogHeader* header_;
  QTextBrowser* page_;
};

}  // namespace zuvek
