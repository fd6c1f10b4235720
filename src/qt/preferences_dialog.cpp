#include "qt/preferences_dialog.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "qt/qt_surface.h"
#include "qt/qt_text.h"
#include "store/preferences.h"
#include "store/strings.h"
#include "view/markup.h"

namespace zuvek {
namespace {

QLabel* BoldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  MakeBold(label);
  return label;
}

QLineEdit* TextEdit(const QString& name, int maxUnits, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(maxUnits);
  return edit;
}

QLineEdit* DigitsEdit(const QString& name, QWidget* parent) {
  auto* edit = TextEdit(name, kPortFieldDigits, parent);
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  edit->setInputMethodHints(Qt::ImhDigitsOnly);
  return edit;
}

QCheckBox* Check(const QString& text, const QString& name, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  return box;
}

QComboBox* List(const QString& name, const std::vector<std::u16string>& entries, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  for (const std::u16string& entry : entries) list->addItem(ToQString(entry));
  return list;
}

QPushButton* BrowseButton(const QString& name, QWidget* parent) {
  auto* button = new QPushButton(QStringLiteral("..."), parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
  return button;
}

// A file path edit with its "..." button beside it.
QHBoxLayout* FileRow(QLineEdit* edit, QPushButton* browse) {
  auto* row = new QHBoxLayout;
  row->addWidget(edit, 1);
  row->addWidget(browse);
  return row;
}

// Why the field above it is refused, bold as the page's other labels and in the red of the
// chat's error lines; hidden while the field is fine.
QLabel* RefusalLabel(const QString& name, QWidget* parent) {
  auto* label = BoldLabel(QString(), parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QtSurface::ToQColor(NamedColourValue(u"red")));
  label->setPalette(palette);
  label->hide();
  return label;
}

QString Q(const std::u16string& text) { return ToQString(text); }

int TabOf(PreferencesPageId page) {
  const auto found =
      std::find_if(kPreferencesPages.begin(), kPreferencesPages.end(),
                   [page](const PreferencesPageInfo& info) { return info.id == page; });
  return static_cast<int>(found - kPreferencesPages.begin());
}

std::u16string U(const QString& text) { return ToU16(text); }

}  // namespace

std::optional<std::u16string> QtFileChooser::ChooseFile(const std::vector<FileFilter>& filters) {
  // Each name carries its pattern in parentheses, which is how the chooser reads filters.
  QStringList names;
  for (const FileFilter& filter : filters) names << ToQString(filter.name);
  const QString path =
      QFileDialog::getOpenFileName(owner_, QString(), QString(), names.join(QStringLiteral(";;")));
  if (path.isEmpty()) return std::nullopt;
  return ToU16(path);
}

PreferencesDialog::PreferencesDialog(PreferencesSheet& sheet, FileChooser* chooser, QWidget* parent)
    : QDialog(parent),
      sheet_(sheet),
      ownChooser_(this),
      chooser_(chooser != nullptr ? *chooser : ownChooser_),
      header_(new DialogHeader(ToQString(kPreferencesTitle), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      tabs_(new QTabWidget(this)) {
  setWindowTitle(ToQString(kPreferencesTitle));
  setObjectName(QStringLiteral("preferences"));
  cancel_->setObjectName(QStringLiteral("cancel"));
  cancel_->setAutoDefault(false);
  static_cast<QHBoxLayout*>(header_->layout())->insertWidget(1, cancel_);
  connect(header_->DoneButton(), &QPushButton::clicked, this, &PreferencesDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &PreferencesDialog::reject);

  for (const PreferencesPageInfo& page : kPreferencesPages) {
    QWidget* widget = nullptr;
    switch (page.id) {
      case PreferencesPageId::kUser:
        widget = BuildUser();
        break;
      case PreferencesPageId::kServer:
        widget = BuildServer();
        break;
      case PreferencesPageId::kNotifications:
        widget = BuildNotifications();
        break;
      case PreferencesPageId::kMisc:
        widget = BuildMisc();
        break;
      case PreferencesPageId::kIdent:
        widget = BuildIdent();
        break;
    }
    widget->setObjectName(QStringLiteral("page%1").arg(page.resource));
    // Each page scrolls when a large font makes it bigger than the dialog, so the dialog fits
    // the screen and keeps its buttons and tabs on it.
    auto* scroll = new QScrollArea;
    scroll->setWidget(widget);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    if (page.id == PreferencesPageId::kServer) {
      // The vertical bar is the one the keyboard rule shows and hides.
      serverScroll_ = scroll;
      serverScroll_->setObjectName(QStringLiteral("serverScroll"));
      serverScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    tabs_->addTab(scroll, ToQString(page.title));
  }
  tabs_->setObjectName(QStringLiteral("pages"));
  // Tabs that do not fit scroll rather than widen the dialog, whatever the style prefers.
  tabs_->setUsesScrollButtons(true);
  tabs_->setElideMode(Qt::ElideNone);
  connect(tabs_, &QTabWidget::currentChanged, this, &PreferencesDialog::PageShown);

  LayOutDialog(this, header_, tabs_);

  QInputMethod* keyboard = QGuiApplication::inputMethod();
  connect(keyboard, &QInputMethod::visibleChanged, this, &PreferencesDialog::FollowInputPanel);
  connect(keyboard, &QInputMethod::keyboardRectangleChanged, this,
          &PreferencesDialog::FollowInputPanel);

  PageShown(0);
}

// ---- Building the pages ----

QWidget* PreferencesDialog::BuildUser() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  nick_ = TextEdit(QStringLiteral("edit1002"), kTextFieldUnits, page);
  userName_ = TextEdit(QStringLiteral("edit1003"), kTextFieldUnits, page);
  fullName_ = TextEdit(QStringLiteral("edit1000"), kTextFieldUnits, page);
  email_ = TextEdit(QStringLiteral("edit1001"), kTextFieldUnits, page);
  nickRefusal_ = RefusalLabel(QStringLiteral("refusal1002"), page);
  userNameRefusal_ = RefusalLabel(QStringLiteral("refusal1003"), page);
  form->addRow(BoldLabel(QStringLiteral("Nickname:"), page), nick_);
  form->addRow(QString(), nickRefusal_);
  form->addRow(BoldLabel(QStringLiteral("Username:"), page), userName_);
  form->addRow(QString(), userNameRefusal_);
  for (QLineEdit* name : {nick_, userName_}) {
    connect(name, &QLineEdit::textChanged, this, &PreferencesDialog::ShowNameRefusals);
  }
  form->addRow(BoldLabel(QStringLiteral("Full Name:"), page), fullName_);
  form->addRow(BoldLabel(QStringLiteral("E-Mail:"), page), email_);
  return page;
}

QWidget* PreferencesDialog::BuildServer() {
  auto* content = new QWidget;
  auto* form = new QFormLayout(content);
  serverList_ = new QComboBox(content);
  serverList_->setObjectName(QStringLiteral("list1033"));
  host_ = TextEdit(QStringLiteral("edit1004"), kTextFieldUnits, content);
  port_ = DigitsEdit(QStringLiteral("edit1006"), content);
  password_ = TextEdit(QStringLiteral("edit1007"), kTextFieldUnits, content);
  password_->setEchoMode(QLineEdit::Password);
  passwordNote_ = new QLabel(content);
  passwordNote_->setObjectName(QStringLiteral("notePassword"));
  passwordNote_->setWordWrap(true);
  codePage_ = new QComboBox(content);
  codePage_->setObjectName(QStringLiteral("list1008"));
  for (size_t i = 0; i < kCodePageChoices.size(); ++i) {
    codePage_->addItem(ToQString(CodePageLabel(i)), kCodePageChoices[i].codePage);
  }
  secure_ = Check(QStringLiteral("Require encrypted connection (TLS/SSL)"),
                  QStringLiteral("check1052"), content);
  forgetCertificate_ = new QPushButton(ToQString(LoadString(kStrForgetCertificate)), content);
  forgetCertificate_->setObjectName(QStringLiteral("forgetCertificate"));
  afterConnect_ = new QPlainTextEdit(content);
  afterConnect_->setObjectName(QStringLiteral("edit1058"));
  afterConnect_->setTabChangesFocus(true);
  afterConnect_->setMinimumHeight(afterConnect_->fontMetrics().lineSpacing() * 4);
  account_ = TextEdit(QStringLiteral("edit1059"), kTextFieldUnits, content);
  accountPassword_ = TextEdit(QStringLiteral("edit1060"), kTextFieldUnits, content);
  accountPassword_->setEchoMode(QLineEdit::Password);
  clientCert_ = TextEdit(QStringLiteral("edit1061"), kFileFieldUnits, content);
  certBrowse_ = BrowseButton(QStringLiteral("button1062"), content);
  clientKey_ = TextEdit(QStringLiteral("edit1063"), kFileFieldUnits, content);
  keyBrowse_ = BrowseButton(QStringLiteral("button1064"), content);
  continueWithoutLogin_ =
      Check(QStringLiteral("Continue without login"), QStringLiteral("check1065"), content);
  allowPlainLogin_ =
      Check(QStringLiteral("Allow login without encryption"), QStringLiteral("check1066"), content);

  // The long code-page labels must not make the page wider than a phone's screen.
  for (QComboBox* list : {serverList_, codePage_}) {
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(10);
  }
  form->addRow(BoldLabel(QStringLiteral("Server:"), content), serverList_);
  form->addRow(BoldLabel(QStringLiteral("Address:"), content), host_);
  form->addRow(BoldLabel(QStringLiteral("Port:"), content), port_);
  form->addRow(BoldLabel(QStringLiteral("Password:"), content), password_);
  form->addRow(QString(), passwordNote_);
  form->addRow(BoldLabel(QStringLiteral("Codepage:"), content), codePage_);
  form->addRow(secure_);
  form->addRow(forgetCertificate_);
  form->addRow(BoldLabel(QStringLiteral("Execute after connect:"), content));
  form->addRow(afterConnect_);
  form->addRow(BoldLabel(QStringLiteral("Account:"), content), account_);
  form->addRow(BoldLabel(QStringLiteral("Account password:"), content), accountPassword_);
  form->addRow(BoldLabel(QStringLiteral("Client certificate:"), content),
               FileRow(clientCert_, certBrowse_));
  form->addRow(BoldLabel(QStringLiteral("Certificate key:"), content),
               FileRow(clientKey_, keyBrowse_));
  form->addRow(continueWithoutLogin_);
  form->addRow(allowPlainLogin_);

  connect(serverList_, &QComboBox::currentIndexChanged, this, &PreferencesDialog::ServerChosen);
  connect(host_, &QLineEdit::textChanged, this, &PreferencesDialog::ShowPasswordNote);
  connect(secure_, &QCheckBox::toggled, this, &PreferencesDialog::ShowPasswordNote);
  // The button follows the address and port as they are typed.
  const auto follow = [this] {
    if (showingServer_) return;
    ReadPage(PreferencesPageId::kServer);
    forgetCertificate_->setEnabled(sheet_.server.HasTrustedCertificate());
  };
  connect(host_, &QLineEdit::textChanged, this, follow);
  connect(port_, &QLineEdit::textChanged, this, follow);
  connect(forgetCertificate_, &QPushButton::clicked, this, [this] {
    ReadPage(PreferencesPageId::kServer);
    sheet_.server.ForgetTrustedCertificate();
    forgetCertificate_->setEnabled(false);
  });
  connect(afterConnect_, &QPlainTextEdit::textChanged, this, &PreferencesDialog::LimitAfterConnect);
  connect(certBrowse_, &QPushButton::clicked, this,
          [this] { BrowseCertificate(CertificateButton::kCertificate); });
  connect(keyBrowse_, &QPushButton::clicked, this,
          [this] { BrowseCertificate(CertificateButton::kKey); });
  return content;
}

QWidget* PreferencesDialog::BuildNotifications() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  newMsgSound_ =
      Check(QStringLiteral("Play sound on new message:"), QStringLiteral("check1031"), page);
  sndFile_ = TextEdit(QStringLiteral("edit1032"), kFileFieldUnits, page);
  sndBrowse_ = BrowseButton(QStringLiteral("button1035"), page);
  vibrate_ = Check(QStringLiteral("Vibrate on new message"), QStringLiteral("check1053"), page);
  pvtMsgSound_ =
      Check(QStringLiteral("Play sound on private message:"), QStringLiteral("check1033"), page);
  pvtSndFile_ = TextEdit(QStringLiteral("edit1034"), kFileFieldUnits, page);
  pvtBrowse_ = BrowseButton(QStringLiteral("button1036"), page);
  pvtVibrate_ =
      Check(QStringLiteral("Vibrate on private message"), QStringLiteral("check1054"), page);
  pvtBalloon_ =
      Check(QStringLiteral("Balloon tip on private message"), QStringLiteral("check1055"), page);
  pvtFront_ = Check(QStringLiteral("Bring new conversations to the front"),
                    QStringLiteral("checkPvtFront"), page);

  layout->addWidget(newMsgSound_);
  layout->addLayout(FileRow(sndFile_, sndBrowse_));
  layout->addWidget(vibrate_);
  layout->addSpacing(8);
  layout->addWidget(pvtMsgSound_);
  layout->addLayout(FileRow(pvtSndFile_, pvtBrowse_));
  layout->addWidget(pvtVibrate_);
  layout->addWidget(pvtBalloon_);
  layout->addWidget(pvtFront_);
  layout->addSpacing(8);
  // Lists: as long as a line edit takes.
  highlightWords_ = new QLineEdit(page);
  highlightWords_->setObjectName(QStringLiteral("editHighlightWords"));
  highlightWords_->setPlaceholderText(QStringLiteral("word, another word"));
  neverHighlight_ = new QLineEdit(page);
  neverHighlight_->setObjectName(QStringLiteral("editNeverHighlight"));
  neverHighlight_->setPlaceholderText(QStringLiteral("nickname, nickname"));
  auto* lists = new QFormLayout;
  lists->addRow(BoldLabel(QStringLiteral("Highlight words:"), page), highlightWords_);
  lists->addRow(BoldLabel(QStringLiteral("Never highlight:"), page), neverHighlight_);
  layout->addLayout(lists);
  layout->addStretch(1);

  connect(sndBrowse_, &QPushButton::clicked, this, [this] { Browse(SoundButton::kNewMessage); });
  connect(pvtBrowse_, &QPushButton::clicked, this,
          [this] { Browse(SoundButton::kPrivateMessage); });
  return page;
}

QWidget* PreferencesDialog::BuildMisc() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  logging_ =
      Check(QStringLiteral("Log chat messages to this folder:"), QStringLiteral("check1034"), page);
  logPath_ = TextEdit(QStringLiteral("edit1036"), kTextFieldUnits, page);
  fontFace_ = List(QStringLiteral("list1057"), FontFaceNames(), page);
  fontSize_ = List(QStringLiteral("list1056"), FontSizeNames(), page);
  form->addRow(logging_);
  form->addRow(logPath_);
  form->addRow(BoldLabel(QStringLiteral("Chat font face:"), page), fontFace_);
  form->addRow(BoldLabel(QStringLiteral("Size:"), page), fontSize_);
  linesKept_ = new QSpinBox(page);
  linesKept_->setObjectName(QStringLiteral("spinLinesKept"));
  linesKept_->setRange(kMinLinesKept, kMaxLinesKept);
  linesKept_->setSingleStep(100);
  form->addRow(BoldLabel(QStringLiteral("Lines kept per tab:"), page), linesKept_);
  nickColours_ =
      Check(QStringLiteral("Colour each nickname"), QStringLiteral("checkNickColours"), page);
  form->addRow(nickColours_);
  colours_ = new QComboBox(page);
  colours_->setObjectName(QStringLiteral("listColours"));
  colours_->addItems({QStringLiteral("Light"), QStringLiteral("Dark"),
                      QStringLiteral("Follow the desktop")});
  form->addRow(BoldLabel(QStringLiteral("Colours:"), page), colours_);
  ignoreList_ = new QPlainTextEdit(page);
  ignoreList_->setObjectName(QStringLiteral("editIgnoreList"));
  ignoreList_->setTabChangesFocus(true);
  ignoreList_->setPlaceholderText(
      QStringLiteral("nick or nick!user@host [messages] [notices] [ctcp] [invites], one a line"));
  ignoreList_->setMinimumHeight(ignoreList_->fontMetrics().lineSpacing() * 4);
  form->addRow(BoldLabel(QStringLiteral("Ignore list:"), page));
  form->addRow(ignoreList_);
  return page;
}

QWidget* PreferencesDialog::BuildIdent() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  identEnabled_ = Check(QStringLiteral("Enable Ident server"), QStringLiteral("check1050"), page);
  identUserId_ = TextEdit(QStringLiteral("edit1051"), kTextFieldUnits, page);
  identSystem_ = TextEdit(QStringLiteral("edit1052"), kTextFieldUnits, page);
  identPort_ = DigitsEdit(QStringLiteral("edit1053"), page);
  form->addRow(identEnabled_);
  form->addRow(BoldLabel(QStringLiteral("User ID:"), page), identUserId_);
  form->addRow(BoldLabel(QStringLiteral("System:"), page), identSystem_);
  form->addRow(BoldLabel(QStringLiteral("Port:"), page), identPort_);
  return page;
}

