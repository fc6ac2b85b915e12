/*
 * Calculates with rectangles and points as plain values: the functions return a new record and
 * leave their inputs alone, except RectIntersect, which writes through Result. Variants that take
 * a point, a size or a single axis pass on to RectOffset, RectInflateSides, RectCenter or
 * PointOffset. TuiRect keeps one such rectangle as an object: its setters and Assign all end in
 * ApplyRect, which corrects, compares, stores and then notifies, in that order.
 */
#include "uiGeometry.h"

#include <algorithm>

namespace {
// 32-bit wrap-around of a 64-bit intermediate, as the coordinates' own
// arithmetic would give without overflow checks.
Integer Wrap(Int64 Value) { return static_cast<Integer>(static_cast<uint32_t>(static_cast<uint64_t>(Value))); }
// Halving comes before wrapping, so large coordinates keep their true midpoint: 2147483647 and
// 2147483645 give 2147483646.
Integer Half(Int64 Sum) { return Wrap(Sum / 2); }

// Constructing and destroying the static object ties the registration of TuiRect to program start
// and end, so no caller has to arrange it.
struct TuiRectRegistration {
  TuiRectRegistration() { RegisterClass(TuiRect::StaticClass()); }
  ~TuiRectRegistration() { UnRegisterClass(TuiRect::StaticClass()); }
} uiRectRegistration;
}  // namespace

// A span too wide for 32 bits wraps to a wrong-signed value: Left -2147483648 and Right 2147483647
// give -1.
Integer RectWidth(const TRect& R) { return Wrap(Int64{R.Right} - R.Left); }
Integer RectHeight(const TRect& R) { return Wrap(Int64{R.Bottom} - R.Top); }

// Compares edges instead of subtracting them, so the answer holds for extents that don't fit an
// Integer.
bool IsRectEmptyOrInverted(const TRect& R) { return !(R.Left < R.Right && R.Top < R.Bottom); }

bool RectIsEqual(const TRect& A, const TRect& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}
bool SizeIsEqual(const TSize& A, const TSize& B) { return A.cx == B.cx && A.cy == B.cy; }
bool SizeIsEqual(const TPoint& A, const TPoint& B) { return A.X == B.X && A.Y == B.Y; }
bool PointIsEqual(const TPoint& A, const TPoint& B) { return A.X == B.X && A.Y == B.Y; }

TRect SetRectValues(Integer Left, Integer Top, Integer Right, Integer Bottom) { return {Left, Top, Right, Bottom}; }
TRect SetRectBounds(Integer Left, Integer Top, Integer Width, Integer Height) {
  return {Left, Top, Wrap(Int64{Left} + Width), Wrap(Int64{Top} + Height)};
}
TPoint MakePoint(Integer X, Integer Y) { return {X, Y}; }
TPoint PointFromSize(const TSize& Size) { return {Size.cx, Size.cy}; }
TRect RectFromCornerAndPoint(const TRect& R, const TPoint& P) { return {R.Left, R.Top, P.X, P.Y}; }

bool RectIntersect(TRect& Result, const TRect& A, const TRect& B) {
  // Working on a copy lets Result be the same variable as A or B.
  TRect r = A;
  r.Left = std::max(r.Left, B.Left);
  r.Top = std::max(r.Top, B.Top);
  r.Right = std::min(r.Right, B.Right);
  r.Bottom = std::min(r.Bottom, B.Bottom);
  // Rects that only touch don't overlap: (0, 0, 10, 10) and (10, 0, 20, 10) give Left = Right = 10
  // and so false.
  if (IsRectEmptyOrInverted(r)) {
    Result = TRect{};
    return false;
  }
  Result = r;
  return true;
}

TRect RectUnion(const TRect& A, const TRect& B) {
  // Keeps an empty rect from stretching the result: (50, 50, 80, 80) joined with (0, 0, 0, 0)
  // stays as it is instead of growing to the origin.
  if (RectWidth(B) <= 0 || RectHeight(B) <= 0) return A;
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
          std::max(A.Bottom, B.Bottom)};
}

TRect RectInflate(const TRect& R, Integer DX, Integer DY) { return RectInflateSides(R, DX, DY, DX, DY); }

// Positive amounts move each side outwards, negative ones inwards: -3 on all sides turns (10, 10,
// 20, 20) into (13, 13, 17, 17). The sides aren't kept in order.
TRect RectInflateSides(const TRect& R, Integer DLeft, Integer DTop, Integer DRight, Integer DBottom) {
  return {Wrap(Int64{R.Left} - DLeft), Wrap(Int64{R.Top} - DTop), Wrap(Int64{R.Right} + DRight),
          Wrap(Int64{R.Bottom} + DBottom)};
}

// Margins wider than the rect give an inverted result: 0 to 10 with 6 on both sides becomes 6 to
// 4.
TRect RectContent(const TRect& R, const TRect& Margins) {
  return {Wrap(Int64{R.Left} + Margins.Left), Wrap(Int64{R.Top} + Margins.Top), Wrap(Int64{R.Right} - Margins.Right),
          Wrap(Int64{R.Bottom} - Margins.Bottom)};
}

