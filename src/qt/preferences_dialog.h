#pragma once
// The "Preferences" sheet: one tab per page of the logic (PreferencesSheet), in its order.
// A page is started the first time its tab is shown; "Done" copies what the controls show
// into the started pages and confirms them, unless a nickname or user name is refused (the
// reason stands beside the field meanwhile); Cancel and Escape write nothing (a server switch
// has already taken effect).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <optional>

#include "dialogs/preferences_sheet.h"
#include "qt/dialog_frame.h"

namespace zuvek {

// The desktop's file chooser for existing files.
class QtFileChooser final : public FileChooser {
 public:
  explicit QtFileChooser(QWidget* owner) : owner_(owner) {}
  std::optional<std::u16string> ChooseFile(const std::vector<FileFilter>& filters) override;

 private:
  QPointer<QWidget> owner_;
};

class PreferencesDialog final : public QDialog {
  Q_OBJECT

 public:
  // Without a chooser of its own, the sheet asks the desktop's, owned by the sheet.
  PreferencesDialog(PreferencesSheet& sheet, FileChooser* chooser, QWidget* parent);

  QTabWidget* Tabs() const { return tabs_; }
  DialogHeader* Header() const { return header_; }
  QPushButton* CancelButton() const { return cancel_; }
  QScrollArea* ServerScroll() const { return serverScroll_; }

  // The keyboard was shown, hidden or moved (also called by tests with a state of their own).
  void OnInputPanelChange(const std::optional<InputPanelState>& panel);

 public Q_SLOTS:
  void accept() override;
  void reject() override;

 private:
  QWidget* BuildUser();
  QWidget* BuildServer();
  QWidget* BuildNotifications();
  QWidget* BuildMisc();
  QWidget* BuildIdent();
  void PageShown(int index);
  void ShowPage(PreferencesPageId page);
  void ReadPage(PreferencesPageId page);
  void ShowServer();
  void ShowPasswordNote();
  void ServerChosen(int index);
  void LimitAfterConnect();
  void Browse(SoundButton button);
  void BrowseCertificate(CertificateButton button);
  void FollowInputPanel();
  void ShowNameRefusals();

  PreferencesSheet& sheet_;
  QtFileChooser ownChooser_;
  FileChooser& chooser_;
  DialogHeader* header_;
  QPushButton* cancel_;
  QTabWidget* tabs_;

  // User
  QLineEdit* nick_ = nullptr;
  QLineEdit* userName_ = nullptr;
  QLineEdit* fullName_ = nullptr;
  QLineEdit* email_ = nullptr;
  QLabel* nickRefusal_ = nullptr;
  QLabel* userNameRefusal_ = nullptr;
  // Server
  QScrollArea* serverScroll_ = nullptr;
  QComboBox* serverList_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* passwordNote_ = nullptr;
  QComboBox* codePage_ = nullptr;
  QCheckBox* secure_ = nullptr;
  QPushButton* forgetCertificate_ = nullptr;
  QPlainTextEdit* afterConnect_ = nullptr;
  QLineEdit* account_ = nullptr;
  QLineEdit* accountPassword_ = nullptr;
  QLineEdit* clientCert_ = nullptr;
  QPushButton* certBrowse_ = nullptr;
  QLineEdit* clientKey_ = nullptr;
  QPushButton* keyBrowse_ = nullptr;
  QCheckBox* continueWithoutLogin_ = nullptr;
  QCheckBox* allowPlainLogin_ = nullptr;
  QString afterConnectAccepted_;
  bool showingServer_ = false;
  // Notifications
  QCheckBox* newMsgSound_ = nullptr;
  QLineEdit* sndFile_ = nullptr;
  QPushButton* sndBrowse_ = nullptr;
  QCheckBox* vibrate_ = nullptr;
  QCheckBox* pvtMsgSound_ = nullptr;
  QLineEdit* pvtSndFile_ = nullptr;
  QPushButton* pvtBrowse_ = nullptr;
  QCheckBox* pvtVibrate_ = nullptr;
  QCheckBox* pvtBalloon_ = nullptr;
  QCheckBox* pvtFront_ = nullptr;
  QLineEdit* highlightWords_ = nullptr;
  QLineEdit* neverHighlight_ = nullptr;
  // Misc.
  QCheckBox* logging_ = nullptr;
  QLineEdit* logPath_ = nullptr;
  QComboBox* fontFace_ = nullptr;
  QComboBox* fontSize_ = nullptr;
  QSpinBox* linesKept_ = nullptr;
  QCheckBox* nickColours_ = nullptr;
  QComboBox* colours_ = nullptr;
  QPlainTextEdit* ignoreList_ = nullptr;
  // Ident
  QCheckBox* identEnabled_ = nullptr;
  QLineEdit* identUserId_ = nullptr;
  QLineEdit* identSystem_ = nullptr;
  QLineEdit* identPort_ = nullptr;
};

}  // namespace zuvek
