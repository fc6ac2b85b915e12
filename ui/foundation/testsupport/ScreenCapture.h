#pragma once
// Saves what the screen shows of a window, frame included, as a BMP for a
// person to look at.
#include <windows.h>

#include "platform/rtl/Types.h"

// Folder is made when missing; answers whether the file was written.
bool SaveWindowCapture(HWND Window, const String& Folder, const String& FileName);
