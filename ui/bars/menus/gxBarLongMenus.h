#pragma once
// What long menus add to the menu window: shortened menus that show their
// most used links first (the rest drawn on a lighter background once the
// menu is expanded), and the process-wide state that decides whether the
// menus of the current activation open in full.
#include <windows.h>

#include "Colors.h"
#include "platform/rtl/GeometryTypes.h"
#include "Messages.h"
#include "platform/rtl/Types.h"

class TgxBarSubMenuControl;
class TgxBarItemLinks;
class TgxBarManager;

// The brightness step of the light background.
inline constexpr Integer gxBarLightBrushStep = 20;
// The button face with each channel raised by the step (at most 255).
TColor GetLightBrushColor();
TColor LightenColorBySteps(TColor Color, Integer Step);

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

// ---- the menu window's shortening (the sub-menu calls these)
// The delay after which a shortened menu left alone expands (4 seconds).
extern UINT gxBarMenuExpandDelay;
// Timer id of the delayed expansion.
inline constexpr UINT_PTR gxBarExpandTimerId = 3;
// Shortens the links (or shows them all) before the window is laid out.
void ApplyMenuShortening(TgxBarSubMenuControl* Menu, TgxBarManager* Manager);
bool MenuShowsExpandButton(TgxBarSubMenuControl* Menu);
// The manager whose settings the menu follows (its root toolbar's).
TgxBarManager* LongMenuManager(TgxBarSubMenuControl* Menu);
// The recent and group-start flags of the menu's controls, from TopIndex.
void RefreshRecentFlags(TgxBarSubMenuControl* Menu);
// The height the expand button adds below the links; 0 without one.
Integer ExpandButtonExtent(TgxBarSubMenuControl* Menu);
TRect ExpandButtonRect(TgxBarSubMenuControl* Menu);
void PaintExpandButton(TgxBarSubMenuControl* Menu, HDC DC);
// The button's state moved to State (0 normal, 1 hot, 2 pressed): the
// expansion, its repaint, the delayed expansion or the button's hint.
void ExpandButtonStateChanged(TgxBarSubMenuControl* Menu, Byte State);
// All links, the window laid out again in place; the rest of the
// activation opens its menus in full.
void ExpandMenu(TgxBarSubMenuControl* Menu);
// The menu became active: a shortened one expands after the delay.
void StartExpandTimer(TgxBarSubMenuControl* Menu);
// Keys, the expand timer and clicks on the button; true when handled.
bool LongMenuMessage(TgxBarSubMenuControl* Menu, TMessage& Message);
