#include "input/completion.h"

#include <algorithm>

#include "input/command_context.h"
#include "input/interpreter.h"
#include "net/irc_session.h"
#include "platform/code_page.h"
#include "platform/locale.h"
#include "ports/input_line.h"
#include "store/preferences.h"
#include "tabs/tab_list.h"

namespace zuvek {

namespace {

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && Locale().CompareNoCase(a, b) == 0;
}

bool Contains(const std::vector<std::u16string>& names, std::u16string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::u16string& n) { return SameNoCase(n, name); });
}

}  // namespace

CompletionWord WordBeforeCaret(std::u16string_view text, int caret) {
  const size_t end = std::min(static_cast<size_t>(std::max(caret, 0)), text.size());
  size_t start = end;
  while (start > 0 && text[start - 1] != u' ') --start;
  CompletionWord word;
  word.start = static_cast<int>(start);
  word.typed = std::u16string(text.substr(start, end - start));
  word.command = start == 0 && word.typed.starts_with(u'/');
  return word;
}

std::vector<std::u16string> OrderNickCandidates(const std::vector<std::u16string>& recent,
                                                const std::vector<std::u16string>& members,
                                                std::u16string_view own) {
  std::vector<std::u16string> ordered;
  for (const std::u16string& nick : recent) {
    if (Contains(members, nick) && !SameNoCase(nick, own) && !Contains(ordered, nick)) {
      ordered.push_back(nick);
    }
  }
  std::vector<std::u16string> rest;
  for (const std::u16string& nick : members) {
    if (!SameNoCase(nick, own) && !Contains(ordered, nick) && !Contains(rest, nick)) {
      rest.push_back(nick);
    }
  }
  LocalePort& locale = Locale();
  std::stable_sort(rest.begin(), rest.end(), [&](const std::u16string& a, const std::u16string& b) {
    return locale.CompareNoCase(a, b) < 0;
  });
  ordered.insert(ordered.end(), rest.begin(), rest.end());
  return ordered;
}

std::vector<std::u16string> MatchingCandidates(const std::vector<std::u16string>& candidates,
                                               std::u16string_view typed) {
  std::vector<std::u16string> matches;
  for (const std::u16string& candidate : candidates) {
    if (candidate.size() >= typed.size() &&
        SameNoCase(std::u16string_view(candidate).substr(0, typed.size()), typed)) {
      matches.push_back(candidate);
    }
  }
  return matches;
}

std::vector<std::u16string> CompletionCandidates(CommandContext& context,
                                                 const CompletionWord& word) {
  if (word.command) {
    std::vector<std::u16string> commands;
    for (std::u16string_view name : CommandNames()) commands.push_back(u"/" + std::u16string(name));
    return commands;
  }
  TabList& tabs = context.Tabs();
  const std::u16string tab = tabs.CurrentTabName();
  if (tab.empty() || SameNoCase(tab, kSystemTabName)) return {};
  const std::u16string own = Preferences().GetNick();
  const unsigned codePage = static_cast<unsigned>(Preferences().GetCodePage());
  std::string channel;
  if (!EncodeText(tab, codePage, channel)) return {};
  // A private conversation's tab is named after the other nickname.
  if (!context.Session().IsChannelName(channel)) return OrderNickCandidates({}, {tab}, own);
  const int index = tabs.FindTab(tab);
  const std::vector<std::u16string> members =
      context.Session().ChannelMembers(channel, codePage, false);
  return OrderNickCandidates(tabs.Tab(index).recentSpeakers, members, own);
}

bool NickCompleter::Complete(CommandContext& context) {
  InputLine& input = context.InputEdit();
  const std::u16string line = input.Text();
  const TextSelection selection = input.Selection();
  const bool cycling = !matches_.empty() && line == lineAfter_ && selection.start == caretAfter_ &&
                       selection.end == caretAfter_;
  if (!cycling) {
    const CompletionWord word = WordBeforeCaret(line, selection.start);
    matches_ = MatchingCandidates(CompletionCandidates(context, word), word.typed);
    if (matches_.empty()) return false;
    start_ = word.start;
    next_ = 0;
    input.SetSelection(word.start, selection.start);
  } else {
    input.SetSelection(start_, caretAfter_);
  }
  const std::u16string& match = matches_[next_ % matches_.size()];
  ++next_;
  const bool command = match.starts_with(u'/');
  const std::u16string inserted = match + (start_ == 0 && !command ? u": " : u" ");
  input.ReplaceSelection(inserted);
  lineAfter_ = input.Text();
  caretAfter_ = start_ + static_cast<int>(inserted.size());
  return true;
}

}  // namespace zuvek
