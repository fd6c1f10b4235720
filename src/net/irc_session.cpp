// The line reader: framing, parsing, the processing done before dispatch, and the membership
// table it keeps.
#include "net/irc_session.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>
#include <utility>

#include "net/irc_params.h"
#include "net/message_tags.h"

namespace zuvek {

namespace {

std::string_view WithoutColon(std::string_view text) {
  if (!text.empty() && text.front() == ':') text.remove_prefix(1);
  return text;
}

// "srv :zuvek-keepalive": the last parameter is the token the client sent.
bool IsKeepAliveAnswer(std::string_view params) {
  std::string_view param, last;
  while (NextParam(params, param)) last = param;
  return last == kKeepAliveToken;
}

// An account as extended-join and account-notify give it: "*" is none.
std::string_view AccountName(std::string_view account) {
  return account == "*" ? std::string_view() : account;
}

// Converts for a UTF-16 result of at most kMemberTextUnits units, never splitting a pair.
bool ToMemberText(std::string_view bytes, unsigned codePage, std::u16string& out) {
  if (!DecodeText(bytes, codePage, out)) return false;
  if (out.size() > kMemberTextUnits) {
    size_t cut = kMemberTextUnits;
    if (out[cut - 1] >= 0xD800 && out[cut - 1] <= 0xDBFF) --cut;
    out.resize(cut);
  }
  return true;
}

}  // namespace

char16_t FoldIrcChar(char16_t c, CaseMapping mapping) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + u'a');
  if (mapping != CaseMapping::kAscii && c >= u'[' && c <= u']') {
    return static_cast<char16_t>(c - u'[' + u'{');  // "[\]" as "{|}"
  }
  if (mapping == CaseMapping::kRfc1459 && c == u'~') return u'^';
  return c;
}

bool SameIrcName(std::u16string_view a, std::u16string_view b, CaseMapping mapping) {
  return std::ranges::equal(a, b, [mapping](char16_t x, char16_t y) {
    return FoldIrcChar(x, mapping) == FoldIrcChar(y, mapping);
  });
}

std::string FoldIrcCase(std::string_view name, CaseMapping mapping) {
  std::string folded(name);
  for (char& c : folded) {
    if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(FoldIrcChar(c, mapping));
  }
  return folded;
}

// "me bob :No such nick"   reads "bob: No such nick"   (the trailing text is a sentence)
// "me 3 :channels formed"  reads "3 channels formed"   (it goes on from the parameters)
// "me :There are 5 users"  reads "There are 5 users"
// "me srv ircd-7:1 oiw"    reads "srv ircd-7:1 oiw"    (no trailing parameter)
bool ReplyText(std::string_view params, std::string& text) {
  std::string_view middle;
  std::string_view trailing;
  bool hasTrailing = true;
  if (!params.empty() && params.front() == ':') {
    trailing = params.substr(1);
  } else {
    const size_t colon = params.find(" :");
    if (colon == std::string_view::npos) {
      hasTrailing = false;
    } else {
      trailing = params.substr(colon + 2);
    }
    middle = params.substr(0, colon);
    // The first parameter is the own nickname (or "*" before the welcome).
    const size_t blank = middle.find(' ');
    middle = blank == std::string_view::npos ? std::string_view() : middle.substr(blank + 1);
  }
  if (!hasTrailing && middle.empty()) return false;
  text.assign(middle);
  if (!middle.empty() && !trailing.empty()) {
    text += trailing.front() >= 'A' && trailing.front() <= 'Z' ? ": " : " ";
  }
  text += trailing;
  return true;
}

IrcSession::IrcSession(IrcEventSink* notifyTarget, unsigned codePage)
    : notifyTarget_(notifyTarget), codePage_(codePage), channelTypes_(kDefaultChannelTypes) {
  received_.reserve(kMaxLineBytes + 2048);
}

IrcSession::~IrcSession() {
  std::lock_guard guard(lock_);
  if (socket_) CloseSocketLocked();
}

void IrcSession::StampLineTime(IrcEvent& event) const {
  if (!event.serverTime) event.serverTime = lineTime_;
}

bool IrcSession::Notify(IrcEvent& event) {
  StampLineTime(event);
  DeliverPosted();
  IrcEventSink* target = notifyTarget_;
  return target != nullptr && target->Deliver(event);
}

