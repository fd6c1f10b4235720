#include "presentation/event_intake.h"

#include <array>
#include <cstring>

#include "platform/code_page.h"
#include "presentation/handlers.h"
#include "presentation/line_templates.h"
#include "store/preferences.h"

namespace zuvek {

namespace {

unsigned CurrentCodePage() { return static_cast<unsigned>(Preferences().GetCodePage()); }

using Handler = void (*)(MainWindow&, IrcEvent&);

void OnMotdStart(MainWindow& window, IrcEvent& event) { OnMotdBoundary(window, event, 1); }
void OnMotdEnd(MainWindow& window, IrcEvent& event) { OnMotdBoundary(window, event, 0); }

// Indexed by IrcEventType; null entries are the silent codes.
constexpr std::array<Handler, kLastIrcEventType + 1> kHandlers = {
    OnJoin,            // 0 EvJoin
    OnQuit,            // 1 EvQuit
    OnPrivmsg,         // 2 EvPrivmsg
    OnNotice,          // 3 EvNotice
    OnPart,            // 4 EvPart
    OnMode,            // 5 EvMode
    OnKick,            // 6 EvKick
    OnNick,            // 7 EvNick
    OnTopic,           // 8 EvTopic
    OnTopicReply,      // 9 EvTopicReply
    OnConnectionLost,  // 10 EvConnectionLost
    OnMotdStart,       // 11 EvMotdStart
    OnMotdLine,        // 12 EvMotdLine
    OnMotdEnd,         // 13 EvMotdEnd
    OnListItem,        // 14 EvListItem
    OnListStart,       // 15 EvListStart
    OnListEnd,         // 16 EvListEnd
    nullptr,           // 17 EvYield
    OnWhoisUser,       // 18 EvWhoisUser
    OnWhoisServer,     // 19 EvWhoisServer
    OnWhoisOperator,   // 20 EvWhoisOperator
    OnWhoisIdle,       // 21 EvWhoisIdle
    OnWhoisChannels,   // 22 EvWhoisChannels
    nullptr,           // 23 EvWhoisEnd
    OnWhoisHost,       // 24 EvWhoisHost
    OnWelcome,         // 25 EvWelcome
    OnNickError,       // 26 EvNickCollision
    OnNickInUse,       // 27 EvNickInUse
    OnNickError,       // 28 EvErroneousNick
    OnServerError,     // 29 EvError
    nullptr,           // 30 EvDisconnected
    OnRegistered,      // 31 EvRegistered
    OnStatus,          // 32 EvStatus
    OnIdentRequest,    // 33 EvIdentRequest
    OnIdentReply,      // 34 EvIdentReply
    OnTopicInfo,       // 35 EvTopicInfo
    OnChannelCreated,  // 36 EvChannelCreated
    OnInvite,          // 37 EvInvite
};

// A field is replaced only by a successful conversion.
void ConvertInto(const char* raw, std::u16string& field) {
  if (raw == nullptr) return;
  std::u16string converted;
  if (DecodeText(std::string_view(raw, std::strlen(raw)), CurrentCodePage(), converted)) {
    field = std::move(converted);
  }
}

}  // namespace

bool DecodeFromServer(const char* raw, std::u16string& out) {
  if (raw == nullptr) {
    out.clear();
    return true;
  }
  return DecodeText(std::string_view(raw, std::strlen(raw)), CurrentCodePage(), out);
}

std::u16string DecodeFromServer(const char* raw) {
  std::u16string out;
  DecodeFromServer(raw, out);
  return out;
}

std::u16string DecodeFromServer(std::string_view raw) {
  std::u16string out;
  DecodeText(raw, CurrentCodePage(), out);
  return out;
}

std::string EncodeForServer(std::u16string_view text) {
  std::string out;
  EncodeText(text, CurrentCodePage(), out);
  return out;
}

intptr_t DispatchIrcEvent(MainWindow& window, IrcEvent* event) {
  if (event == nullptr) return 0;

  if (event->prefix != nullptr) {
    // The code page is read for each field: the Preferences dialog may change it in between.
    ConvertInto(event->prefix->user, event->user);
    ConvertInto(event->prefix->nick, event->nick);
    ConvertInto(event->prefix->target, event->target);
    ConvertInto(event->rawText, event->text);
  }

  if (event->type >= 0 && event->type <= kLastIrcEventType) {
    if (const Handler handler = kHandlers[static_cast<size_t>(event->type)]) {
      const LineTimeScope stamp(event->serverTime);
      handler(window, *event);
    }
  }
  return 0;
}

}  // namespace zuvek
