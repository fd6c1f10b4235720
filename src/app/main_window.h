#pragma once
// The one application object: the main window's state, its connection flags, the ports it
// reaches the window system through, and the handlers of every message it receives. Everything
// here runs on the UI thread except where a field says the network thread reads it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "input/command_context.h"
#include "input/input_aids.h"
#include "net/irc_event.h"
#include "net/irc_session.h"
#include "net/network_thread.h"
#include "platform/manual_reset_event.h"
#include "platform/ui_thread.h"
#include "ports/input_line.h"
#include "ports/menus_port.h"
#include "ports/shell_port.h"
#include "ports/surface.h"
#include "ports/tab_strip_window.h"
#include "ports/view_window.h"
#include "presentation/ctcp_answer_limit.h"
#include "presentation/netsplits.h"
#include "tabs/tab_bar.h"
#include "tabs/tab_list.h"

namespace zuvek {

class AppWindowPort;
class DialogsPort;
class CMacrosDlg;

// The main window's own messages (sent to it by workers, chat views and the users list).
inline constexpr unsigned kIrcEventMessage = 1348;    // 0x544, second parameter: IrcEvent*
inline constexpr unsigned kInsertTextRequest = 1778;  // 0x6F2, second: const char16_t*
inline constexpr unsigned kTabMenuRequest = 1779;     // 0x6F3, second: const Point* (screen)
inline constexpr unsigned kNickActionRequest = 2080;  // 0x820, first: command, second: nick

// Automatic reconnection: one timer, killed by its own handler.
inline constexpr int kReconnectTimer = 434;
inline constexpr std::chrono::seconds kReconnectDelay{10};
// How long after the loss numbered `lossCount` (1 for the first in a row) the next attempt
// comes: 10 s after each of the first four, then 30 s, 60 s, 120 s, and 300 s from then on.
std::chrono::seconds ReconnectDelay(unsigned lossCount);
// A settings save asked for while one is pending waits for this timer, so that a server
// renaming the user many times a second costs one save a second.
inline constexpr int kSettingsSaveTimer = 436;
inline constexpr int kSettingsSaveDelayMs = 1000;
// Asks about a refused certificate once the network thread's report has been handled: the
// thread never waits on the user.
inline constexpr int kCertificateQuestionTimer = 450;
// The lines of a netsplit's quits, or of the users' return, come once this timer has run for
// netsplitWindow after the last of them.
inline constexpr int kNetsplitTimer = 470;

inline constexpr unsigned kMenuBarResource = 101;      // "Commands" and "Menu"
inline constexpr unsigned kContextMenuResource = 134;  // "Edit" and "Tab"
inline constexpr int kTabStripChildId = kTabBarChildId;
// The layout keeps this much free below the chat views when nothing else tells it how much.
inline constexpr int kMinBottomReserve = 24;

// Command numbers of the menus (resources 101 and 134) and the notification's two buttons.
inline constexpr unsigned kCmdNotificationOpen = 200;
inline constexpr unsigned kCmdNotificationHide = 201;
inline constexpr unsigned kCmdQuit = 40002;
inline constexpr unsigned kCmdTab1 = 40011;
inline constexpr unsigned kCmdTab3 = 40012;
inline constexpr unsigned kCmdTab4 = 40013;
inline constexpr unsigned kCmdTab5 = 40014;
inline constexpr unsigned kCmdTab2 = 40018;
inline constexpr unsigned kCmdInsertJoin = 40015;
inline constexpr unsigned kCmdInsertMe = 40016;
inline constexpr unsigned kCmdInsertMode = 40017;
inline constexpr unsigned kCmdPreferences = 40019;
inline constexpr unsigned kCmdConnect = 40020;
inline constexpr unsigned kCmdDisconnect = 40021;
inline constexpr unsigned kCmdInsertPart = 40027;
inline constexpr unsigned kCmdInsertNotice = 40029;
inline constexpr unsigned kCmdInsertNick = 40060;
inline constexpr unsigned kCmdInsertTopic = 40062;
inline constexpr unsigned kCmdInsertQuery = 40063;
inline constexpr unsigned kCmdEnableAutoScroll = 40064;
inline constexpr unsigned kCmdInsertAway = 40065;
inline constexpr unsigned kCmdAbout = 40066;
inline constexpr unsigned kCmdSelectMacros = 40067;
inline constexpr unsigned kCmdAddToMacros = 40093;
inline constexpr unsigned kCmdTrafficCounter = 40099;
// "Last Messages" in menu order from the top (kHistoryCommands); the formatting codes and the
// "Edit" menu (kCmdBold, kCmdColours, kCmdUndo, ...) are numbered in input/input_aids.h, the
// "Tab" menu's (kCmdUsersList, kCmdRequestTopic, kCmdCloseCurrentTab, kCmdClearCurrentTab) in
// tabs/tab_bar.h.
inline constexpr const auto& kCmdLastMessages = kHistoryCommands;
inline constexpr unsigned kCmdQuickHelp = 40114;
// "Switch to Tab" items in the order of the tab indexes 0 to 4.
inline constexpr unsigned kCmdSwitchToTab[5] = {kCmdTab1, kCmdTab2, kCmdTab3, kCmdTab4, kCmdTab5};

// What a size message reports about the main window.
enum class SizeType { kRestored, kMinimized, kMaximized };

// The window-system services the main window needs; each is implemented by the Qt layer and
// by fakes in tests. The references must outlive the MainWindow.
struct MainWindowPorts {
  AppWindowPort& window;
  ShellPort& shell;
  MenusPort& menus;
  UiThread& ui;
  ViewWindowFactory& views;
  DialogsPort& dialogs;
};

class MainWindow final : public CommandContext {
  // What the tab list needs of the window; built before `tabs`.
  struct TabOwner final : TabListOwner {
    explicit TabOwner(MainWindow& owner) : window(owner) {}
    ViewWindowFactory& ViewWindows() override;
    Size ClientSize() override;
    int InputHeight() override;
    void FocusInputLine() override;
    void UpdateMenus() override;
    MainWindow& window;
  };
  // The session's and the network thread's event target: each event is handled on the UI
  // thread while the producer waits; once the window is gone the delivery fails at once.
  struct EventSink final : IrcEventSink {
    explicit EventSink(MainWindow& owner) : window(owner) {}
    bool Deliver(IrcEvent& event) override;
    bool DeliverAll(std::span<IrcEvent> events) override;
    void OwnNickChanged(std::string_view newNick) override;
    MainWindow& window;
  };
  TabOwner tabOwner_;
  EventSink eventSink_;