void IrcSession::Post(IrcEvent& event) {
  if (!batching_ || !feeding_) {
    Notify(event);
    return;
  }
  if (postedCount_ == posted_.size()) {
    posted_.emplace_back();
    postedPrefixes_.emplace_back();
  }
  StampLineTime(event);
  IrcEvent& slot = posted_[postedCount_];
  slot.nick = event.nick;
  slot.user = event.user;
  slot.target = event.target;
  slot.text = event.text;
  slot.type = event.type;
  slot.rawText = event.rawText;
  slot.serverTime = event.serverTime;
  // The prefix lives on the parser's stack; its texts live in the received data.
  slot.prefix = event.prefix;
  if (event.prefix != nullptr) postedPrefixes_[postedCount_] = *event.prefix;
  ++postedCount_;
}

void IrcSession::DeliverPosted() {
  if (postedCount_ == 0) return;
  for (size_t i = 0; i < postedCount_; ++i) {
    if (posted_[i].prefix != nullptr) posted_[i].prefix = &postedPrefixes_[i];
  }
  const size_t count = std::exchange(postedCount_, 0);
  if (IrcEventSink* target = notifyTarget_) target->DeliverAll(std::span(posted_.data(), count));
}

void IrcSession::AddHandler(std::string_view command, IrcHandler handler) {
  handlers_.push_back({std::string(command), handler});
}

bool IrcSession::Dispatch(const char* command, const char* params, const IrcPrefix* prefix) {
  for (const auto& entry : handlers_) {
    if (entry.command == command) {
      entry.handler(params, prefix, *this);
      return true;
    }
  }
  return false;
}

void IrcSession::FeedReceived(std::string_view data, bool moreFollows) {
  feeding_ = true;
  // Held events point into the kept data: it may neither move nor outgrow its room.
  if (postedCount_ > 0 && received_.size() + data.size() > received_.capacity()) DeliverPosted();
  if (postedCount_ == 0 && consumed_ > 0) {
    received_.erase(0, consumed_);
    consumed_ = 0;
  }
  // The kept tail holds no line feed, so the search starts with the new bytes.
  size_t searchFrom = received_.size();
  received_.append(data);
  char* base = received_.data();
  size_t lineStart = consumed_;
  while (searchFrom < received_.size()) {
    auto* feed =
        static_cast<char*>(std::memchr(base + searchFrom, '\n', received_.size() - searchFrom));
    if (feed == nullptr) break;
    size_t end = static_cast<size_t>(feed - base);
    if (skippingLine_) {
      skippingLine_ = false;  // the end of an over-long line: dropped
    } else if (end - lineStart <= kMaxLineBytes) {
      size_t lineEnd = end;
      if (lineEnd > lineStart && base[lineEnd - 1] == '\r') --lineEnd;
      base[lineEnd] = '\0';
      lineCutAtNul_ = std::memchr(base + lineStart, '\0', lineEnd - lineStart) != nullptr;
      ParseLine(base + lineStart);
      lineCutAtNul_ = false;
    }
    lineStart = end + 1;
    searchFrom = lineStart;
  }
  consumed_ = lineStart;
  if (skippingLine_ || received_.size() - lineStart > kMaxLineBytes) {
    DeliverPosted();
    received_.clear();
    consumed_ = 0;
    skippingLine_ = true;
  } else if (!moreFollows) {
    DeliverPosted();
    received_.erase(0, consumed_);
    consumed_ = 0;
  }
  feeding_ = false;
}

void IrcSession::DiscardTail() {
  DeliverPosted();
  received_.clear();
  consumed_ = 0;
  skippingLine_ = false;
}

// A line is   ["@" tags " "] [":" prefix " "] command [" " params]
// with        prefix = nick ["!" user ["@" host]]
// Params stay one text; the handlers split them further. Tags are kept for the line's
// handlers (LineTags) and otherwise skipped.
void IrcSession::ParseLine(char* line) {
  if (*line == '@') {
    char* blank = std::strchr(line, ' ');
    if (blank == nullptr) return;
    *blank = '\0';
    lineTags_ = std::string_view(line + 1, static_cast<size_t>(blank - line - 1));
    // Taken whether or not server-time was negotiated: a bouncer may send it anyway.
    lineTime_ = LineTime(lineTags_);
    line = blank + 1;
    while (*line == ' ') ++line;
  }
  ParseMessage(line);
  lineTags_ = {};
  lineTime_.reset();
}

