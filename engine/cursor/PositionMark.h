#pragma once
// A cursor's position as the index tree gave it, with the index's change counter of that moment:
// while both still hold, the current entry and ordinal need no new descent.
#include "engine/cursor/Keys.h"

struct TPositionMark {
  Integer Page = 0, Entry = 0, Ordinal = 0, Index = NoIndexSelected, Changes = 0;
};
