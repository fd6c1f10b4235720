#include "input/interpreter.h"

#include <algorithm>
#include <string>

#include "ports/menus_port.h"
#include "ports/shell_port.h"
#include "input/input_aids.h"
#include "ports/input_line.h"
#include "input/log_lines.h"
#include "net/irc_session.h"
#include "platform/text_format.h"
#include "presentation/line_templates.h"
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

// One form of a command family: the letter at position 1 (either case), the text that must
// follow it from position 2 exactly, and where the argument starts.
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

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// What becomes of the input line once a line has been handled.
enum class Outcome {
  kEmptyInput,
  kKeepInput,
  kBeep,  // rejected: the information beep, the input kept
};

// The line as the 512-unit buffer holds it: cut at its first zero and at 511 units, and read
// past its end as zeros, so an argument beyond a short line is empty.
class LineBuffer {
 public:
  explicit LineBuffer(std::u16string_view line) {
    line = line.substr(0, line.find(u'\0'));
    if (line.size() > kLineBufferUnits - 1) {
      size_t end = kLineBufferUnits - 1;
      if (line[end - 1] >= 0xD800 && line[end - 1] <= 0xDBFF) --end;  // no half pair
      line = line.substr(0, end);
    }
    text_ = line;
  }

  bool Empty() const { return text_.empty(); }
  char16_t At(size_t position) const { return position < text_.size() ? text_[position] : 0; }
  std::u16string_view From(size_t position) const {
    return position < text_.size() ? std::u16string_view(text_).substr(position) : u"";
  }
  bool Follows(size_t position, std::u16string_view form) const {
    return From(position).substr(0, form.size()) == form;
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

Outcome Interpretation::PlainText(const LineBuffer& line) {
  if (CurrentIsSystem()) return Outcome::kBeep;
  const std::u16string& text = line.Text();
  Send(
      [&](std::string_view target, std::string_view bytes) { session_.SendPrivmsg(target, bytes); },
      current_, text);
  // The log keeps the line as typed, formatting codes and all.
  LogToTab(tabs_, current_, FormatLogSpeakerLine(ownNick_, text));
  tabs_.AppendToTab(current_, FormatMessageLine(ownNick_, MessageTextToMarkup(text)));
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
  Send(
      [&](std::string_view target, std::string_view action) {
        session_.SendPrivmsg(target,
                             "\x01"
                             "ACTION " +
                                 std::string(action) + "\x01");
      },
      current_, argument);
  const std::u16string shown = u"* " + std::u16string(argument);
  // The action template escapes the text and renders its IRC codes itself.
  tabs_.AppendToTab(current_, FormatActionLine(ownNick_, shown));
  LogToTab(tabs_, current_, FormatLogSpeakerLine(ownNick_, shown));
  return Outcome::kEmptyInput;
}

Outcome Interpretation::MessageOrNotice(std::u16string_view argument, bool notice) {
  const size_t blank = argument.find(u' ');
  if (blank == std::u16string_view::npos || blank + 1 >= argument.size()) return Outcome::kBeep;
  const std::u16string_view target = argument.substr(0, blank);  // may be empty
  const std::u16string_view message = argument.substr(blank + 1);
  if (!notice) {
    Send([&](std::string_view to, std::string_view text) { session_.SendPrivmsg(to, text); },
         target, message);
    return Outcome::kEmptyInput;
  }
  Send([&](std::string_view to, std::string_view text) { session_.SendNotice(to, text); }, target,
       message);
  // The directed template escapes both texts and renders their IRC codes itself.
  tabs_.AppendToTab(current_, FormatDirectedLine(target, message, true));
  LogToTab(tabs_, current_, FormatLogDirectedLine(true, target, message));
  return Outcome::kEmptyInput;
}

Outcome Interpretation::Nick(std::u16string_view argument) {
  if (argument.empty()) return Outcome::kBeep;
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
  if (text.size() > kInputLineUnits) {
    size_t end = kInputLineUnits;
    if (text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;  // no half pair
    text.resize(end);
  }
  if (text.empty() || current.empty()) return;
  // Recorded before it is interpreted, whatever becomes of it.
  AddToHistory(context.History(), text);
  RebuildHistoryMenu(context.History(), context.Menus());
  InterpretLine(context, text);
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
    const char16_t letter = LowerAscii(line.At(1));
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
