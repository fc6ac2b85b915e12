#pragma once
// The editors' start-up and shut-down, and two small helpers.
#include "Controls.h"

inline constexpr TCursor crEditMouseWheel = 4101;

// Start-up and shut-down nest: only the outermost pair does the work.
// Start-up loads cursor 4101, makes the default edit style controller (also
// the containers' fallback) and the list of live properties objects.
void InitializeEditUnit();
void FinalizeEditUnit();

bool IsWhiteSpaceChar(char Ch);
// 0 none, 1 left, 2 right, 3 middle.
TShiftState ShiftOfEditButton(Integer Button);
