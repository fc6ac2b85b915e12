/*
 * Reinterprets pointers to the library's geometry types as pointers to the Windows structures,
 * without copying, so writes through the result change the original.
 */
#pragma once
// The geometry types as views of the system's own structures.
#include <windows.h>

#include "platform/rtl/GeometryTypes.h"

// Compares sizes only; field order must match as well.
static_assert(sizeof(TPoint) == sizeof(POINT) && sizeof(TSize) == sizeof(SIZE) &&
              sizeof(TRect) == sizeof(RECT));

inline RECT* AsRECT(TRect* r) { return reinterpret_cast<RECT*>(r); }
inline const RECT* AsRECT(const TRect* r) { return reinterpret_cast<const RECT*>(r); }
inline POINT* AsPOINT(TPoint* p) { return reinterpret_cast<POINT*>(p); }
inline const POINT* AsPOINT(const TPoint* p) { return reinterpret_cast<const POINT*>(p); }
inline SIZE* AsSIZE(TSize* s) { return reinterpret_cast<SIZE*>(s); }