// ---- Pages and their fields ----

void PreferencesDialog::PageShown(int index) {
  if (index < 0 || static_cast<size_t>(index) >= kPreferencesPages.size()) return;
  const PreferencesPageId page = kPreferencesPages[static_cast<size_t>(index)].id;
  if (sheet_.StartPage(page)) ShowPage(page);
  if (page == PreferencesPageId::kServer) FollowInputPanel();
}

void PreferencesDialog::ShowPage(PreferencesPageId page) {
  switch (page) {
    case PreferencesPageId::kUser: {
      const UserPage::Fields& f = sheet_.user.fields;
      {
        // Each field's refusal reads the whole page back: only once it shows all of it.
        const QSignalBlocker quietNick(nick_);
        const QSignalBlocker quietUser(userName_);
        nick_->setText(Q(f.nick));
        userName_->setText(Q(f.userName));
      }
      fullName_->setText(Q(f.fullName));
      email_->setText(Q(f.email));
      ShowNameRefusals();
      break;
    }
    case PreferencesPageId::kServer:
      ShowServer();
      break;
    case PreferencesPageId::kNotifications: {
      const NotificationsPage::Fields& f = sheet_.notifications.fields;
      newMsgSound_->setChecked(f.newMsgSound);
      sndFile_->setText(Q(f.sndFile));
      vibrate_->setChecked(f.vibrate);
      pvtMsgSound_->setChecked(f.pvtMsgSound);
      pvtSndFile_->setText(Q(f.pvtSndFile));
      pvtVibrate_->setChecked(f.pvtVibrate);
      pvtBalloon_->setChecked(f.pvtBalloon);
      pvtFront_->setChecked(f.pvtFront);
      highlightWords_->setText(Q(f.highlightWords));
      neverHighlight_->setText(Q(f.neverHighlight));
      break;
    }
    case PreferencesPageId::kMisc: {
      const MiscPage::Fields& f = sheet_.misc.fields;
      logging_->setChecked(f.logging);
      logPath_->setText(Q(f.logPath));
      fontFace_->setCurrentIndex(f.fontFace);
      fontSize_->setCurrentIndex(f.fontSize);
      linesKept_->setValue(f.linesKept);
      nickColours_->setChecked(f.nickColours);
      colours_->setCurrentIndex(f.colours);
      ignoreList_->setPlainText(Q(f.ignoreList));
      break;
    }
    case PreferencesPageId::kIdent: {
      const IdentPage::Fields& f = sheet_.ident.fields;
      identEnabled_->setChecked(f.enabled);
      identUserId_->setText(Q(f.userId));
      identSystem_->setText(Q(f.system));
      identPort_->setText(Q(f.port));
      break;
    }
  }
}

