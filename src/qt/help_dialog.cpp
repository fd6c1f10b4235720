#include "qt/help_dialog.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

namespace zuvek {

HelpDialog::HelpDialog(const QString& path, QWidget* parent)
    : QDialog(parent),
      header_(new DialogHeader(QStringLiteral("Quick Help"), this)),
      page_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("quickHelp"));
  page_->setObjectName(QStringLiteral("page"));
  // Addresses outside the page go to the desktop's browser, when there is one.
  page_->setOpenExternalLinks(true);
  const QFileInfo file(path);
  if (file.isFile() && file.isReadable()) {
    page_->setSource(QUrl::fromLocalFile(file.absoluteFilePath()), QTextDocument::HtmlResource);
    if (!page_->documentTitle().isEmpty()) header_->SetCaption(page_->documentTitle());
  } else {
    page_->setPlainText(QStringLiteral("The help page could not be read: ") + path);
  }
  setWindowTitle(header_->Caption()->text());
  LayOutDialog(this, header_, page_);
  connect(header_->DoneButton(), &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace zuvek
