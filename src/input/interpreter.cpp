#include "input/interpreter.h"

#include <algorithm>
#include <optional>
#include <string>

#include "ports/dialogs_port.h"
#include "ports/menus_port.h"
#include "ports/shell_port.h"
#include "input/ignore_list.h"
#include "input/input_aids.h"
#include "ports/input_line.h"
#include "input/log_lines.h"
#include "net/irc_session.h"
#include "net/message_parts.h"
#include "platform/text_format.h"
#include "presentation/line_templates.h"
#include "store/irc_names.h"
#include "store/preferences.h"
#include "store/strings.h"
#include "tabs/tab_list.h"
#include "view/links.h"
#include "view/markup.h"

namespace zuvek {
namespace {

constexpr unsigned kStrTooManyChannels = 40062;  // "* Failed to join %s, too many channels..."
constexpr unsigned kStrRequestingTopic = 40065;  // "* Requesting channel topic"

enum class Command {
  kAway,
  kJoinShort,
  kJoin,
  kMode,
  kMe,
  kMsg,
  kNotice,
  kNick,
  kPart,
  kQuery,
  kTopicText,
  kTopicRequest,
  kVersion,
  kWhois,
  // Read only as whole words.
  kBack,
  kBan,
  kChanServ,
  kClear,
  kClose,
  kConnect,
  kCtcp,
  kDeop,
  kDevoice,
  kDisconnect,
  kHelp,
  kInvite,
  kKick,
  kList,
  kMemoServ,
  kMotd,
  kNames,
  kNickServ,
  kOp,
  kQuit,
  kRaw,
  kReconnect,
  kServer,
  kUnban,
  kVoice,
  kWho,
  kWhowas,
  kIgnore,
  kUnignore,
};

// One form of a command family: the letter at position 1, the text that must follow it from
// position 2 (both in either case), and where the argument starts.
struct CommandForm {
  char16_t letter;
  std::u16string_view follows;
  size_t argumentAt;
  Command command;
};

// Tested in this order; the first match decides.
// clang-format off
constexpr CommandForm kCommandForms[] = {
    {u'a', u"way",     6, Command::kAway},
    {u'j', u" ",       3, Command::kJoinShort},
    {u'j', u"oin ",    6, Command::kJoin},
    {u'm', u"ode ",    6, Command::kMode},
    {u'm', u"e ",      4, Command::kMe},
    {u'm', u"sg ",     5, Command::kMsg},
    {u'n', u"otice ",  8, Command::kNotice},
    {u'n', u"ick ",    6, Command::kNick},
    {u'p', u"art ",    6, Command::kPart},
    {u'q', u"uery ",   7, Command::kQuery},
    {u't', u"opic ",   7, Command::kTopicText},
    {u't', u"opic",    6, Command::kTopicRequest},  // takes no argument
    {u'v', u"er ",     5, Command::kVersion},
    {u'v', u"ersion ", 9, Command::kVersion},
    {u'w', u"hois ",   7, Command::kWhois},
};
// clang-format on

// A command word: what it runs, its /help text (also the hint when it lacks arguments), how
// many words it needs at least, and whether it needs a channel as the current tab.
struct CommandWord {
  std::u16string_view name;
  Command command;
  unsigned help;
  int words;
  bool inChannel;
};

// Every command, in the order /help and completion offer them. A line whose word is here and
// no form above matched it runs the command with the rest of the line after one blank.
// clang-format off
constexpr CommandWord kCommandWords[] = {
    {u"away",       Command::kAway,       kStrHelpAway,        0, false},
    {u"back",       Command::kBack,       kStrHelpBack,        0, false},
    {u"ban",        Command::kBan,        kStrHelpBan,         1, true},
    {u"clear",      Command::kClear,      kStrHelpClear,       0, false},
    {u"close",      Command::kClose,      kStrHelpClose,       0, false},
    {u"connect",    Command::kConnect,    kStrHelpConnect,     0, false},
    {u"cs",         Command::kChanServ,   kStrHelpServices,    1, false},
    {u"ctcp",       Command::kCtcp,       kStrHelpCtcp,        2, false},
    {u"deop",       Command::kDeop,       kStrHelpOp,          1, true},
    {u"devoice",    Command::kDevoice,    kStrHelpVoice,       1, true},
    {u"disconnect", Command::kDisconnect, kStrHelpDisconnect,  0, false},
    {u"help",       Command::kHelp,       kStrHelpHelp,        0, false},
    {u"ignore",     Command::kIgnore,     kStrHelpIgnore,      0, false},
    {u"invite",     Command::kInvite,     kStrHelpInvite,      1, false},
    {u"j",          Command::kJoinShort,  kStrHelpJoin,        1, false},
    {u"join",       Command::kJoin,       kStrHelpJoin,        1, false},
    {u"kick",       Command::kKick,       kStrHelpKick,        1, true},
    {u"list",       Command::kList,       kStrHelpListCommand, 0, false},
    {u"me",         Command::kMe,         kStrHelpMe,          1, false},
    {u"mode",       Command::kMode,       kStrHelpMode,        1, false},
    {u"motd",       Command::kMotd,       kStrHelpMotd,        0, false},
    {u"ms",         Command::kMemoServ,   kStrHelpServices,    1, false},
    {u"msg",        Command::kMsg,        kStrHelpMsg,         2, false},
    {u"names",      Command::kNames,      kStrHelpNames,       0, false},
    {u"nick",       Command::kNick,       kStrHelpNick,        1, false},
    {u"notice",     Command::kNotice,     kStrHelpNotice,      2, false},
    {u"ns",         Command::kNickServ,   kStrHelpServices,    1, false},
    {u"op",         Command::kOp,         kStrHelpOp,          1, true},
    {u"part",       Command::kPart,       kStrHelpPart,        0, false},
    {u"privmsg",    Command::kMsg,        kStrHelpMsg,         2, false},
    {u"query",      Command::kQuery,      kStrHelpQuery,       1, false},
    {u"quit",       Command::kQuit,       kStrHelpQuit,        0, false},
    {u"quote",      Command::kRaw,        kStrHelpQuote,       1, false},
    {u"raw",        Command::kRaw,        kStrHelpQuote,       1, false},
    {u"reconnect",  Command::kReconnect,  kStrHelpReconnect,   0, false},
    {u"server",     Command::kServer,     kStrHelpServer,      1, false},
    {u"topic",      Command::kTopicRequest, kStrHelpTopic,     0, false},
    {u"unban",      Command::kUnban,      kStrHelpBan,         1, true},
    {u"unignore",   Command::kUnignore,   kStrHelpUnignore,    1, false},
    {u"ver",        Command::kVersion,    kStrHelpVersion,     1, false},
    {u"version",    Command::kVersion,    kStrHelpVersion,     1, false},
    {u"voice",      Command::kVoice,      kStrHelpVoice,       1, true},
    {u"who",        Command::kWho,        kStrHelpWho,         0, false},
    {u"whois",      Command::kWhois,      kStrHelpWhois,       1, false},
    {u"whowas",     Command::kWhowas,     kStrHelpWhowas,      1, false},
};
// clang-format on

const CommandWord* FindCommandWord(std::u16string_view name) {
  for (const CommandWord& word : kCommandWords) {
    if (EqualsAsciiNoCase(word.name, name)) return &word;
  }
  return nullptr;
}

// The words of `text` split at blanks, empty ones left out.
size_t CountWords(std::u16string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t start = text.find_first_not_of(u' ', at);
    if (start == std::u16string_view::npos) break;
    ++count;
    at = std::min(text.find(u' ', start), text.size());
  }
  return count;
}

// The first word of `text` and what follows the blank after it.
std::pair<std::u16string_view, std::u16string_view> SplitWord(std::u16string_view text) {
  const size_t blank = text.find(u' ');
  if (blank == std::u16string_view::npos) return {text, u""};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

bool IsCommandCharacter(char16_t c) { return c == u'/' || c == u'.' || c == u','; }

// What becomes of the input line once a line has been handled.
enum class Outcome {
  kEmptyInput,
  kKeepInput,
  kBeep,   // rejected: the information beep, the input kept
  kUsage,  // arguments missing: the command's help line in the current tab, the input kept
};

// The line as the interpreter reads it: cut at its first zero, and read past its end as zeros,
// so an argument beyond a short line is empty. However long, nothing of it is cut: a message
// too long for one IRC line goes out in several.
class LineBuffer {
 public:
  explicit LineBuffer(std::u16string_view line) : text_(line.substr(0, line.find(u'\0'))) {}

  bool Empty() const { return text_.empty(); }
  char16_t At(size_t position) const { return position < text_.size() ? text_[position] : 0; }
  std::u16string_view From(size_t position) const {
    return position < text_.size() ? std::u16string_view(text_).substr(position) : u"";
  }
  bool Follows(size_t position, std::u16string_view form) const {
    return StartsWithAsciiNoCase(From(position), form);
  }
  const std::u16string& Text() const { return text_; }

 private:
  std::u16string text_;
};

// The state one line is interpreted against.
class Interpretation {
 public:
  Interpretation(CommandContext& context, std::u16string current)
      : context_(context),
        tabs_(context.Tabs()),
        session_(context.Session()),
        current_(std::move(current)),
        codePage_(static_cast<unsigned>(Preferences().GetCodePage())),
        ownNick_(Preferences().GetNick()) {}

  Outcome PlainText(const LineBuffer& line);
  Outcome Run(Command command, std::u16string_view argument);
  Outcome RunWord(const CommandWord& word, std::u16string_view argument);
  void ShowUsage(const CommandWord& word);

 private:
  bool CurrentIsSystem() const { return current_ == kSystemTabName; }
  bool CurrentIsChannel() const {
    return !CurrentIsSystem() && !current_.empty() && current_[0] < 0x80 &&
           session_.IsChannelName(std::string(1, static_cast<char>(current_[0])));
  }

  // Converts the texts to the server's code page and hands them to `send`; a code page the
  // system lacks sends nothing.
  template <typename Sender, typename... Texts>
  void Send(Sender&& send, const Texts&... texts) {
    SendEncoded(codePage_, std::forward<Sender>(send), texts...);
  }

  // A message, notice or action (`notice`, `action`) to `target` in as many lines as the text
  // needs; `echo` gets each part as it was sent. A target or text the code page cannot be
  // had for sends nothing, and the whole text is echoed once.
  template <typename Echo>
  void SendMessage(bool notice, bool action, std::u16string_view target,
                   std::u16string_view text, Echo&& echo);

  static std::u16string WithChannelPrefix(std::u16string_view name) {
    return !name.empty() && name[0] == u'#' ? std::u16string(name) : u"#" + std::u16string(name);
  }

  // The line `verb argument` (the verb alone for an empty argument) sent as it stands.
  void SendVerb(std::u16string_view verb, std::u16string_view argument);
  // Plain text to `target`, echoed and logged in the tab of that name.
  void Say(std::u16string_view target, std::u16string_view text);
  Outcome ChannelModes(std::u16string_view change, std::u16string_view nicks);
  Outcome Ctcp(std::u16string_view argument);
  Outcome Help(std::u16string_view argument);
  Outcome Invite(std::u16string_view argument);
  Outcome Kick(std::u16string_view argument);
  Outcome Mode(std::u16string_view argument);
  Outcome PartCurrent();
  Outcome Quit(std::u16string_view argument);
  Outcome Server(std::u16string_view argument);
  Outcome ToCurrentChannel(std::u16string_view verb, std::u16string_view argument);
  Outcome Window(WindowCommand command) {
    return context_.RunWindowCommand(command) ? Outcome::kEmptyInput : Outcome::kBeep;
  }

  Outcome Join(std::u16string_view argument, bool shortForm);
  Outcome Me(std::u16string_view argument);
  Outcome MessageOrNotice(std::u16string_view argument, bool notice);
  Outcome Nick(std::u16string_view argument);
  Outcome Part(std::u16string_view argument);
  Outcome Query(std::u16string_view argument);
  Outcome TopicText(std::u16string_view argument);
  Outcome Version(std::u16string_view argument);
  Outcome Ignore(std::u16string_view argument);
  Outcome Unignore(std::u16string_view argument);
  // A line of the interpreter's own in the current tab: green news, or red refusal.
  void Tell(std::u16string_view text) { tabs_.AppendToTab(current_, FormatInfoLine(text)); }
  void Refuse(std::u16string_view text) {
    tabs_.AppendToTab(current_, FormatSystemNoticeLine(text));
  }

  CommandContext& context_;
  TabList& tabs_;
  IrcSession& session_;
  const std::u16string current_;
  const unsigned codePage_;
  const std::u16string ownNick_;
};

template <typename Echo>
void Interpretation::SendMessage(bool notice, bool action, std::u16string_view target,
                                 std::u16string_view text, Echo&& echo) {
  constexpr std::string_view kActionStart = "\x01" "ACTION ";
  constexpr std::string_view kActionEnd = "\x01";
  std::string to;
  std::optional<std::vector<MessagePart>> parts;
  if (EncodeText(target, codePage_, to)) {
    size_t room = session_.MessageTextRoom(notice ? "NOTICE" : "PRIVMSG", to);
    if (action) room -= std::min(room, kActionStart.size() + kActionEnd.size());
    parts = SplitMessageText(text, codePage_, room);
  }
  if (!parts) {
    echo(text);
    return;
  }
  for (const MessagePart& part : *parts) {
    const std::string body =
        action ? std::string(kActionStart) + part.bytes + std::string(kActionEnd) : part.bytes;
    if (notice) {
      session_.SendNotice(to, body);
    } else {
      session_.SendPrivmsg(to, body);
    }
    echo(part.text);
  }
}

void Interpretation::Say(std::u16string_view target, std::u16string_view text) {
  SendMessage(false, false, target, text, [&](std::u16string_view part) {
    // The log keeps the line as typed, formatting codes and all.
    LogToTab(tabs_, target, FormatLogSpeakerLine(ownNick_, part));
    tabs_.AppendToTab(target, FormatMessageLine(ownNick_, MessageTextToMarkup(part)));
  });
}

Outcome Interpretation::PlainText(const LineBuffer& line) {
  if (CurrentIsSystem()) return Outcome::kBeep;
  Say(current_, line.Text());
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Run(Command command, std::u16string_view argument) {
  switch (command) {
    case Command::kAway:
      Send([&](std::string_view text) { session_.SendAway(text); }, argument);
      return Outcome::kEmptyInput;
    case Command::kJoinShort:
      return Join(argument, true);
    case Command::kJoin:
      return Join(argument, false);
    case Command::kMode:
      return Mode(argument);
    case Command::kMe:
      return Me(argument);
    case Command::kMsg:
      return MessageOrNotice(argument, false);
    case Command::kNotice:
      return MessageOrNotice(argument, true);
    case Command::kNick:
      return Nick(argument);
    case Command::kPart:
      return Part(argument);
    case Command::kQuery:
      return Query(argument);
    case Command::kTopicText:
      return TopicText(argument);
    case Command::kTopicRequest:
      RequestTopic(context_);
      return Outcome::kEmptyInput;
    case Command::kVersion:
      return Version(argument);
    case Command::kWhois:
      if (argument.empty()) return Outcome::kBeep;
      Send([&](std::string_view nick) { session_.SendWhois(nick); }, argument);
      return Outcome::kEmptyInput;
    case Command::kBack:
      session_.SendAway({});
      return Outcome::kEmptyInput;
    case Command::kBan:
      return ChannelModes(u"+b", argument);
    case Command::kUnban:
      return ChannelModes(u"-b", argument);
    case Command::kOp:
      return ChannelModes(u"+o", argument);
    case Command::kDeop:
      return ChannelModes(u"-o", argument);
    case Command::kVoice:
      return ChannelModes(u"+v", argument);
    case Command::kDevoice:
      return ChannelModes(u"-v", argument);
    case Command::kNickServ:
      SendMessage(false, false, u"NickServ", argument, [](std::u16string_view) {});
      return Outcome::kEmptyInput;
    case Command::kChanServ:
      SendMessage(false, false, u"ChanServ", argument, [](std::u16string_view) {});
      return Outcome::kEmptyInput;
    case Command::kMemoServ:
      SendMessage(false, false, u"MemoServ", argument, [](std::u16string_view) {});
      return Outcome::kEmptyInput;
    case Command::kClear:
      tabs_.ClearCurrentTab();
      return Outcome::kEmptyInput;
    case Command::kClose:
      return Window(WindowCommand::kCloseTab);
    case Command::kConnect:
      return Window(WindowCommand::kConnect);
    case Command::kDisconnect:
      return Window(WindowCommand::kDisconnect);
    case Command::kReconnect:
      return Window(WindowCommand::kReconnect);
    case Command::kCtcp:
      return Ctcp(argument);
    case Command::kHelp:
      return Help(argument);
    case Command::kInvite:
      return Invite(argument);
    case Command::kKick:
      return Kick(argument);
    case Command::kList:
      SendVerb(u"LIST", argument);
      return Outcome::kEmptyInput;
    case Command::kMotd:
      SendVerb(u"MOTD", argument);
      return Outcome::kEmptyInput;
    case Command::kNames:
      if (argument.empty() && !CurrentIsChannel()) return Outcome::kUsage;
      Send([&](std::string_view channels) { session_.SendNames(channels); },
           argument.empty() ? current_ : argument);
      return Outcome::kEmptyInput;
    case Command::kWho:
      return ToCurrentChannel(u"WHO", argument);
    case Command::kWhowas:
      SendVerb(u"WHOWAS", argument);
      return Outcome::kEmptyInput;
    case Command::kIgnore:
      return Ignore(argument);
    case Command::kUnignore:
      return Unignore(argument);
    case Command::kQuit:
      return Quit(argument);
    case Command::kRaw:
      Send([&](std::string_view raw) { session_.SendRaw(raw); }, argument);
      return Outcome::kEmptyInput;
    case Command::kServer:
      return Server(argument);
  }
  return Outcome::kEmptyInput;
}

Outcome Interpretation::RunWord(const CommandWord& word, std::u16string_view argument) {
  if (CountWords(argument) < static_cast<size_t>(word.words) ||
      (word.inChannel && !CurrentIsChannel())) {
    return Outcome::kUsage;
  }
  if (word.command == Command::kPart && argument.empty()) return PartCurrent();
  return Run(word.command, argument);
}

void Interpretation::ShowUsage(const CommandWord& word) {
  tabs_.AppendToTab(current_, FormatInfoLine(LoadString(word.help)));
}

void Interpretation::SendVerb(std::u16string_view verb, std::u16string_view argument) {
  std::u16string line(verb);
  if (!argument.empty()) line += u" " + std::u16string(argument);
  Send([&](std::string_view raw) { session_.SendRaw(raw); }, line);
}

Outcome Interpretation::ToCurrentChannel(std::u16string_view verb, std::u16string_view argument) {
  if (argument.empty()) {
    if (!CurrentIsChannel()) return Outcome::kUsage;
    argument = current_;
  }
  SendVerb(verb, argument);
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Mode(std::u16string_view argument) {
  if (argument.empty()) return Outcome::kBeep;
  // "+i" is a change of modes, though "+" may begin a channel's name as well.
  const char16_t first = argument[0];
  if (first != u'+' && first != u'-' && first < 0x80 &&
      session_.IsChannelName(std::string(1, static_cast<char>(first)))) {
    SendVerb(u"MODE", argument);
  } else {
    Send([&](std::string_view text) { session_.SendUserMode(text); }, argument);
  }
  return Outcome::kEmptyInput;
}

// "+o" for "a b c d" with three modes a command: "MODE #c +ooo a b c", "MODE #c +o d".
Outcome Interpretation::ChannelModes(std::u16string_view change, std::u16string_view nicks) {
  const size_t perCommand = std::max<size_t>(session_.ModesPerCommand(), 1);
  std::vector<std::u16string_view> group;
  const auto flush = [&] {
    if (group.empty()) return;
    std::u16string modes(1, change[0]);
    std::u16string who;
    for (std::u16string_view nick : group) {
      modes += change[1];
      if (!who.empty()) who += u' ';
      who += nick;
    }
    Send([&](std::string_view channel, std::string_view letters,
             std::string_view targets) { session_.SendMode(channel, letters, targets); },
         current_, modes, who);
    group.clear();
  };
  while (!nicks.empty()) {
    auto [nick, rest] = SplitWord(nicks);
    nicks = rest;
    if (nick.empty()) continue;
    group.push_back(nick);
    if (group.size() == perCommand) flush();
  }
  flush();
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Kick(std::u16string_view argument) {
  const auto [nick, reason] = SplitWord(argument);
  Send([&](std::string_view channel, std::string_view who,
           std::string_view why) { session_.SendKick(channel, who, why); },
       current_, nick, reason);
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Invite(std::u16string_view argument) {
  auto [nick, channel] = SplitWord(argument);
  if (channel.empty()) {
    if (!CurrentIsChannel()) return Outcome::kUsage;
    channel = current_;
  }
  SendVerb(u"INVITE", std::u16string(nick) + u" " + std::u16string(channel));
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Ctcp(std::u16string_view argument) {
  const auto [nick, request] = SplitWord(argument);
  std::u16string body(request);
  const size_t end = std::min(body.find(u' '), body.size());
  for (size_t i = 0; i < end; ++i) body[i] = AsciiUpper(body[i]);
  const std::u16string text = FormatText(LoadString(kStrCtcpSent), body.substr(0, end), nick);
  tabs_.AppendToTab(current_, FormatInfoLine(text));
  Send(
      [&](std::string_view who, std::string_view bytes) {
        session_.SendPrivmsg(who, "\x01" + std::string(bytes) + "\x01");
      },
      nick, body);
  LogToTab(tabs_, nick, FormatLogTextLine(text));
  return Outcome::kEmptyInput;
}

Outcome Interpretation::PartCurrent() {
  if (CurrentIsSystem()) return Outcome::kUsage;
  if (!CurrentIsChannel()) return Part(current_);  // a conversation closes
  Send([&](std::string_view channel) { session_.SendPart(channel); }, current_);
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Quit(std::u16string_view argument) {
  if (argument.empty()) {
    session_.SendQuit(kQuitReason);
  } else {
    Send([&](std::string_view reason) { session_.SendQuit(reason); }, argument);
  }
  context_.RunWindowCommand(WindowCommand::kDisconnect);
  return Outcome::kEmptyInput;
}

// "host [port]" with "-tls" anywhere, or an irc:// or ircs:// link.
Outcome Interpretation::Server(std::u16string_view argument) {
  std::vector<std::u16string_view> words;
  bool secure = false;
  while (!argument.empty()) {
    auto [word, rest] = SplitWord(argument);
    argument = rest;
    if (word.empty()) continue;
    if (EqualsAsciiNoCase(word, u"-tls") || EqualsAsciiNoCase(word, u"-ssl")) {
      secure = true;
    } else {
      words.push_back(word);
    }
  }
  if (words.empty() || words.size() > 2) return Outcome::kUsage;
  std::u16string link;
  if (StartsWithAsciiNoCase(words[0], u"irc://") || StartsWithAsciiNoCase(words[0], u"ircs://")) {
    if (words.size() > 1) return Outcome::kUsage;
    link = words[0];
  } else {
    const std::u16string_view host = words[0];
    if (host.find_first_of(u"/@[]") != std::u16string_view::npos) return Outcome::kUsage;
    link = secure ? u"ircs://" : u"irc://";
    // A literal IPv6 address goes in brackets, as a link writes it.
    link += host.find(u':') != std::u16string_view::npos ? u"[" + std::u16string(host) + u"]"
                                                         : std::u16string(host);
    if (words.size() > 1) link += u":" + std::u16string(words[1]);
  }
  return context_.OpenServer(link) ? Outcome::kEmptyInput : Outcome::kUsage;
}

Outcome Interpretation::Help(std::u16string_view argument) {
  const std::u16string_view name = SplitWord(argument).first;
  if (name.empty()) {
    std::u16string names;
    for (const CommandWord& word : kCommandWords) {
      if (!names.empty()) names += u", ";
      names += u"/" + std::u16string(word.name);
    }
    tabs_.AppendToTab(current_, FormatInfoLine(FormatText(LoadString(kStrHelpList), names)));
    return Outcome::kEmptyInput;
  }
  const std::u16string_view bare = IsCommandCharacter(name[0]) ? name.substr(1) : name;
  if (const CommandWord* word = FindCommandWord(bare)) {
    ShowUsage(*word);
  } else {
    tabs_.AppendToTab(current_, FormatInfoLine(FormatText(LoadString(kStrNoSuchCommand), bare)));
  }
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Join(std::u16string_view argument, bool shortForm) {
  if (argument.empty()) return shortForm ? Outcome::kEmptyInput : Outcome::kBeep;
  // Any other channel prefix gets "#" in front as well.
  const std::u16string channel = WithChannelPrefix(argument);
  if (tabs_.TabCount() >= kMaxTabs) {
    ReportTabsFull(tabs_, channel);
    return Outcome::kKeepInput;
  }
  // The tab comes when the server reports the join.
  Send([&](std::string_view bytes) { session_.SendJoin(bytes); }, channel);
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Me(std::u16string_view argument) {
  if (argument.empty()) return Outcome::kBeep;
  if (CurrentIsSystem()) return Outcome::kKeepInput;
  SendMessage(false, true, current_, argument, [&](std::u16string_view text) {
    const std::u16string shown = u"* " + std::u16string(text);
    // The action template escapes the text and renders its IRC codes itself.
    tabs_.AppendToTab(current_, FormatActionLine(ownNick_, shown));
    LogToTab(tabs_, current_, FormatLogSpeakerLine(ownNick_, shown));
  });
  return Outcome::kEmptyInput;
}

Outcome Interpretation::MessageOrNotice(std::u16string_view argument, bool notice) {
  const size_t blank = argument.find(u' ');
  if (blank == std::u16string_view::npos || blank + 1 >= argument.size()) return Outcome::kBeep;
  const std::u16string_view target = argument.substr(0, blank);  // may be empty
  const std::u16string_view message = argument.substr(blank + 1);
  SendMessage(notice, false, target, message, [&](std::u16string_view text) {
    if (!notice) return;  // a message has no echo
    // The directed template escapes both texts and renders their IRC codes itself.
    tabs_.AppendToTab(current_, FormatDirectedLine(target, text, true));
    LogToTab(tabs_, current_, FormatLogDirectedLine(true, target, text));
  });
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Nick(std::u16string_view argument) {
  if (!CheckNick(argument).ok()) return Outcome::kBeep;
  Send([&](std::string_view nick) { session_.SendNick(nick); }, argument);
  // Once registered, the new name is taken only when the server confirms it.
  if (!context_.Registered()) {
    Preferences().SetNick(std::u16string(argument));
    Send([&](std::string_view nick) { session_.SetOwnNick(nick); }, argument);
  }
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Part(std::u16string_view argument) {
  if (argument.empty()) return Outcome::kBeep;
  if (argument[0] != u'#' && tabs_.IsSystemTab(argument)) return Outcome::kBeep;
  if (argument[0] != u'#' && tabs_.FindTab(argument) >= 0) {
    // A conversation: nothing to tell the server.
    tabs_.RemoveTab(argument);
    tabs_.SelectTabByName(kSystemTabName);
    return Outcome::kEmptyInput;
  }
  // The tab goes when the server reports the part.
  const auto [channel, reason] = SplitWord(argument);
  Send([&](std::string_view name, std::string_view why) { session_.SendPart(name, why); },
       WithChannelPrefix(channel), reason);
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Query(std::u16string_view argument) {
  if (argument.empty() || argument[0] == u'#') return Outcome::kBeep;
  const auto [nick, message] = SplitWord(argument);
  if (nick.empty()) return Outcome::kBeep;
  if (!OpenQueryTab(tabs_, nick)) return Outcome::kKeepInput;
  if (!message.empty()) Say(nick, message);
  return Outcome::kEmptyInput;
}

Outcome Interpretation::TopicText(std::u16string_view argument) {
  if (argument.empty()) return Outcome::kBeep;
  if (!CurrentIsSystem()) {
    Send([&](std::string_view channel,
             std::string_view topic) { session_.SendTopic(channel, topic); },
         current_, argument);
  }
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Version(std::u16string_view argument) {
  if (argument.empty()) return Outcome::kBeep;
  const std::u16string text = VersionRequestText(argument);
  tabs_.AppendToTab(current_, FormatInfoLine(text));
  Send([&](std::string_view nick) { session_.SendPrivmsg(nick, "\x01VERSION\x01"); }, argument);
  LogToTab(tabs_, argument, FormatLogTextLine(text));
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Ignore(std::u16string_view argument) {
  CPreferences& settings = Preferences();
  std::vector<std::u16string> list = settings.GetIgnoreList();
  if (argument.find_first_not_of(u' ') == argument.npos) {
    std::u16string entries;
    for (const std::u16string& entry : list) entries += (entries.empty() ? u"" : u", ") + entry;
    Tell(entries.empty() ? LoadString(kStrIgnoreListEmpty)
                         : FormatText(LoadString(kStrIgnoreList), entries));
    return Outcome::kEmptyInput;
  }
  const std::optional<IgnoreEntry> entry = ParseIgnoreEntry(argument);
  if (!entry) return Outcome::kUsage;
  if (AddIgnore(list, *entry, session_.NameCaseMapping())) {
    settings.SetIgnoreList(std::move(list));
    settings.Save();
  }
  Tell(FormatText(LoadString(kStrIgnoring), IgnoreEntryText(*entry)));
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Unignore(std::u16string_view argument) {
  while (argument.starts_with(u' ')) argument.remove_prefix(1);
  while (argument.ends_with(u' ')) argument.remove_suffix(1);
  if (argument.find(u' ') != argument.npos) return Outcome::kUsage;
  CPreferences& settings = Preferences();
  std::vector<std::u16string> list = settings.GetIgnoreList();
  const std::u16string mask = FullIgnoreMask(argument);
  if (!RemoveIgnore(list, mask, session_.NameCaseMapping())) {
    Refuse(FormatText(LoadString(kStrNotIgnored), mask));
    return Outcome::kKeepInput;
  }
  settings.SetIgnoreList(std::move(list));
  settings.Save();
  Tell(FormatText(LoadString(kStrNoLongerIgnoring), mask));
  return Outcome::kEmptyInput;
}

}  // namespace

void SendInputLine(CommandContext& context) {
  InputLine& input = context.InputEdit();
  std::u16string text = input.Text();
  if (text.empty()) return;
  const std::u16string current = context.Tabs().CurrentTabName();
  text = text.substr(0, text.find(u'\0'));
  if (text.empty() || current.empty()) return;
  // Recorded before it is interpreted, whatever becomes of it.
  AddToHistory(context.History(), text);
  RebuildHistoryMenu(context.History(), context.Menus());
  InterpretLine(context, text);
}

namespace {

// The lines of `text` broken at CR LF, CR or LF, without the empty ones.
std::vector<std::u16string> NonEmptyLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find_first_of(u"\r\n"), text.size());
    if (end > 0) lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
    if (text.starts_with(u"\r\n")) {
      text.remove_prefix(2);
    } else if (!text.empty()) {
      text.remove_prefix(1);
    }
  }
  return lines;
}

}  // namespace

void PasteLines(CommandContext& context, DialogsPort& dialogs, std::u16string_view text) {
  InputLine& input = context.InputEdit();
  const std::vector<std::u16string> pasted = NonEmptyLines(text);
  if (pasted.size() <= 1) {
    if (!pasted.empty()) InsertIntoInputLine(input, pasted.front());
    return;
  }
  const std::u16string held = input.Text();
  const TextSelection selection = input.Selection();
  const auto start = static_cast<size_t>(std::clamp(selection.start, 0, int(held.size())));
  const auto end = static_cast<size_t>(std::clamp(selection.end, int(start), int(held.size())));
  const std::vector<std::u16string> lines =
      NonEmptyLines(held.substr(0, start) + std::u16string(text) + held.substr(end));

  TabList& tabs = context.Tabs();
  const std::u16string current = tabs.CurrentTabName();
  if (current.empty()) return;
  if (current == kSystemTabName &&
      std::any_of(lines.begin(), lines.end(),
                  [](const std::u16string& line) { return !IsCommandCharacter(line[0]); })) {
    context.Shell().Beep();
    return;
  }
  if (lines.size() > kPasteLinesUnasked) {
    const std::u16string question =
        FormatText(LoadString(kStrSendLines), static_cast<int>(lines.size()), current);
    if (!dialogs.AskYesNo(question)) return;
    // The lines go where the question said, even if an event changed tabs meanwhile.
    if (tabs.FindTab(current) < 0) return;
    if (tabs.CurrentTabName() != current) tabs.SelectTabByName(current);
  }

  context.Aids().completer.Reset();
  context.Aids().historyIndex = -1;
  input.SetText(u"");
  for (const std::u16string& line : lines) {
    AddToHistory(context.History(), line);
    InterpretLine(context, line);
  }
  RebuildHistoryMenu(context.History(), context.Menus());
}

void InterpretLine(CommandContext& context, std::u16string_view text, LineSource source) {
  const LineBuffer line(text);
  if (line.Empty()) return;
  std::u16string current = context.Tabs().CurrentTabName();
  if (current.empty()) return;

  Interpretation interpretation(context, std::move(current));
  Outcome outcome = Outcome::kEmptyInput;
  if (!IsCommandCharacter(line.At(0))) {
    outcome = interpretation.PlainText(line);
  } else {
    const char16_t letter = AsciiLower(line.At(1));
    bool matched = false;
    for (const CommandForm& form : kCommandForms) {
      if (form.letter == letter && line.Follows(2, form.follows)) {
        outcome = interpretation.Run(form.command, line.From(form.argumentAt));
        matched = true;
        break;
      }
    }
    if (!matched) {
      const auto [name, argument] = SplitWord(line.From(1));
      if (const CommandWord* word = FindCommandWord(name)) {
        outcome = interpretation.RunWord(*word, argument);
        if (outcome == Outcome::kUsage) interpretation.ShowUsage(*word);
      } else {
        // Commands the client does not know go to the server as they are typed.
        SendEncoded(
            static_cast<unsigned>(Preferences().GetCodePage()),
            [&](std::string_view raw) { context.Session().SendRaw(raw); }, line.From(1));
      }
    }
  }

  switch (outcome) {
    case Outcome::kEmptyInput:
      // An after-connect command must not wipe what the user is typing meanwhile.
      if (source == LineSource::kInputLine) context.InputEdit().SetText(u"");
      break;
    case Outcome::kKeepInput:
    case Outcome::kUsage:
      break;
    case Outcome::kBeep:
      context.Shell().Beep();
      break;
  }
}

void RequestTopic(CommandContext& context) {
  TabList& tabs = context.Tabs();
  const std::u16string name = tabs.CurrentTabName();
  if (name == kSystemTabName || name.size() <= 1 || name[0] != u'#') return;
  SendEncoded(
      static_cast<unsigned>(Preferences().GetCodePage()),
      [&](std::string_view channel) { context.Session().QueryTopic(channel); }, name);
  const std::u16string& text = LoadString(kStrRequestingTopic);
  tabs.AppendToTab(name, FormatInfoLine(text));
  LogToTab(tabs, name, FormatLogTextLine(text));
}

std::u16string VersionRequestText(std::u16string_view nick) {
  return FormatText(LoadString(kStrRequestingVersion), nick);
}

void ReportTabsFull(TabList& tabs, std::u16string_view name) {
  tabs.AppendToTab(kSystemTabName,
                   FormatSystemNoticeLine(FormatText(LoadString(kStrTooManyChannels), name)));
}

bool OpenQueryTab(TabList& tabs, std::u16string_view nick) {
  if (tabs.TabCount() >= kMaxTabs) {
    ReportTabsFull(tabs, nick);
    return false;
  }
  tabs.CreateTab(nick);  // an existing tab stays as it is
  tabs.SelectTabByName(nick);
  const std::u16string text = FormatText(LoadString(kStrNowTalkingWith), nick);
  tabs.AppendToTab(nick, FormatInfoLine(text));
  LogToTab(tabs, nick, FormatLogTextLine(text));
  return true;
}

std::vector<std::u16string> CommandNames() {
  std::vector<std::u16string> names;
  for (const CommandWord& word : kCommandWords) names.emplace_back(word.name);
  return names;
}

}  // namespace zuvek