void PreferencesDialog::ReadPage(PreferencesPageId page) {
  switch (page) {
    case PreferencesPageId::kUser: {
      UserPage::Fields& f = sheet_.user.fields;
      f.nick = U(nick_->text());
      f.userName = U(userName_->text());
      f.fullName = U(fullName_->text());
      f.email = U(email_->text());
      break;
    }
    case PreferencesPageId::kServer: {
      ServerPage::Fields& f = sheet_.server.fields;
      f.host = U(host_->text());
      f.port = U(port_->text());
      f.password = U(password_->text());
      f.codePage = codePage_->currentIndex();
      f.secure = secure_->isChecked();
      f.afterConnect = U(afterConnect_->toPlainText());
      f.account = U(account_->text());
      f.accountPassword = U(accountPassword_->text());
      f.clientCertFile = U(clientCert_->text());
      f.clientKeyFile = U(clientKey_->text());
      f.continueWithoutLogin = continueWithoutLogin_->isChecked();
      f.allowPlainLogin = allowPlainLogin_->isChecked();
      break;
    }
    case PreferencesPageId::kNotifications: {
      NotificationsPage::Fields& f = sheet_.notifications.fields;
      f.newMsgSound = newMsgSound_->isChecked();
      f.sndFile = U(sndFile_->text());
      f.vibrate = vibrate_->isChecked();
      f.pvtMsgSound = pvtMsgSound_->isChecked();
      f.pvtSndFile = U(pvtSndFile_->text());
      f.pvtVibrate = pvtVibrate_->isChecked();
      f.pvtBalloon = pvtBalloon_->isChecked();
      f.pvtFront = pvtFront_->isChecked();
      f.highlightWords = U(highlightWords_->text());
      f.neverHighlight = U(neverHighlight_->text());
      break;
    }
    case PreferencesPageId::kMisc: {
      MiscPage::Fields& f = sheet_.misc.fields;
      f.logging = logging_->isChecked();
      f.logPath = U(logPath_->text());
      f.fontFace = fontFace_->currentIndex();
      f.fontSize = fontSize_->currentIndex();
      f.linesKept = linesKept_->value();
      f.nickColours = nickColours_->isChecked();
      f.colours = colours_->currentIndex();
      f.ignoreList = U(ignoreList_->toPlainText());
      break;
    }
    case PreferencesPageId::kIdent: {
      IdentPage::Fields& f = sheet_.ident.fields;
      f.enabled = identEnabled_->isChecked();
      f.userId = U(identUserId_->text());
      f.system = U(identSystem_->text());
      f.port = U(identPort_->text());
      break;
    }
  }
}