void IrcSession::ParseMessage(char* line) {
  if (*line == '\0') return;
  if (*line == ':') {
    ParsePrefixedLine(line);
    return;
  }
  char* blank = std::strchr(line, ' ');
  if (blank == nullptr) return;
  *blank = '\0';
  char* params = blank + 1;
  // Servers and bouncers may leave the prefix off what the registration waits for.
  if (std::strcmp(line, "AUTHENTICATE") == 0) {
    ProcessAuthenticate(params);
    return;
  }
  if (std::strcmp(line, "CAP") == 0) {
    ProcessCapability(params);
    return;
  }
  if (std::strcmp(line, "PING") == 0) {
    DeliverPosted();  // the answer follows whatever the earlier lines' handlers sent
    SendPong(WithoutColon(params));
    return;
  }
  IrcPrefix none;
  Dispatch(line, params, &none);
}

void IrcSession::ParsePrefixedLine(char* line) {
  char* prefixText = line + 1;
  char* blank = std::strchr(prefixText, ' ');
  if (blank == nullptr) return;
  *blank = '\0';
  char* command = blank + 1;
  char* params = std::strchr(command, ' ');
  if (params != nullptr) *params++ = '\0';

  IrcPrefix prefix;
  prefix.nick = prefixText;
  if (char* bang = std::strchr(prefixText, '!')) {
    *bang = '\0';
    prefix.user = bang + 1;
    if (char* at = std::strchr(bang + 1, '@')) {
      *at = '\0';
      prefix.host = at + 1;
    }
  }

  // The answer to the client's own keep-alive PING says only that the server is there.
  if (std::strcmp(command, "PONG") == 0 && params != nullptr && IsKeepAliveAnswer(params)) return;

  NoteOwnAddress(command, prefix, params);

  // away-notify and account-notify: state only, never a line of their own (they are many).
  if (std::strcmp(command, "AWAY") == 0) {
    DeliverPosted();
    ProcessAway(prefix.nick, params);
    return;
  }
  if (std::strcmp(command, "ACCOUNT") == 0) {
    if (params != nullptr) {
      DeliverPosted();
      ProcessAccount(prefix.nick, params);
    }
    return;
  }

  if (std::strcmp(command, "001") == 0) {
    // From here on only PONG, PING and QUIT skip the send queue.
    std::lock_guard guard(lock_);
    welcomed_ = true;
  }
  if (params != nullptr) {
    if (std::strcmp(command, "PRIVMSG") == 0) {
      char* text = std::strchr(params, ' ');
      if (text == nullptr) return;
      *text = '\0';
      prefix.target = params;
      params = text + 1;
    } else if (std::strcmp(command, "NOTICE") == 0) {
      prefix.target = params;
      char* text = std::strchr(params, ' ');
      if (text != nullptr) *text++ = '\0';
      params = text;
    } else if (std::strcmp(command, "JOIN") == 0) {
      DeliverPosted();
      ProcessJoin(prefix.nick, params);
    } else if (std::strcmp(command, "301") == 0 || std::strcmp(command, "305") == 0 ||
               std::strcmp(command, "306") == 0 || std::strcmp(command, "352") == 0) {
      // Shown as before; the away state they tell is kept on the way.
      DeliverPosted();
      ProcessAwayReply(command, params);
    } else if (std::strcmp(command, "PART") == 0) {
      DeliverPosted();
      ProcessPart(prefix.nick, params);
    } else if (std::strcmp(command, "QUIT") == 0) {
      ProcessQuit(prefix.nick, params);
    } else if (std::strcmp(command, "MODE") == 0) {
      ProcessMode(prefix, params);
      return;
    } else if (std::strcmp(command, "353") == 0) {
      // The names fill the table, which the user interface reads when it needs it; only a
      // list the user asked for is shown as well.
      DeliverPosted();
      if (!ProcessNames(params)) return;
    } else if (std::strcmp(command, "366") == 0) {
      EndNames(params);
    } else if (std::strcmp(command, "NICK") == 0) {
      // A nickname cut at a NUL is not the server's: nobody is renamed to a part of it.
      if (lineCutAtNul_) return;
      DeliverPosted();
      ProcessNick(prefix.nick, params);
    } else if (std::strcmp(command, "KICK") == 0) {
      ProcessKick(params);
    } else if (std::strcmp(command, "005") == 0) {
      DeliverPosted();
      ProcessSupported(params);
    } else if (std::strcmp(command, "CAP") == 0) {
      ProcessCapability(params);
      return;
    } else if (std::strcmp(command, "AUTHENTICATE") == 0) {
      ProcessAuthenticate(params);
      return;
    } else if (ProcessLoginReply(command, params)) {
      return;
    }
  }

  if (Dispatch(command, params, &prefix) || params == nullptr) return;
  std::string text;
  if (ReplyText(params, text)) {
    IrcEvent status;
    status.type = EvStatus;
    status.rawText = text.c_str();  // a text of its own: delivered at once, not posted
    Notify(status);
  }
}

