#pragma once
// Points, sizes and rectangles with the system's own layout, so that they can
// be handed to the drawing calls as they are. Right and bottom are exclusive.
#include <windows.h>

#include "platform/rtl/Types.h"

struct TPoint {
  Integer X = 0;
  Integer Y = 0;
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  Integer cx = 0;
  Integer cy = 0;
  friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

struct TRect {
  Integer Left = 0;
  Integer Top = 0;
  Integer Right = 0;
  Integer Bottom = 0;
  constexpr Integer Width() const { return Right - Left; }
  constexpr Integer Height() const { return Bottom - Top; }
  constexpr TPoint TopLeft() const { return {Left, Top}; }
  constexpr TPoint BottomRight() const { return {Right, Bottom}; }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

static_assert(sizeof(TPoint) == sizeof(POINT) && sizeof(TSize) == sizeof(SIZE) &&
              sizeof(TRect) == sizeof(RECT));

constexpr TPoint Point(Integer X, Integer Y) { return {X, Y}; }
constexpr TRect Rect(Integer Left, Integer Top, Integer Right, Integer Bottom) {
  return {Left, Top, Right, Bottom};
}
constexpr TRect Bounds(Integer Left, Integer Top, Integer Width, Integer Height) {
  return {Left, Top, Left + Width, Top + Height};
}

// Views of the same memory as the system's structures.
inline RECT* AsRECT(TRect* r) { return reinterpret_cast<RECT*>(r); }
inline const RECT* AsRECT(const TRect* r) { return reinterpret_cast<const RECT*>(r); }
inline POINT* AsPOINT(TPoint* p) { return reinterpret_cast<POINT*>(p); }
inline const POINT* AsPOINT(const TPoint* p) { return reinterpret_cast<const POINT*>(p); }
inline SIZE* AsSIZE(TSize* s) { return reinterpret_cast<SIZE*>(s); }
