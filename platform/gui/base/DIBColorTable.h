#pragma once
// Colour tables of device-independent bitmaps.
#include <windows.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

// The system ran out of a resource (GDI objects, memory of a bitmap).
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

// Sets Count entries from Start of the colour table of the DIB selected into
// DC; raises EOutOfResources with the system's message when it fails.
void SetDIBColors(HDC DC, UINT Start, UINT Count, const RGBQUAD* Colors);