 public:
  explicit MainWindow(const MainWindowPorts& ports);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // --- Messages, each routed as the window system delivers it ---

  // The window was created: builds everything in its fixed order and starts the network
  // thread. False when the menu bar could not be made (the quit has then been requested).
  bool OnCreate();
  // The window is going away: ends the connection without QUIT and wakes the network thread.
  void OnDestroy();
  void OnSize(SizeType type);
  void OnTimer(int timer);
  void OnActivate(bool active);
  void OnSetFocus();
  // Key presses that reach the main window itself are swallowed; always 0.
  int OnKeyDown(int key);
  void OnCommand(unsigned command);
  // A popup of the menu bar is about to open: "Add to Macros" only with text to add.
  void OnMenuPopup(MenuId menu);
  // A press in the main window's client area, which only the tab strip covers: a tap selects
  // the tab under it, a tap-and-hold opens the "Tab" menu at `screen`.
  void OnStylusDown(Point point, bool tapAndHold = false, Point screen = {});
  // Escape hands back to the previously used application.
  void OnHotKey(int keyCode);

  // The program's own messages (see the k...Message numbers above).
  intptr_t HandleOwnMessage(unsigned message, uintptr_t first, const void* second);
  void OnIrcEvent(IrcEvent& event);
  void OnInsertTextRequest(std::u16string_view text);
  void OnTabMenuRequest(Point screen);
  void OnNickActionRequest(unsigned command, std::u16string_view nick);

  // --- Services for the handlers and commands ---

  // The command line's view of the window (InterpretLine, the input keys).
  TabList& Tabs() override { return tabs; }
  IrcSession& Session() override { return session; }
  // Only after OnCreate has made the input line.
  InputLine& InputEdit() override { return *inputEdit; }
  MessageHistory& History() override { return history; }
  MenusPort& Menus() override { return menus; }
  ShellPort& Shell() override { return shell; }
  InputAidsState& Aids() override { return aids; }
  bool Registered() const override { return registered.load(); }
  bool RunWindowCommand(WindowCommand command) override;
  bool OpenServer(std::u16string_view link) override;

