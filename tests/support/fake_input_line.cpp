#include "support/fake_input_line.h"

#include <algorithm>

namespace zuvek::test {

void FakeInputLine::SetText(std::u16string_view text) {
  // Like an edit control given new text: the undo history starts over.
  text_ = text;
  undo_.clear();
  const int end = static_cast<int>(text_.size());
  selection_ = {end, end};
}

void FakeInputLine::SetSelection(int start, int end) {
  const int size = static_cast<int>(text_.size());
  start = std::clamp(start, 0, size);
  end = std::clamp(end, 0, size);
  selection_ = {std::min(start, end), std::max(start, end)};
}

void FakeInputLine::ReplaceSelection(std::u16string_view text) {
  undo_.push_back({text_, selection_});
  text_.replace(static_cast<size_t>(selection_.start),
                static_cast<size_t>(selection_.end - selection_.start), text);
  const int caret = selection_.start + static_cast<int>(text.size());
  selection_ = {caret, caret};
}

void FakeInputLine::Undo() {
  if (undo_.empty()) return;
  text_ = undo_.back().text;
  selection_ = undo_.back().selection;
  undo_.pop_back();
}

void FakeInputLine::Cut() {
  Copy();
  if (selection_.start != selection_.end) ReplaceSelection(u"");
}

void FakeInputLine::Copy() {
  if (selection_.start == selection_.end) return;
  clipboard = text_.substr(static_cast<size_t>(selection_.start),
                           static_cast<size_t>(selection_.end - selection_.start));
}

void FakeInputLine::Paste() { ReplaceSelection(clipboard); }

}  // namespace zuvek::test