TRect RectOffset(const TRect& R, Integer DX, Integer DY, bool Positive) {
  // Negated in 64 bits because the lowest Integer has no positive counterpart in 32.
  Int64 dx = Positive ? DX : -Int64{DX};
  Int64 dy = Positive ? DY : -Int64{DY};
  return {Wrap(R.Left + dx), Wrap(R.Top + dy), Wrap(R.Right + dx), Wrap(R.Bottom + dy)};
}

TRect RectOffsetPoint(const TRect& R, const TPoint& P, bool Positive) { return RectOffset(R, P.X, P.Y, Positive); }

TRect RectOffsetHorz(const TRect& R, Integer DX) { return RectOffset(R, DX, 0); }

// Moves the rect sideways and keeps its width: 10 to 30 with X = 5 becomes 5 to 25.
TRect RectSetLeft(const TRect& R, Integer X) { return RectSetLeftWidth(R, X, RectWidth(R)); }

TRect RectSetLeftWidth(const TRect& R, Integer X, Integer Width) {
  return {X, R.Top, Wrap(Int64{X} + Width), R.Bottom};
}

TRect RectSetRight(const TRect& R, Integer X, Integer Width) {
  return {Wrap(Int64{X} - Width), R.Top, X, R.Bottom};
}

TRect RectSetTop(const TRect& R, Integer Y, Integer Height) {
  return {R.Left, Y, R.Right, Wrap(Int64{Y} + Height)};
}

TRect RectSetBottom(const TRect& R, Integer Y, Integer Height) {
  return {R.Left, Wrap(Int64{Y} - Height), R.Right, Y};
}

TRect RectSetWidth(const TRect& R, Integer Width) { return {R.Left, R.Top, Wrap(Int64{R.Left} + Width), R.Bottom}; }

TRect RectSetHeight(const TRect& R, Integer Height) { return {R.Left, R.Top, R.Right, Wrap(Int64{R.Top} + Height)}; }

TPoint RectCenterPoint(const TRect& R) { return {Half(Int64{R.Left} + R.Right), Half(Int64{R.Top} + R.Bottom)}; }

// Centring 5 in 0 to 10 gives left 2 and right 7; a size of 13 sticks out on both sides, from -1
// to 12.
TRect RectCenter(const TRect& R, Integer Width, Integer Height) {
  Integer left = Half(Int64{R.Left} + R.Right - Width);
  Integer top = Half(Int64{R.Top} + R.Bottom - Height);
  return {left, top, Wrap(Int64{left} + Width), Wrap(Int64{top} + Height)};
}

TRect RectCenterSize(const TRect& R, const TSize& Size) { return RectCenter(R, Size.cx, Size.cy); }

// Half-open edges mean that two adjoining rects don't both claim a point on their border, and an
// empty rect contains none.
bool RectContainsXY(const TRect& R, Integer X, Integer Y) {
  return R.Left <= X && X < R.Right && R.Top <= Y && Y < R.Bottom;
}

bool RectContainsPoint(const TRect& R, const TPoint& P) { return RectContainsXY(R, P.X, P.Y); }

TPoint PointInvert(const TPoint& P) { return {Wrap(-Int64{P.X}), Wrap(-Int64{P.Y})}; }

TPoint PointOffset(const TPoint& P, Integer X, Integer Y, bool Positive) {
  Int64 dx = Positive ? X : -Int64{X};
  Int64 dy = Positive ? Y : -Int64{Y};
  return {Wrap(P.X + dx), Wrap(P.Y + dy)};
}

// With Positive false this turns P into coordinates relative to R: (15, 25) against an origin of
// (10, 20) gives (5, 5).
TPoint PointOffsetByRectOrigin(const TPoint& P, const TRect& R, bool Positive) {
  return PointOffset(P, R.Left, R.Top, Positive);
}

// ---------------------------------------------------------------- TuiRect

TuiRect::TuiRect(TPersistent* AOwner) : FOwner(AOwner) {}

// Copies the rectangle alone; owner and OnChange stay those of this object.
void TuiRect::Assign(TPersistent* Source) {
  if (auto* source = dynamic_cast<TuiRect*>(Source)) ApplyRect(source->FRect);
}

Integer TuiRect::GetSide(Integer Index) const {
  switch (Index) {
    case 0: return FRect.Left;
    case 1: return FRect.Top;
    case 2: return FRect.Right;
    case 3: return FRect.Bottom;
    default: return 0;
  }
}

// Changes one side in a copy, so the whole rectangle still passes through ApplyRect. An unknown
// Index changes nothing and raises no event.
void TuiRect::SetSide(Integer Index, Integer Value) {
  TRect r = FRect;
  switch (Index) {
    case 0: r.Left = Value; break;
    case 1: r.Top = Value; break;
    case 2: r.Right = Value; break;
    case 3: r.Bottom = Value; break;
    default: return;
  }
  ApplyRect(r);
}

void TuiRect::ApplyRect(const TRect& NewRect) {
  TRect r = NewRect;
  // The check runs before the comparison, so a proposal corrected back to the current value raises
  // no event. FRect is stored before DoChange, so a handler already reads the new value.
  CheckNewRect(r);
  if (IsEqualRect(r)) return;
  FRect = r;
  DoChange();
}

void TuiRect::DoChange() {
  if (OnChange) OnChange(this);
}