// "#channel", or with extended-join "#channel account :real name" ("*": not logged in). The
// account and the real name are cut off, so the join's handler sees the channel alone.
void IrcSession::ProcessJoin(std::string_view nick, char* params) {
  std::string_view account;
  if (char* blank = std::strchr(params, ' ');
      blank != nullptr && CapabilityEnabled("extended-join")) {
    *blank = '\0';
    std::string_view rest(blank + 1);
    NextParam(rest, account);
  }
  std::string_view channel = WithoutColon(params);
  std::lock_guard guard(lock_);
  if (!members_.Present()) return;
  members_.Add(channel, nick);
  if (MemberState* state = members_.StateOfNick(nick); state != nullptr && !account.empty()) {
    state->account = AccountName(account);
  }
}

// "AWAY :reason" marks the user away, "AWAY" alone (or an empty reason) back.
void IrcSession::ProcessAway(std::string_view nick, const char* params) {
  std::string_view rest = params != nullptr ? params : "";
  std::string_view reason;
  const bool away = NextParam(rest, reason) && !reason.empty();
  std::lock_guard guard(lock_);
  if (MemberState* state = members_.StateOfNick(nick)) state->away = away;
}

// "ACCOUNT name", "ACCOUNT *" when logged out.
void IrcSession::ProcessAccount(std::string_view nick, const char* params) {
  std::string_view rest(params);
  std::string_view account;
  if (!NextParam(rest, account) || account.empty()) return;
  std::lock_guard guard(lock_);
  if (MemberState* state = members_.StateOfNick(nick)) state->account = AccountName(account);
}

// "301 me nick :reason"       nick is away
// "305 me :..." / "306 me :..."  the own nickname is back / away
// "352 me #c user host server nick H|G[*@+] :hops real name"   (a WHO reply)
void IrcSession::ProcessAwayReply(std::string_view command, const char* params) {
  std::string_view rest(params);
  std::string_view param;
  if (!NextParam(rest, param)) return;  // the own nickname
  std::lock_guard guard(lock_);
  std::string_view nick = ownNick_;
  bool away = command == "306";
  if (command == "301") {
    if (!NextParam(rest, nick)) return;
    away = true;
  } else if (command == "352") {
    for (int skip = 0; skip < 4; ++skip) {  // channel, user, host, server
      if (!NextParam(rest, param)) return;
    }
    std::string_view flags;
    if (!NextParam(rest, nick) || !NextParam(rest, flags)) return;
    if (flags.empty() || (flags.front() != 'G' && flags.front() != 'H')) return;
    away = flags.front() == 'G';
  }
  if (MemberState* state = members_.StateOfNick(nick)) state->away = away;
}

void IrcSession::ProcessPart(std::string_view nick, const char* params) {
  std::string_view channel(params);
  channel = WithoutColon(channel.substr(0, channel.find(' ')));
  std::lock_guard guard(lock_);
  // Leaving a channel ends all we know of it; the names reply after a new join rebuilds it.
  if (!ownNick_.empty() && nick == ownNick_) {
    members_.RemoveChannel(channel);
  } else {
    members_.Remove(channel, nick);
  }
}

// "#channel victim :reason"
void IrcSession::ProcessKick(const char* params) {
  std::string_view rest(params);
  std::string_view channel;
  std::string_view victim;
  if (!NextParam(rest, channel) || !NextParam(rest, victim)) return;
  std::lock_guard guard(lock_);
  if (!ownNick_.empty() && victim == ownNick_) {
    members_.RemoveChannel(channel);
  } else {
    members_.Remove(channel, victim);
  }
}

