#pragma once
// Tearing a detachable sub-item's menu off: its caption strip dragged away
// closes the menu and carries the sub-item's detaching toolbar, floating,
// under the cursor.
#include <windows.h>

#include "platform/rtl/Types.h"

class TgxBarSubMenuControl;

// How far the cursor leaves the strip before the menu goes.
inline constexpr Integer gxBarTearOffDistance = 15;

// The drag that starts with a click on the menu's selected strip. The menu
// may be gone when it returns.
void TearOffMenu(TgxBarSubMenuControl* Menu);
