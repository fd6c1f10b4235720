#pragma once
// An input line over a string, with the undo history a real edit control keeps.
#include <string>
#include <vector>

#include "ports/input_line.h"

namespace zuvek::test {

class FakeInputLine final : public InputLine {
 public:
  std::u16string Text() const override { return text_; }
  void SetText(std::u16string_view text) override;
  TextSelection Selection() const override { return selection_; }
  void SetSelection(int start, int end) override;
  void ReplaceSelection(std::u16string_view text) override;
  bool CanUndo() const override { return !undo_.empty(); }
  void Undo() override;
  void Cut() override;
  void Copy() override;
  void Paste() override;
  void SetFocus() override { ++focusCount; }

  std::u16string clipboard;
  int focusCount = 0;

 private:
  struct State {
    std::u16string text;
    TextSelection selection;
  };
  std::u16string text_;
  TextSelection selection_;
  std::vector<State> undo_;
};

}  // namespace zuvek::test
