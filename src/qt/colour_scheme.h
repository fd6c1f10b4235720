#pragma once
// Which palette the chat draws in, from the "Colours" setting and the desktop's palette.
class QWidget;

namespace zuvek {

// As the setting says; following the desktop, when the application palette's window colour is
// dark (Qt 6.4 has no colour scheme hint to ask instead).
bool ChatDrawsDark();

// Gives a widget that edits or frames chat text (the input line, the main window's client area)
// the chat's ground and text colours in the palette now in use.
void ApplyChatColours(QWidget& widget);

}  // namespace zuvek
