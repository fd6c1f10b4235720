#include "input/input_aids.h"

#include <utility>

#include "ports/menus_port.h"
#include "ports/input_line.h"
#include "input/interpreter.h"
#include "platform/text_format.h"
#include "tabs/tab_list.h"
#include "view/chat_view.h"

namespace zuvek {

MessageHistory NewHistory() { return MessageHistory(kHistorySize); }

void AddToHistory(MessageHistory& history, std::u16string line) {
  while (history.size() >= kHistorySize) history.erase(history.begin());
  history.push_back(std::move(line));
}

std::u16string MenuItemText(std::u16string_view line) {
  std::u16string_view shown = line;
  bool cut = false;
  if (shown.size() > kMenuItemTextLimit) {
    size_t end = kMenuItemTextLimit;
    // Never leave half of a surrogate pair.
    if (shown[end - 1] >= 0xD800 && shown[end - 1] <= 0xDBFF) --end;
    shown = shown.substr(0, end);
    cut = true;
  }
  std::u16string text;
  for (const char16_t c : shown) {
    text.push_back(c);
    if (c == u'&') text.push_back(u'&');
  }
  if (cut) text += u"...";
  return text;
}

void RebuildHistoryMenu(const MessageHistory& history, MenusPort& menus) {
  for (size_t position = 0; position < kHistorySize; ++position) {
    const unsigned command = kHistoryCommands[position];
    const size_t index = kHistorySize - 1 - position;
    const std::u16string_view entry =
        index < history.size() ? std::u16string_view(history[index]) : std::u16string_view();
    if (!entry.empty()) {
      menus.SetItemText(MenuId::kCommands, command, MenuItemText(entry));
      menus.EnableItem(MenuId::kCommands, command, true);
    } else {
      menus.SetItemText(MenuId::kCommands, command, kEmptyMenuItem);
      menus.EnableItem(MenuId::kCommands, command, false);
    }
  }
}

int HistoryIndexOfCommand(unsigned command) {
  for (size_t position = 0; position < kHistorySize; ++position) {
    if (kHistoryCommands[position] == command) return static_cast<int>(kHistorySize - 1 - position);
  }
  return -1;
}

bool ChooseHistoryItem(const MessageHistory& history, unsigned command, InputLine& input) {
  const int index = HistoryIndexOfCommand(command);
  if (index < 0 || static_cast<size_t>(index) >= history.size()) return false;
  const std::u16string& line = history[static_cast<size_t>(index)];
  if (line.empty()) return false;
  input.SetText(line);
  return true;
}

void InsertIntoInputLine(InputLine& input, std::u16string_view text) {
  input.ReplaceSelection(text);
}

char16_t FormattingCodeOfCommand(unsigned command) {
  switch (command) {
    case kCmdBold:
      return 0x02;
    case kCmdUnderline:
      return 0x1F;
    case kCmdNormal:
      return 0x0F;
    default:
      return 0;
  }
}

bool InsertFormattingCode(InputLine& input, unsigned command) {
  const char16_t code = FormattingCodeOfCommand(command);
  if (code == 0) return false;
  InsertIntoInputLine(input, std::u16string_view(&code, 1));
  return true;
}

std::u16string ColourCodeText(int foreground, int background) {
  std::u16string text(1, char16_t(0x03));
  text += FormatText(u"%i", foreground);
  if (background >= 0) text += FormatText(u",%i", background);
  return text;
}

bool HandleInputKey(CommandContext& context, InputKey key) {
  switch (key) {
    case InputKey::kEnter:
      SendInputLine(context);
      return true;
    case InputKey::kLeft:
      if (!context.InputEdit().Text().empty()) return false;
      context.Tabs().SelectPreviousTab();
      return true;
    case InputKey::kRight:
      if (!context.InputEdit().Text().empty()) return false;
      context.Tabs().SelectNextTab();
      return true;
    case InputKey::kUp:
      if (ChatView* view = context.Tabs().CurrentView()) view->ScrollUpLines();
      return true;
    case InputKey::kDown:
      if (ChatView* view = context.Tabs().CurrentView()) view->ScrollDownLines();
      return true;
    case InputKey::kOther:
      break;
  }
  return false;
}

EditMenuState EditMenuStateOf(const InputLine& input) {
  const TextSelection selection = input.Selection();
  const int length = static_cast<int>(input.Text().size());
  EditMenuState state;
  state.undo = input.CanUndo();
  state.selectAll = !(selection.start == 0 && selection.end == length);
  const bool selected = selection.start != selection.end;
  state.cut = selected;
  state.copy = selected;
  state.deleteSelection = selected;
  state.paste = true;
  return state;
}

void ShowEditMenu(InputLine& input, MenusPort& menus, Point screen) {
  const EditMenuState state = EditMenuStateOf(input);
  menus.EnableItem(MenuId::kEdit, kCmdUndo, state.undo);
  menus.EnableItem(MenuId::kEdit, kCmdCut, state.cut);
  menus.EnableItem(MenuId::kEdit, kCmdCopy, state.copy);
  menus.EnableItem(MenuId::kEdit, kCmdPaste, state.paste);
  menus.EnableItem(MenuId::kEdit, kCmdDelete, state.deleteSelection);
  menus.EnableItem(MenuId::kEdit, kCmdSelectAll, state.selectAll);
  menus.TrackPopup(MenuId::kEdit, screen);
  input.SetFocus();
}

}  // namespace zuvek
