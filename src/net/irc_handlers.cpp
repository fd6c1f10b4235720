// The standard handler table: which received commands become which events.
#include "net/irc_session.h"

namespace zuvek {

namespace {

// Consumes the line without an event and without the status fallback.
void Silent(const char*, const IrcPrefix*, IrcSession&) {}

template <int32_t Code>
void DeliverLine(const char* params, const IrcPrefix* prefix, IrcSession& session) {
  IrcEvent event;
  event.type = Code;
  event.prefix = prefix;
  event.rawText = params;
  session.Post(event);
}

struct StandardHandler {
  const char* command;
  IrcHandler handler;
};

// Lookup takes the first match, so the order is part of the behaviour.
constexpr StandardHandler kStandardHandlers[] = {
    {"376", Silent},
    {"PRIVMSG", DeliverLine<EvPrivmsg>},
    {"JOIN", DeliverLine<EvJoin>},
    {"PART", DeliverLine<EvPart>},
    {"KICK", DeliverLine<EvKick>},
    {"NICK", DeliverLine<EvNick>},
    {"NOTICE", DeliverLine<EvNotice>},
    {"TOPIC", DeliverLine<EvTopic>},
    {"QUIT", Silent},
    {"332", DeliverLine<EvTopicReply>},
    {"375", DeliverLine<EvMotdStart>},
    {"372", DeliverLine<EvMotdLine>},
    {"321", DeliverLine<EvListStart>},
    {"322", DeliverLine<EvListItem>},
    {"323", DeliverLine<EvListEnd>},
    {"432", DeliverLine<EvErroneousNick>},
    {"433", DeliverLine<EvNickInUse>},
    {"436", DeliverLine<EvNickCollision>},
    {"394", Silent},
    {"366", Silent},
    {"001", DeliverLine<EvWelcome>},
    {"311", DeliverLine<EvWhoisUser>},
    {"312", DeliverLine<EvWhoisServer>},
    {"313", DeliverLine<EvWhoisOperator>},
    {"317", DeliverLine<EvWhoisIdle>},
    {"318", DeliverLine<EvWhoisEnd>},
    {"319", DeliverLine<EvWhoisChannels>},
    {"378", DeliverLine<EvWhoisHost>},
    {"333", DeliverLine<EvTopicInfo>},
    {"329", DeliverLine<EvChannelCreated>},
    {"INVITE", DeliverLine<EvInvite>},
    {"ERROR", DeliverLine<EvError>},
};

}  // namespace

void AddIrcHandlers(IrcSession& session) {
  for (const auto& entry : kStandardHandlers) session.AddHandler(entry.command, entry.handler);
}

}  // namespace zuvek