void PreferencesDialog::ShowServer() {
  const ServerPage& page = sheet_.server;
  const ServerPage::Fields& f = page.fields;
  showingServer_ = true;
  serverList_->clear();
  for (const std::u16string& host : page.serverList) serverList_->addItem(Q(host));
  serverList_->setCurrentIndex(f.server);
  host_->setText(Q(f.host));
  port_->setText(Q(f.port));
  password_->setText(Q(f.password));
  codePage_->setCurrentIndex(f.codePage);
  secure_->setChecked(f.secure);
  afterConnectAccepted_ = Q(f.afterConnect);
  afterConnect_->setPlainText(afterConnectAccepted_);
  account_->setText(Q(f.account));
  accountPassword_->setText(Q(f.accountPassword));
  clientCert_->setText(Q(f.clientCertFile));
  clientKey_->setText(Q(f.clientKeyFile));
  continueWithoutLogin_->setChecked(f.continueWithoutLogin);
  allowPlainLogin_->setChecked(f.allowPlainLogin);
  forgetCertificate_->setEnabled(page.HasTrustedCertificate());
  showingServer_ = false;
  ShowPasswordNote();
}

void PreferencesDialog::ShowPasswordNote() {
  if (showingServer_) return;  // the fields are being shown: the box may not have its value yet
  ServerPage::Fields& f = sheet_.server.fields;
  f.host = U(host_->text());
  f.secure = secure_->isChecked();
  const std::u16string note = sheet_.server.PasswordNote();
  passwordNote_->setText(Q(note));
  passwordNote_->setVisible(!note.empty());
}

