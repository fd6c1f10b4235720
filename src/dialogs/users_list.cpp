#include "dialogs/users_list.h"

#include <algorithm>
#include <numeric>

#include "ports/dialogs_port.h"
#include "app/main_window.h"
#include "dialogs/preferences_sheet.h"
#include "ports/input_line.h"
#include "input/interpreter.h"
#include "platform/code_page.h"
#include "platform/locale.h"
#include "presentation/line_templates.h"
#include "store/preferences.h"
#include "store/strings.h"

namespace zuvek {
namespace {

constexpr unsigned kStrAvailableUsers = 3;

constexpr std::string_view kCtcpVersion = "\x01VERSION\x01";

bool IsNickAction(unsigned command) {
  return (command >= kCmdNickInfo && command <= kCmdNickQuery) ||
         (command >= kCmdNickOp && command <= kCmdNickVersion);
}

}  // namespace

void SortUsersList(std::vector<std::u16string>& names, std::vector<bool>* away) {
  LocalePort& locale = Locale();
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return locale.Collate(names[a], names[b]) < 0; });
  std::vector<std::u16string> sortedNames;
  std::vector<bool> sortedAway;
  sortedNames.reserve(names.size());
  for (size_t index : order) {
    sortedNames.push_back(std::move(names[index]));
    if (away != nullptr) sortedAway.push_back(index < away->size() && (*away)[index]);
  }
  names = std::move(sortedNames);
  if (away != nullptr) *away = std::move(sortedAway);
}

void OpenUsersList(MainWindow& window) {
  const std::u16string channel = window.tabs.CurrentTabName();
  if (channel == kSystemTabName) return;
  const unsigned codePage = static_cast<unsigned>(Preferences().GetCodePage());
  std::vector<std::u16string> names;
  std::vector<bool> away;
  // A name the code page cannot carry has no members on the wire: the list stays empty.
  if (std::string bytes; EncodeText(channel, codePage, bytes)) {
    names = window.session.ChannelMembers(bytes, codePage, true, &away);
  }
  SortUsersList(names, &away);
  window.dialogs.ShowUsersList(names, away);
}

void OnNickAction(MainWindow& window, unsigned command, std::u16string_view nick) {
  if (nick.data() == nullptr || nick.empty() || command == 0) return;
  const std::u16string channel = window.tabs.CurrentTabName();
  const unsigned codePage = static_cast<unsigned>(Preferences().GetCodePage());
  IrcSession& session = window.session;

  const auto mode = [&](std::string_view change) {
    SendEncoded(
        codePage,
        [&](std::string_view target, std::string_view who) {
          session.SendMode(target, change, who);
        },
        channel, nick);
  };
  const auto kick = [&] {
    SendEncoded(
        codePage,
        [&](std::string_view target, std::string_view who) { session.SendKick(target, who); },
        channel, nick);
  };
  // Commands addressed to a channel need a current tab.
  const bool needsChannel =
      command != kCmdNickWhois && command != kCmdNickQuery && command != kCmdNickVersion;
  if (needsChannel && channel.empty()) return;

  switch (command) {
    case kCmdNickOp:
      mode("+o");
      break;
    case kCmdNickDeOp:
      mode("-o");
      break;
    case kCmdNickVoice:
      mode("+v");
      break;
    case kCmdNickDeVoice:
      mode("-v");
      break;
    case kCmdNickKick:
      kick();
      break;
    case kCmdNickBan:
      mode("+b");  // the nickname itself is the ban mask
      break;
    case kCmdNickKickBan:
      kick();
      mode("+b");
      break;
    case kCmdNickInfo:
      SendEncoded(
          codePage,
          [&](std::string_view target, std::string_view who) { session.SendInfo(target, who); },
          channel, nick);
      break;
    case kCmdNickWhois:
      SendEncoded(
          codePage, [&](std::string_view who) { session.SendWhois(who); }, nick);
      break;
    case kCmdNickQuery:
      OpenQueryTab(window.tabs, nick);
      break;
    case kCmdNickVersion:
      window.tabs.AppendToTab(channel, FormatInfoLine(VersionRequestText(nick)));
      SendEncoded(
          codePage, [&](std::string_view who) { session.SendPrivmsg(who, kCtcpVersion); }, nick);
      break;
    default:
      break;
  }
}

std::u16string ListedStatusSymbols(MainWindow& window) {
  // Symbols are ASCII in every code page a server uses.
  const std::string symbols = window.session.StatusSymbols();
  return std::u16string(symbols.begin(), symbols.end());
}

CUsersDlg::CUsersDlg(const std::vector<std::u16string>& names, InputLine& inputLine,
                     NickActionSender send, std::u16string statusSymbols, std::vector<bool> away)
    : names_(names),
      inputLine_(inputLine),
      send_(std::move(send)),
      statusSymbols_(std::move(statusSymbols)),
      away_(std::move(away)) {}

CUsersDlg::~CUsersDlg() = default;

std::u16string CUsersDlg::ColumnTitle() { return LoadString(kStrAvailableUsers); }

void CUsersDlg::Start() { Select(0); }

void CUsersDlg::Select(int index) {
  selected_ = index >= 0 && static_cast<size_t>(index) < names_.size() ? index : -1;
}

std::u16string CUsersDlg::SelectedNick() const {
  if (selected_ < 0) return {};
  std::u16string nick = CutText(names_[static_cast<size_t>(selected_)], kNickTextUnits);
  nick.erase(0, std::min(nick.find_first_not_of(statusSymbols_), nick.size()));
  return nick;
}

DialogOutcome CUsersDlg::OnCommand(unsigned command) {
  switch (command) {
    case kDialogDone:
    case kDialogCancel:
    case kCmdUsersClose:
    case kCmdDialogClose:
      return DialogOutcome::kEnd;
    case kCmdDialogPaste: {
      const std::u16string nick = SelectedNick();
      if (nick.empty()) return DialogOutcome::kStayOpen;
      inputLine_.ReplaceSelection(nick);
      return DialogOutcome::kEnd;
    }
    default:
      break;
  }
  if (IsNickAction(command)) {
    const std::u16string nick = SelectedNick();
    if (!nick.empty() && send_) send_(command, nick);
  }
  return DialogOutcome::kStayOpen;
}

CUsersDlg::NickActionSender NickActionsTo(MainWindow& window) {
  return [&window](unsigned command, std::u16string_view nick) {
    // The message carries a zero-terminated text, valid during the call.
    const std::u16string text(nick);
    window.HandleOwnMessage(kNickActionRequest, command, text.c_str());
  };
}

}  // namespace zuvek
