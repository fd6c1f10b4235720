#include "input/interpreter.h"

#include <algorithm>
#include <optional>
#include <string>

#include "ports/dialogs_port.h"
#include "ports/menus_port.h"
#include "ports/shell_port.h"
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

bool IsCommandCharacter(char16_t c) { return c == u'/' || c == u'.' || c == u','; }

// What becomes of the input line once a line has been handled.
enum class Outcome {
  kEmptyInput,
  kKeepInput,
  kBeep,  // rejected: the information beep, the input kept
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

 private:
  bool CurrentIsSystem() const { return current_ == kSystemTabName; }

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

  Outcome Join(std::u16string_view argument, bool shortForm);
  Outcome Me(std::u16string_view argument);
  Outcome MessageOrNotice(std::u16string_view argument, bool notice);
  Outcome Nick(std::u16string_view argument);
  Outcome Part(std::u16string_view argument);
  Outcome Query(std::u16string_view argument);
  Outcome TopicText(std::u16string_view argument);
  Outcome Version(std::u16string_view argument);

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

Outcome Interpretation::PlainText(const LineBuffer& line) {
  if (CurrentIsSystem()) return Outcome::kBeep;
  SendMessage(false, false, current_, line.Text(), [&](std::u16string_view text) {
    // The log keeps the line as typed, formatting codes and all.
    LogToTab(tabs_, current_, FormatLogSpeakerLine(ownNick_, text));
    tabs_.AppendToTab(current_, FormatMessageLine(ownNick_, MessageTextToMarkup(text)));
  });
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
      if (argument.empty()) return Outcome::kBeep;
      Send([&](std::string_view modes) { session_.SendUserMode(modes); }, argument);
      return Outcome::kEmptyInput;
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
  Send([&](std::string_view channel) { session_.SendPart(channel); }, WithChannelPrefix(argument));
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Query(std::u16string_view argument) {
  if (argument.empty() || argument[0] == u'#') return Outcome::kBeep;
  return OpenQueryTab(tabs_, argument) ? Outcome::kEmptyInput : Outcome::kKeepInput;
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
    bool family = false;
    for (const CommandForm& form : kCommandForms) {
      if (form.letter != letter) continue;
      family = true;
      if (line.Follows(2, form.follows)) {
        outcome = interpretation.Run(form.command, line.From(form.argumentAt));
        break;
      }
    }
    if (!family) {
      // Commands the client has no form for go to the server as they are typed.
      SendEncoded(
          static_cast<unsigned>(Preferences().GetCodePage()),
          [&](std::string_view raw) { context.Session().SendRaw(raw); }, line.From(1));
    }
    // A known letter with an unknown form is dropped (the input is emptied all the same).
  }

  switch (outcome) {
    case Outcome::kEmptyInput:
      // An after-connect command must not wipe what the user is typing meanwhile.
      if (source == LineSource::kInputLine) context.InputEdit().SetText(u"");
      break;
    case Outcome::kKeepInput:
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
  for (const CommandForm& form : kCommandForms) {
    std::u16string name(1, form.letter);
    name += form.follows;
    while (!name.empty() && name.back() == u' ') name.pop_back();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

}  // namespace zuvek
