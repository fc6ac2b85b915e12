#pragma once
// The texts of the page control and its painters.
#include "platform/rtl/ResourceStrings.h"

RESOURCESTRING(suiPCImageListIndexError, "Index (%d) must be between 0 and %d");
RESOURCESTRING(suiPCNoBaseImages, "BaseImages is not assigned");
RESOURCESTRING(suiPCNoRegisteredStyles, "There are no styles registered");
RESOURCESTRING(suiPCPageIndexError, "%d is an invalid PageIndex value.  PageIndex must be between 0 and %d");
RESOURCESTRING(suiPCPainterClassError, "PCPainterClass is nil");
RESOURCESTRING(suiPCStandardStyleError, "%s is an unsupported standard style");
RESOURCESTRING(suiPCStyleNameError, "%s is an unregistered style name");
RESOURCESTRING(suiPCTabCountEqualsZero, "Tabs.Count = 0");
RESOURCESTRING(suiPCTabIndexError, "Tab's index (%d) out of bounds");
RESOURCESTRING(suiPCTabVisibleIndexOutsOfBounds, "TabVisibleIndex (%d) must be between 0 and %d");
RESOURCESTRING(suiPCVisibleTabListEmpty, "There are no visible tabs");
RESOURCESTRING(suiPCAllowRotateError, "%s style does not support rotation of tabs");

// The group the texts are registered under.
inline constexpr const char* uiPCProductName = "PageControl";

// Registers the texts with the repository once; the finalization takes them out.
void InitializePCConstsUnit();
void FinalizePCConstsUnit();
