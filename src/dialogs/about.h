#pragma once
// The about box: the program's icon, name and version, where to find help, and a notice.
#include <cstdint>
#include <string_view>

#include "dialogs/dialog_outcome.h"

namespace zuvek {

inline constexpr std::u16string_view kAboutCaption = u"About Zuvek";
// Two centred lines: the name with its version, and the platform this build runs on.
inline constexpr std::u16string_view kAboutTitle = u"Zuvek 2.2\n IRC Client for Linux";
inline constexpr std::u16string_view kAboutSupportLabel = u"Support:";
inline constexpr std::u16string_view kAboutSupport = u"Menu > Quick Help...";
inline constexpr std::u16string_view kAboutWebSiteLabel = u"Web Site:";
inline constexpr std::u16string_view kAboutWebSite = u"https://zuvek.example.org";
inline constexpr std::u16string_view kAboutNotice =
    u"Zuvek comes with no warranty of any kind. Use it at your own risk.";

// The two address lines' text colour (platform colour value: red in bits 0-7, blue 16-23).
inline constexpr uint32_t kAboutAddressColour = 0x00FF0000;  // blue

// Done, OK and cancel close the box; every other command is ignored.
DialogOutcome AboutCommand(unsigned command);

}  // namespace zuvek