void IrcSession::ProcessQuit(std::string_view nick, const char* params) {
  std::string_view reason = WithoutColon(params);
  const unsigned codePage = CodePage();
  // Each entry stays in the table while its event is handled and goes right after; the lock
  // is let go for every delivery.
  for (;;) {
    IrcEvent quit;
    quit.type = EvQuit;
    std::string channel;
    {
      std::lock_guard guard(lock_);
      const MemberEntry* entry = members_.FirstOfNick(nick);
      if (entry == nullptr) return;
      channel = entry->channel;
      DecodeText(entry->nick, codePage, quit.nick);
      DecodeText(channel, codePage, quit.target);
    }
    if (!reason.empty()) DecodeText(reason, codePage, quit.text);
    Notify(quit);
    std::lock_guard guard(lock_);
    members_.Remove(channel, nick);
  }
}

void IrcSession::ProcessMode(const IrcPrefix& prefix, const char* params) {
  IrcEvent mode;
  mode.type = EvMode;
  mode.prefix = &prefix;
  mode.rawText = params;
  Notify(mode);

  // "#channel +ov-v alice bob :carol": only status changes touch the table.
  std::string_view rest(params);
  std::string_view target;
  std::string_view letters;
  if (!NextParam(rest, target) || !NextParam(rest, letters) || !IsChannelName(target)) return;

  std::lock_guard guard(lock_);
  bool adding = false;
  for (char letter : letters) {
    if (letter == '+') {
      adding = true;
      continue;
    }
    if (letter == '-') {
      adding = false;
      continue;
    }
    // Which other modes take an argument the table does not know, so the walk ends there.
    const char symbol = prefixes_.SymbolOfMode(letter);
    std::string_view argument;
    if (symbol == '\0' || !NextParam(rest, argument)) return;
    if (MemberEntry* entry = members_.Find(target, argument)) {
      entry->status = prefixes_.Changed(entry->status, symbol, adding);
      entry->flags = prefixes_.FlagsOf(entry->status);
    }
  }
}

// "me = #channel :@alice +bob carol", with every status symbol a user has when the server
// sends several ("@+bob").
bool IrcSession::ProcessNames(const char* params) {
  std::string_view rest(params);
  std::string_view channel;
  std::string_view names;
  for (std::string_view param; NextParam(rest, param);) {
    channel = names;
    names = param;
  }
  std::lock_guard guard(lock_);
  members_.MakePresent();
  const bool asked =
      std::any_of(namesAsked_.begin(), namesAsked_.end(),
                  [&](const std::string& name) { return EqualsNoCase(name, channel); });
  if (!IsChannelName(channel)) return asked;
  std::string_view name;
  while (NextParam(names, name)) {
    const size_t nickAt = std::min(name.find_first_not_of(prefixes_.Symbols()), name.size());
    const std::string_view symbols = name.substr(0, nickAt);
    const std::string_view nick = name.substr(nickAt);
    if (nick.empty()) continue;  // a lone "@" or "+" names nobody
    // An entry already recorded keeps its status.
    if (MemberEntry* entry = members_.Add(channel, nick)) {
      for (char symbol : symbols) entry->status = prefixes_.Changed(entry->status, symbol, true);
      entry->flags = prefixes_.FlagsOf(entry->status);
    }
  }
  return asked;
}

// "366 me #chan :End of /NAMES list."
void IrcSession::EndNames(const char* params) {
  if (params == nullptr) return;
  std::string_view rest(params);
  std::string_view channel;
  if (!NextParam(rest, channel) || !NextParam(rest, channel)) return;
  std::lock_guard guard(lock_);
  std::erase_if(namesAsked_, [&](const std::string& name) { return EqualsNoCase(name, channel); });
}

void IrcSession::ProcessNick(std::string_view nick, const char* params) {
  std::string_view newNick = WithoutColon(params);
  bool own = false;
  {
    std::lock_guard guard(lock_);
    if (!ownNick_.empty() && ownNick_ == nick) {
      ownNick_ = newNick;
      own = true;
    }
    members_.RenameNick(nick, newNick);
  }
  if (own && notifyTarget_ != nullptr) notifyTarget_->OwnNickChanged(newNick);
}

