#pragma once
// The first start's page: nickname, network list with "Other server...", channel, and
// "Connect" (Enter) or "Later" (Escape).
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "dialogs/start_page.h"

namespace zuvek {

class StartPageDialog final : public QDialog {
  Q_OBJECT

 public:
  StartPageDialog(CStartPage& logic, QWidget* parent);

  QLineEdit* Nick() const { return nick_; }
  QListWidget* Networks() const { return networks_; }
  QLineEdit* Host() const { return host_; }
  QLineEdit* Port() const { return port_; }
  QCheckBox* Secure() const { return secure_; }
  QLineEdit* Channel() const { return channel_; }
  QLabel* Problem() const { return problem_; }
  QPushButton* ConnectButton() const { return connect_; }
  QPushButton* LaterButton() const { return later_; }

 public Q_SLOTS:
  void accept() override;

 private:
  void ShowOtherServer();

  CStartPage& logic_;
  QLineEdit* nick_;
  QListWidget* networks_;
  QLineEdit* host_;
  QLineEdit* port_;
  QCheckBox* secure_;
  QLineEdit* channel_;
  QLabel* problem_;
  QPushButton* connect_;
  QPushButton* later_;
};

}  // namespace zuvek
