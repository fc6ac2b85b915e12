#pragma once
// Points, sizes and rectangles for the library's portable code; the Win32
// build adds the views of the system's structures.
#ifdef _WIN32
#include "GraphicsTypes.h"
#else
#include "platform/rtl/GeometryTypes.h"
#endif