  // Schedules one reconnect attempt after `delay` (seconds of reconnectSecond each); a running
  // timer restarts.
  void StartReconnectTimer(std::chrono::seconds delay = kReconnectDelay);
  void KillReconnectTimer();
  // The machine resumed or the network changed: a connection that is up is asked at once
  // whether its server is still there, and a reconnection that waits is made now.
  void CheckConnection();
  // Asks the user, soon, whether to trust the certificate; trusting it keeps its fingerprint for
  // that server and connects again.
  void OfferCertificateTrust(RefusedCertificate refused);

  // Saves the settings within kSettingsSaveDelayMs, at most once in that time, and at the
  // latest when the window goes.
  void SaveSettingsSoon();
  // Saves now if a save is pending.
  void SavePendingSettings();
  // Tells in "System" what went wrong with the stored settings since the last time.
  void ShowSettingsProblems();

  // After the UI loop has ended: waits for the network thread to end. `serveUntil` is the UI
  // thread's own pump (runs deliveries until its argument returns true); a thread blocked in
  // a delivery is served rather than deadlocked. Without one, further deliveries are refused
  // and the thread is joined. Safe to call more than once.
  using ServeUntil = std::function<void(const std::function<bool()>& finished)>;
  void WaitForNetworkThread(const ServeUntil& serveUntil = {});
  bool NetworkThreadRunning() const;

  // --- Layout values set at creation and by OnSize ---
  int menuBarHeight = 0;
  int inputHeight = 0;
  int bottomReserve = 0;
  int clientWidth = 0;
  int clientHeight = 0;
  // The size OnSize last laid out for (the window can be resized at any time here): views
  // made later get the same placement as those OnSize placed.
  int layoutWidth = 0;
  int layoutHeight = 0;

  // --- Fields, in the order of the window's record ---
  bool created = false;  // OnCreate ran; stands in for the window handle
  TabList tabs;
  // Mirrors the view's application-wide auto-scroll flag.
  bool autoScroll = true;
  // Connection-manager handle of the network thread; there is no connection manager here, so
  // it stays -1 ("none") unless the thread sets one.
  std::atomic<int> networkConnection{-1};
  IrcSession session;
  // The flags and the event the network thread shares live in its context; the fields below
  // name them as the rest of the program knows them.
  NetworkContext networkContext;
  // The network thread reads and clears it at each attempt.
  std::atomic<bool>& registered;
  MessageHistory history;
  InputAidsState aids;
  // The channel of an irc:// link that started this connection: joined after the welcome.
  std::u16string linkChannel;
  // How many of the CTCP requests to the user are answered.
  CtcpAnswerLimit ctcpAnswers;
  // The quits and returns of netsplits waiting for their lines; tests shorten the window.
  Netsplits netsplits;
  std::chrono::milliseconds netsplitWindow{kNetsplitWindow};
  ManualResetEvent& connectEvent;
  unsigned lossCount = 0;
  // The reconnect timer runs.
  bool reconnectPending = false;
  // How long a second of the reconnection schedule lasts; tests shorten it.
  std::chrono::milliseconds reconnectSecond{1000};
  // Written here, read by the network thread before it waits again.
  std::atomic<bool>& disconnectRequested;
  std::atomic<bool>& shuttingDown;
  bool loggedOn = false;
  bool connecting = false;
  // A nickname in use before the welcome: how many "_" suffixes were tried on this connection,
  // and the nickname the user chose, which the settings get back when the connection ends.
  unsigned nickRetries = 0;
  std::u16string chosenNick;
  InputLine* inputEdit = nullptr;  // owned by the window; set during OnCreate
  // The macros list lives for the whole run; made by the dialogs layer, may be null.
  std::shared_ptr<CMacrosDlg> macros;
  bool windowActive = false;
  // The sender of the private message the notification bubble shows; its "Open" selects them.
  std::u16string notifiedConversation;
  bool settingsSavePending = false;
  // The certificate the next question is about.
  std::optional<RefusedCertificate> certificateQuestion;

  // --- Ports ---
  AppWindowPort& window;
  ShellPort& shell;
  MenusPort& menus;
  UiThread& ui;
  ViewWindowFactory& views;
  DialogsPort& dialogs;
  // The tab strip window is held by `tabs` (TabList::BarWindow).

 private:
  void AskCertificateTrust();

  std::thread networkThreadHandle_;
  std::atomic<bool> networkThreadEnded_{false};
  // UI thread only: false once the window is going, for calls the keyring's thread queued.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Keeps the menu bar's items (enabled, checked, tab names) in step with the state.
void UpdateMenus(MainWindow& window);

}  // namespace zuvek
