#pragma once
// The input line port: the single-line edit control below the chat view. Core reads and edits
// it through here; the Qt layer implements it over its line edit, a test over a string.
#include <string>
#include <string_view>

namespace zuvek {

// Character positions in UTF-16 units, start <= end; start == end is the caret.
struct TextSelection {
  int start = 0;
  int end = 0;
};

class InputLine {
 public:
  virtual ~InputLine() = default;

  virtual std::u16string Text() const = 0;
  // Replaces the whole text (a history item); the caret goes to the end.
  virtual void SetText(std::u16string_view text) = 0;

  virtual TextSelection Selection() const = 0;
  // Positions beyond the text are clamped to its end (Select All asks for 0..65535).
  virtual void SetSelection(int start, int end) = 0;
  // Replaces the selection, or inserts at the caret, as one edit that Undo takes back.
  virtual void ReplaceSelection(std::u16string_view text) = 0;

  virtual bool CanUndo() const = 0;
  virtual void Undo() = 0;
  virtual void Cut() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;

  virtual void SetFocus() = 0;
};

}  // namespace zuvek
