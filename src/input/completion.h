#pragma once
// Tab completion in the input line: the word before the caret becomes a nickname of the
// current tab (or a command after "/"), and repeated Tab cycles through the other matches.
#include <string>
#include <string_view>
#include <vector>

namespace zuvek {

class CommandContext;
class InputLine;

// What the user typed and what a completion offers for it.
struct CompletionWord {
  int start = 0;             // the word's first unit in the line
  std::u16string typed;      // from start to the caret
  bool command = false;      // "/" at the start of the line: commands, not nicknames
};

// The word before the caret of `text` (a caret inside a word completes its first part).
CompletionWord WordBeforeCaret(std::u16string_view text, int caret);

// The order Tab offers nicknames in: the tab's recent speakers who are still there (newest
// first), then every other member alphabetically without regard to case; `own` is left out.
std::vector<std::u16string> OrderNickCandidates(const std::vector<std::u16string>& recent,
                                                const std::vector<std::u16string>& members,
                                                std::u16string_view own);

// The candidates that start with `typed`, without regard to case, in the given order.
std::vector<std::u16string> MatchingCandidates(const std::vector<std::u16string>& candidates,
                                               std::u16string_view typed);

class NickCompleter {
 public:
  // Completes the word before the caret of `input`; while the line is as the last completion
  // left it, replaces that completion by the next match instead (wrapping round). Nicknames
  // at the start of the line get ": ", elsewhere a blank; commands a blank. False when
  // nothing matches (the line is left as it is).
  bool Complete(CommandContext& context);
  // Forgets the cycle: the next Tab completes what the line holds then.
  void Reset() { matches_.clear(); }

 private:
  std::vector<std::u16string> matches_;
  size_t next_ = 0;
  int start_ = 0;
  std::u16string lineAfter_;  // the line as the last completion left it
  int caretAfter_ = 0;
};

// Every candidate the current tab offers for the word: its members and recent speakers in a
// channel, the other nickname in a private conversation, the command names after "/".
std::vector<std::u16string> CompletionCandidates(CommandContext& context,
                                                 const CompletionWord& word);

}  // namespace zuvek