// "005 me CHANTYPES=#& PREFIX=(ov)@+ ... :are supported by this server"
void IrcSession::ProcessSupported(const char* params) {
  std::string_view tokens(params);
  tokens = tokens.substr(0, tokens.find(" :"));
  while (!tokens.empty()) {
    const size_t end = tokens.find(' ');
    const std::string_view token = tokens.substr(0, end);
    tokens.remove_prefix(end == std::string_view::npos ? tokens.size() : end + 1);
    constexpr std::string_view kChannelTypes = "CHANTYPES=";
    constexpr std::string_view kPrefix = "PREFIX=";
    constexpr std::string_view kCaseMapping = "CASEMAPPING=";
    constexpr std::string_view kModes = "MODES";
    std::lock_guard guard(lock_);
    if (token.starts_with(kChannelTypes)) {
      channelTypes_ = token.substr(kChannelTypes.size());
    } else if (token.starts_with(kPrefix)) {
      prefixes_.Parse(token.substr(kPrefix.size()));
    } else if (token.starts_with(kCaseMapping)) {
      const std::string_view mapping = token.substr(kCaseMapping.size());
      caseMapping_ = mapping == "ascii"            ? CaseMapping::kAscii
                     : mapping == "strict-rfc1459" ? CaseMapping::kStrictRfc1459
                                                   : CaseMapping::kRfc1459;
    } else if (token == "SAFERATE" || token.starts_with("SAFERATE=")) {
      // The server (soju, say) promises never to close the link for a flood.
      sendQueue_.Lift();
    } else if (token == kModes || token == "MODES=") {
      modesPerCommand_ = kUnlimitedModesPerCommand;
    } else if (token.starts_with("MODES=")) {
      size_t count = 0;
      const std::string_view digits = token.substr(kModes.size() + 1);
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), count);
      if (error == std::errc() && end == digits.data() + digits.size() && count > 0) {
        modesPerCommand_ = std::min(count, kUnlimitedModesPerCommand);
      }
    }
  }
}

bool IrcSession::IsChannelName(std::string_view name) const {
  std::lock_guard guard(lock_);
  return !name.empty() && channelTypes_.find(name.front()) != std::string::npos;
}

size_t IrcSession::ModesPerCommand() const {
  std::lock_guard guard(lock_);
  return modesPerCommand_;
}

CaseMapping IrcSession::NameCaseMapping() const {
  std::lock_guard guard(lock_);
  return caseMapping_;
}

std::string IrcSession::StatusSymbols() const {
  std::lock_guard guard(lock_);
  return prefixes_.Symbols();
}

void IrcSession::ClearMembers() {
  std::lock_guard guard(lock_);
  members_.Clear();
}

bool IrcSession::HasMemberTable() const {
  std::lock_guard guard(lock_);
  return members_.Present();
}

std::vector<MemberEntry> IrcSession::Members() const {
  std::lock_guard guard(lock_);
  return members_.Entries();
}

std::vector<std::u16string> IrcSession::ChannelMembers(std::string_view channel, unsigned codePage,
                                                       bool withPrefixes,
                                                       std::vector<bool>* away) const {
  std::vector<std::u16string> result;
  if (away != nullptr) away->clear();
  std::lock_guard guard(lock_);
  std::string name;
  for (const MemberEntry* entry : members_.OfChannelNoCase(channel)) {
    name.clear();
    if (withPrefixes) name = entry->status;
    name += entry->nick;
    std::u16string text;
    if (!ToMemberText(name, codePage, text)) continue;
    result.push_back(std::move(text));
    if (away != nullptr) {
      const MemberState* state = members_.StateOfNick(entry->nick);
      away->push_back(state != nullptr && state->away);
    }
  }
  return result;
}

std::optional<MemberState> IrcSession::StateOfMember(std::string_view nick) const {
  std::lock_guard guard(lock_);
  const MemberState* state = members_.StateOfNick(nick);
  if (state == nullptr) return std::nullopt;
  return *state;
}

std::vector<std::u16string> IrcSession::ChannelsOfNick(std::string_view nick,
                                                       unsigned codePage) const {
  std::vector<std::u16string> result;
  std::lock_guard guard(lock_);
  for (const MemberEntry* entry : members_.OfNick(nick)) {
    std::u16string text;
    if (ToMemberText(entry->channel, codePage, text)) result.push_back(std::move(text));
  }
  return result;
}

}  // namespace zuvek