void PreferencesDialog::ServerChosen(int index) {
  if (showingServer_ || !sheet_.Started(PreferencesPageId::kServer)) return;
  ReadPage(PreferencesPageId::kServer);
  sheet_.server.SelectServer(sheet_.Settings(), index);
  ShowServer();
}

void PreferencesDialog::LimitAfterConnect() {
  const QString text = afterConnect_->toPlainText();
  if (AfterConnectLength(U(text)) <= kAfterConnectTypedUnits) {
    afterConnectAccepted_ = text;
    return;
  }
  // Over the limit: the change is refused whole, the caret where the typing happened.
  const int caret = afterConnect_->textCursor().position();
  const int grown = static_cast<int>(text.size() - afterConnectAccepted_.size());
  QSignalBlocker quiet(afterConnect_);
  afterConnect_->setPlainText(afterConnectAccepted_);
  QTextCursor cursor = afterConnect_->textCursor();
  cursor.setPosition(
      std::clamp(caret - std::max(grown, 0), 0, static_cast<int>(afterConnectAccepted_.size())));
  afterConnect_->setTextCursor(cursor);
}

void PreferencesDialog::Browse(SoundButton button) {
  ReadPage(PreferencesPageId::kNotifications);
  sheet_.notifications.Browse(button, chooser_);
  ShowPage(PreferencesPageId::kNotifications);
}

