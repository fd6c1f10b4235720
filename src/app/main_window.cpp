#include "app/main_window.h"

#include <algorithm>
#include <iterator>
#include <thread>
#include <utility>

#include "ports/app_window_port.h"
#include "ports/dialogs_port.h"
#include "app/irc_link.h"
#include "app/menu_commands.h"
#include "dialogs/users_list.h"
#include "net/traffic_totals.h"
#include "platform/code_page.h"
#include "platform/text_format.h"
#include "presentation/event_intake.h"
#include "presentation/handlers.h"
#include "presentation/line_templates.h"
#include "store/cert_pins.h"
#include "store/chat_log.h"
#include "store/preferences.h"
#include "store/strings.h"
#include "view/chat_view.h"

namespace zuvek {
namespace {

constexpr unsigned kStrWelcome = 40059;  // "Welcome to Zuvek!"
constexpr int kEscapeKey = 27;

}  // namespace

ViewWindowFactory& MainWindow::TabOwner::ViewWindows() { return window.views; }

Size MainWindow::TabOwner::ClientSize() {
  // Once laid out, a new view gets exactly the placement OnSize gives the others: the height
  // it subtracts is the input line's, so add that back in place of the reserve below.
  if (window.layoutWidth > 0) {
    return {window.layoutWidth, window.layoutHeight - window.bottomReserve + window.inputHeight};
  }
  return {window.clientWidth, window.clientHeight};
}

int MainWindow::TabOwner::InputHeight() { return window.inputHeight; }

void MainWindow::TabOwner::FocusInputLine() {
  if (window.inputEdit != nullptr) window.inputEdit->SetFocus();
}

void MainWindow::TabOwner::UpdateMenus() { zuvek::UpdateMenus(window); }

bool MainWindow::EventSink::Deliver(IrcEvent& event) { return DeliverAll(std::span(&event, 1)); }

bool MainWindow::EventSink::DeliverAll(std::span<IrcEvent> events) {
  bool handled = false;
  const bool ran = window.ui.RunAndWait([&] {
    for (IrcEvent& event : events) {
      // A delivery that reaches the UI thread after the window went away is refused, so the
      // producer goes on and finds `shuttingDown`.
      if (!window.created) return;
      window.OnIrcEvent(event);
    }
    handled = true;
  });
  return ran && handled;
}

void MainWindow::EventSink::OwnNickChanged(std::string_view newNick) {
  std::u16string nick;
  // SetNick keeps only a nickname the server could accept.
  if (DecodeText(newNick, window.session.CodePage(), nick)) Preferences().SetNick(std::move(nick));
}

MainWindow::MainWindow(const MainWindowPorts& ports)
    : tabOwner_(*this),
      eventSink_(*this),
      tabs(tabOwner_),
      networkContext(session, Preferences(), &eventSink_),
      registered(networkContext.registered),
      connectEvent(networkContext.connectEvent),
      disconnectRequested(networkContext.disconnectRequested),
      shuttingDown(networkContext.shuttingDown),
      window(ports.window),
      shell(ports.shell),
      menus(ports.menus),
      ui(ports.ui),
      views(ports.views),
      dialogs(ports.dialogs) {
  ChatView::autoScroll = autoScroll;
  ui.SetTimerHandler([this](int timer) { OnTimer(timer); });
}

MainWindow::~MainWindow() {
  // Whatever path led here, the network thread must not outlive what it uses.
  RequestNetworkShutdown(networkContext);
  WaitForNetworkThread();
  session.SetNotifyTarget(nullptr);
  ui.SetTimerHandler({});
  SetSettingsProblemsListener({});
  *alive_ = false;  // for a listener call already on its way
}

bool MainWindow::OnCreate() {
  created = true;
  CPreferences& settings = Preferences();
  settings.Load();
  LoadCounters();

  if (!window.CreateMenuBar(kMenuBarResource)) {
    ui.Quit();
    return false;
  }
  menuBarHeight = window.MenuBarHeight();
  bottomReserve = menuBarHeight;

  const Size client = window.ClientSize();
  clientWidth = client.width;
  clientHeight = client.height;
  inputHeight = menuBarHeight;

  const int inputTop = clientHeight - 2 * menuBarHeight;
  inputEdit = window.CreateInputLine({0, inputTop, clientWidth, inputTop + inputHeight});
  if (inputEdit == nullptr) {
    // Nothing works without the input line; end the way a missing menu bar does.
    ui.Quit();
    return false;
  }

  session.SetNotifyTarget(&eventSink_);
  session.SetCodePage(static_cast<unsigned>(settings.GetCodePage()));

  CreateTabBar(tabs, window.CreateTabStrip(kTabStripChildId), clientWidth);

  tabs.CreateTab(kSystemTabName);
  tabs.SelectTab(0);
  tabs.AppendToTab(kSystemTabName, FormatInfoLine(LoadString(kStrWelcome)));
  ShowSettingsProblems();
  // And those the keyring's answers bring later.
  SetSettingsProblemsListener([&ui = ui, this, alive = alive_] {
    ui.RunAndWait([&] {
      if (*alive) ShowSettingsProblems();
    });
  });

  history = NewHistory();

  UpdateMenus(*this);
  RebuildHistoryMenu(history, menus);

  SetLogFolder(settings.GetLogPath());

  const InputPanelInfo panel = shell.GetInputPanelInfo();
  Size size{panel.visibleDesktop.Width(), panel.visibleDesktop.Height()};
  if (!(panel.shown && panel.docked)) size.height -= window.MenuBarHeight();
  window.Resize(size);

  networkThreadHandle_ = std::thread([this] {
    NetworkThreadMain(networkContext);
    networkThreadEnded_ = true;
  });

  inputEdit->SetFocus();
  return true;
}

void MainWindow::OnSize(SizeType type) {
  if (type == SizeType::kMinimized) return;

  const InputPanelInfo panel = shell.GetInputPanelInfo();
  bottomReserve = panel.panel.Height();
  const int width = panel.visibleDesktop.Width();
  int height = panel.visibleDesktop.Height();
  if (!(panel.shown && panel.docked)) {
    const int barHeight = window.MenuBarHeight();
    bottomReserve = barHeight;
    height -= barHeight;
  }
  if (bottomReserve == 0) bottomReserve = kMinBottomReserve;
  layoutWidth = width;
  layoutHeight = height;

  const int viewTop = tabs.TabBarHeight() + 1;
  const Rect viewPlacement{0, viewTop, width, viewTop + (height - viewTop - bottomReserve)};
  for (int i = 0; i < tabs.TabCount(); ++i) {
    const ChatTab& tab = tabs.Tab(i);
    if (tab.view && tab.view->Window() != nullptr) tab.view->Window()->Move(viewPlacement);
  }
  const int inputTop = height - inputHeight + 1;
  window.MoveInputLine({0, inputTop, width, inputTop + inputHeight});
  if (TabStripWindow* strip = tabs.BarWindow()) strip->Move({0, 0, width, viewTop});
}

void MainWindow::OnTimer(int timer) {
  if (timer == kSettingsSaveTimer) {
    ui.KillTimer(kSettingsSaveTimer);
    SavePendingSettings();
    return;
  }
  if (timer == kCertificateQuestionTimer) {
    ui.KillTimer(kCertificateQuestionTimer);
    AskCertificateTrust();
    return;
  }
  if (timer == kNetsplitTimer) {
    ui.KillTimer(kNetsplitTimer);
    ShowNetsplits(*this);
    return;
  }
  if (timer != kReconnectTimer) return;
  if (loggedOn || disconnectRequested) {
    KillReconnectTimer();
    return;
  }
  connecting = true;
  KillReconnectTimer();
  connectEvent.Set();
}

void MainWindow::OnDestroy() {
  if (!created) return;
  created = false;
  shuttingDown = true;
  tabs.DestroyAllTabs();
  session.Close();
  connectEvent.Set();
  SaveCounters();
  ui.KillTimer(kSettingsSaveTimer);
  SavePendingSettings();
  ui.Quit();
}

void MainWindow::OnActivate(bool active) {
  // Leaving the window leaves the tab on show; coming back returns to it.
  if (ChatView* view = tabs.CurrentView(); view != nullptr && active != windowActive) {
    if (active) {
      view->ReturnToReading();
    } else {
      view->LeaveReading();
    }
  }
  windowActive = active;
}

void MainWindow::OnSetFocus() {
  if (inputEdit != nullptr) inputEdit->SetFocus();
}

int MainWindow::OnKeyDown(int /*key*/) { return 0; }

void MainWindow::OnCommand(unsigned command) { DispatchMenuCommand(*this, command); }

bool MainWindow::RunWindowCommand(WindowCommand command) {
  switch (command) {
    case WindowCommand::kConnect:
      if (loggedOn || connecting) return false;
      DispatchMenuCommand(*this, kCmdConnect);
      break;
    case WindowCommand::kDisconnect:
      DispatchMenuCommand(*this, kCmdDisconnect);
      break;
    case WindowCommand::kReconnect:
      // The same server again: an unsaved one stays chosen, as a link left it.
      if (loggedOn || connecting) Disconnect(*this);
      Connect(*this);
      break;
    case WindowCommand::kCloseTab:
      DispatchMenuCommand(*this, kCmdCloseCurrentTab);
      break;
  }
  return true;
}

bool MainWindow::OpenServer(std::u16string_view link) {
  const std::optional<IrcLink> parsed = ParseIrcLink(link);
  if (!parsed) return false;
  // Typed by the user, as the program's arguments are: no question first.
  OpenIrcLink(*this, *parsed, LinkSource::kProgramArguments);
  return true;
}

void MainWindow::OnMenuPopup(MenuId menu) {
  const bool hasText = inputEdit != nullptr && !inputEdit->Text().empty();
  menus.EnableItem(menu, kCmdAddToMacros, hasText);
}

void MainWindow::OnStylusDown(Point point, bool tapAndHold, Point screen) {
  if (tapAndHold) {
    ShowTabMenu(tabs, loggedOn, menus, screen);
    return;
  }
  TabAtPoint(tabs, point, layoutWidth > 0 ? layoutWidth : clientWidth);
}

void MainWindow::OnHotKey(int keyCode) {
  if (keyCode == kEscapeKey) window.GoBack();
}

intptr_t MainWindow::HandleOwnMessage(unsigned message, uintptr_t first, const void* second) {
  switch (message) {
    case kIrcEventMessage:
      return DispatchIrcEvent(*this, static_cast<IrcEvent*>(const_cast<void*>(second)));
    case kInsertTextRequest:
      if (second != nullptr) OnInsertTextRequest(static_cast<const char16_t*>(second));
      return 0;
    case kTabMenuRequest:
      if (second != nullptr) OnTabMenuRequest(*static_cast<const Point*>(second));
      return 0;
    case kNickActionRequest:
      if (second != nullptr) {
        OnNickActionRequest(static_cast<unsigned>(first), static_cast<const char16_t*>(second));
      }
      return 0;
    default:
      return 0;
  }
}

void MainWindow::OnIrcEvent(IrcEvent& event) { DispatchIrcEvent(*this, &event); }

void MainWindow::OnInsertTextRequest(std::u16string_view text) {
  if (inputEdit != nullptr) inputEdit->ReplaceSelection(text);
}

void MainWindow::OnTabMenuRequest(Point screen) { ShowTabMenu(tabs, loggedOn, menus, screen); }

void MainWindow::OnNickActionRequest(unsigned command, std::u16string_view nick) {
  OnNickAction(*this, command, nick);
}

std::chrono::seconds ReconnectDelay(unsigned lossCount) {
  using std::chrono::seconds;
  // After the first four losses in a row; then a server that stays away is tried less often.
  constexpr unsigned kQuickRetries = 4;
  constexpr seconds kLaterDelays[] = {seconds(30), seconds(60), seconds(120), seconds(300)};
  if (lossCount <= kQuickRetries) return kReconnectDelay;
  const unsigned later = std::min<unsigned>(lossCount - kQuickRetries, std::size(kLaterDelays));
  return kLaterDelays[later - 1];
}

void MainWindow::StartReconnectTimer(std::chrono::seconds delay) {
  reconnectPending = true;
  ui.StartTimer(kReconnectTimer, delay.count() * reconnectSecond);
}

void MainWindow::KillReconnectTimer() {
  reconnectPending = false;
  ui.KillTimer(kReconnectTimer);
}

void MainWindow::CheckConnection() {
  if (loggedOn) {
    RequestKeepAliveProbe(networkContext);
  } else if (reconnectPending) {
    OnTimer(kReconnectTimer);
  }
}

void MainWindow::OfferCertificateTrust(RefusedCertificate refused) {
  certificateQuestion = std::move(refused);
  ui.StartTimer(kCertificateQuestionTimer, std::chrono::milliseconds(0));
}

void MainWindow::AskCertificateTrust() {
  if (!certificateQuestion) return;
  const RefusedCertificate refused = *std::exchange(certificateQuestion, std::nullopt);
  // The user connected again meanwhile; that attempt tells its own story.
  if (loggedOn || connecting) return;
  const std::u16string server = Utf8ToUtf16(CertPinName(refused.host, refused.port));
  if (!dialogs.AskTrustCertificate(
          {server, Utf8ToUtf16(refused.reason), CertificateDetailLines(refused.details)})) {
    return;
  }
  if (!StoreCertPin(refused.host, refused.port, refused.details.fingerprint)) {
    tabs.AppendToTab(kSystemTabName,
                     FormatSystemNoticeLine(FormatText(LoadString(kStrCertNotStored), server)));
    return;
  }
  tabs.AppendToTab(kSystemTabName,
                   FormatSystemNoticeLine(FormatText(LoadString(kStrCertTrusted), server)));
  Connect(*this);
}

void MainWindow::SaveSettingsSoon() {
  if (settingsSavePending) return;  // the running timer takes this change along
  settingsSavePending = true;
  ui.StartTimer(kSettingsSaveTimer, std::chrono::milliseconds(kSettingsSaveDelayMs));
}

void MainWindow::SavePendingSettings() {
  if (!settingsSavePending) return;
  settingsSavePending = false;
  Preferences().Save();
  ShowSettingsProblems();  // a save that failed
}

void MainWindow::ShowSettingsProblems() {
  for (const std::u16string& text : TakeSettingsProblems()) {
    tabs.AppendToTab(kSystemTabName, FormatSystemNoticeLine(text));
  }
}

void MainWindow::WaitForNetworkThread(const ServeUntil& serveUntil) {
  if (!networkThreadHandle_.joinable()) return;
  if (serveUntil && !networkThreadEnded_) serveUntil([this] { return networkThreadEnded_.load(); });
  // A thread still blocked in a delivery gets its refusal now instead of waiting for a UI
  // thread that no longer serves it.
  if (!networkThreadEnded_) ui.Shutdown();
  networkThreadHandle_.join();
}

bool MainWindow::NetworkThreadRunning() const {
  return networkThreadHandle_.joinable() && !networkThreadEnded_;
}

}  // namespace zuvek
