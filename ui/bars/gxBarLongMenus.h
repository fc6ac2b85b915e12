#pragma once
// What long menus add to the menu window: shortened menus that show their
// most used links first (the rest drawn on a lighter background once the
// menu is expanded), and the process-wide state that decides whether the
// menus of the current activation open in full.
#include <windows.h>

#include "platform/gui/Colors.h"
#include "platform/rtl/Types.h"

class TgxBarSubMenuControl;
class TgxBarItemLinks;
class TgxBarManager;

// The brightness step of the light background.
inline constexpr Integer gxBarLightBrushStep = 20;
// The button face with each channel raised by the step (at most 255).
TColor GetLightBrushColor();
TColor LightenColor(TColor Color, Integer Step);

// Menus open in full for the rest of this activation (an expansion), or
// not; an activation begun while customizing starts full.
void SetFullMenus(bool Value);
bool FullMenusNow();
// The number of links the collection shows: all (-1) with
// MenusShowRecentItemsFirst off or full menus, else its recent-link count.
Integer ShortenedLinkCount(TgxBarManager* Manager, TgxBarItemLinks* Links);
// The links marked non-recent (usage rank at or past the recent count) and
// the starts of their groups, for the shown links from TopIndex.
void UpdateRecentFlags(TgxBarManager* Manager, TgxBarItemLinks* Links, Integer TopIndex, bool Detachable);
// The first bar of a menu activation became active (nothing was active).
void MenuActivationBegun(bool Customizing);
