#include "input/input_aids.h"

#include <utility>

#include "ports/menus_port.h"
#include "ports/input_line.h"
#include "ports/shell_port.h"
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

bool RecallSentLine(CommandContext& context, bool older) {
  InputAidsState& aids = context.Aids();
  const MessageHistory& history = context.History();
  const std::u16string text = context.InputEdit().Text();
  if (aids.historyIndex >= 0 && text != aids.recalled) aids.historyIndex = -1;
  if (aids.historyIndex < 0) aids.draft = text;

  int index = aids.historyIndex < 0 ? static_cast<int>(history.size()) : aids.historyIndex;
  const int step = older ? -1 : 1;
  for (index += step; index >= 0 && index < static_cast<int>(history.size()); index += step) {
    if (!history[static_cast<size_t>(index)].empty()) break;
  }
  if (index < 0) return false;  // the oldest line stays
  if (index >= static_cast<int>(history.size())) {
    if (aids.historyIndex < 0) return false;
    aids.historyIndex = -1;
    context.InputEdit().SetText(aids.draft);
    return true;
  }
  aids.historyIndex = index;
  aids.recalled = history[static_cast<size_t>(index)];
  context.InputEdit().SetText(aids.recalled);
  return true;
}

bool HandleInputKey(CommandContext& context, InputKey key) {
  if (key != InputKey::kComplete) context.Aids().completer.Reset();
  TabList& tabs = context.Tabs();
  ChatView* view = tabs.CurrentView();
  switch (key) {
    case InputKey::kEnter:
      context.Aids().historyIndex = -1;
      SendInputLine(context);
      return true;
    case InputKey::kLeft:
      if (!context.InputEdit().Text().empty()) return false;
      tabs.SelectPreviousTab();
      return true;
    case InputKey::kRight:
      if (!context.InputEdit().Text().empty()) return false;
      tabs.SelectNextTab();
      return true;
    case InputKey::kUp:
      if (view) view->ScrollUpLines();
      return true;
    case InputKey::kDown:
      if (view) view->ScrollDownLines();
      return true;
    case InputKey::kComplete:
      context.Aids().completer.Complete(context);
      return true;  // Tab never leaves the input line
    case InputKey::kPageUp:
    case InputKey::kPageDown:
      if (view) view->ScrollPage(key == InputKey::kPageUp);
      return true;
    case InputKey::kTop:
      if (view) view->ScrollToTop();
      return true;
    case InputKey::kBottom:
      if (view) view->ScrollToEnd();
      return true;
    case InputKey::kOlderLine:
    case InputKey::kNewerLine:
      RecallSentLine(context, key == InputKey::kOlderLine);
      return true;
    case InputKey::kNextTab:
    case InputKey::kPreviousTab: {
      const int count = tabs.TabCount();
      if (count == 0) return true;
      const int step = key == InputKey::kNextTab ? 1 : count - 1;
      tabs.SelectTab((tabs.CurrentIndex() + step) % count);
      return true;
    }
    case InputKey::kCopy: {
      const TextSelection selection = context.InputEdit().Selection();
      if (selection.start != selection.end || view == nullptr || !view->HasSelection()) {
        return false;  // the line copies its own
      }
      context.Shell().SetClipboardText(view->SelectedText(), false);
      return true;
    }
    case InputKey::kCloseTab:
    case InputKey::kFind:
    case InputKey::kOther:
      return false;
    default:
      break;
  }
  const int tab = static_cast<int>(key) - static_cast<int>(InputKey::kTab1);
  if (tab >= 0 && tab <= static_cast<int>(InputKey::kTab9) - static_cast<int>(InputKey::kTab1)) {
    tabs.SelectTab(tab);  // a number past the last tab does nothing
    return true;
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
