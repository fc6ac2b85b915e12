#pragma once
// Where a toolbar's stored layout finds its dock site: a user dock site is
// stored by its path of component names.
#include "gxBarManager.h"

class TgxBarDockControl;
class TgxDockControl;

// A dock control's stored path: its name below the manager's owner, else
// its owners' names up to its form, each followed by ".".
String gxBarDockControlPath(TgxBarManager* Manager, TgxDockControl* Control);
// nil unless the path names a user dock control (before the first ".": a
// form found with FindGlobalComponent; without ".": below the manager's
// owner).
TgxBarDockControl* gxBarFindDockControl(TgxBarManager* Manager, const String& Path);