void PreferencesDialog::BrowseCertificate(CertificateButton button) {
  ReadPage(PreferencesPageId::kServer);
  sheet_.server.Browse(button, chooser_);
  ShowServer();
}

void PreferencesDialog::FollowInputPanel() {
  const QInputMethod* keyboard = QGuiApplication::inputMethod();
  const QScreen* shown = screen();
  if (keyboard == nullptr || shown == nullptr) {
    OnInputPanelChange(std::nullopt);
    return;
  }
  const QSize size = shown->size();
  OnInputPanelChange(InputPanelState{keyboard->isVisible(), size.width(), size.height()});
}

void PreferencesDialog::OnInputPanelChange(const std::optional<InputPanelState>& panel) {
  const int height = serverScroll_->viewport()->height();
  sheet_.server.OnSettingChange(panel, height);
  const ServerPageScroll& scroll = sheet_.server.scroll;
  QScrollBar* bar = serverScroll_->verticalScrollBar();
  bar->setSingleStep(ServerPageScroll::Step(height));
  bar->setPageStep(ServerPageScroll::Step(height));
  serverScroll_->setVerticalScrollBarPolicy(scroll.barShown ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAlwaysOff);
  if (!scroll.barShown) bar->setValue(0);
}

// ---- Closing ----

void PreferencesDialog::ShowNameRefusals() {
  ReadPage(PreferencesPageId::kUser);
  const std::pair<QLabel*, std::u16string> refusals[] = {
      {nickRefusal_, sheet_.user.NickRefusal()}, {userNameRefusal_, sheet_.user.UserNameRefusal()}};
  for (const auto& [label, refusal] : refusals) {
    label->setText(Q(refusal));
    label->setVisible(!refusal.empty());
  }
}

void PreferencesDialog::accept() {
  for (const PreferencesPageInfo& page : kPreferencesPages) {
    if (sheet_.Started(page.id)) ReadPage(page.id);
  }
  if (!sheet_.CanConfirm()) {
    // Done stays refused while a name is: the page with the reason beside the field comes up.
    tabs_->setCurrentIndex(TabOf(PreferencesPageId::kUser));
    ShowNameRefusals();
    (sheet_.user.NickRefusal().empty() ? userName_ : nick_)->setFocus();
    return;
  }
  sheet_.Confirm();
  QDialog::accept();
}

void PreferencesDialog::reject() { QDialog::reject(); }

}  // namespace zuvek
