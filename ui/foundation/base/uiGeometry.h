#pragma once
// Rectangle and point arithmetic used by every layout and painting routine,
// and TuiRect, a persistent rectangle that reports its changes.
// Sums are taken in 64 bits and wrapped back, so extreme coordinates never
// overflow; "div 2" truncates toward zero (-3 div 2 = -1).
#include "platform/rtl/ClassRef.h"
#include "uiTypes.h"

Integer RectWidth(const TRect& R);
Integer RectHeight(const TRect& R);
// True unless Left < Right and Top < Bottom.
bool IsRectEmptyOrInverted(const TRect& R);
bool RectIsEqual(const TRect& A, const TRect& B);
bool SizeIsEqual(const TSize& A, const TSize& B);
bool SizeIsEqual(const TPoint& A, const TPoint& B);
bool PointIsEqual(const TPoint& A, const TPoint& B);
TRect SetRectValues(Integer Left, Integer Top, Integer Right, Integer Bottom);
TRect SetRectBounds(Integer Left, Integer Top, Integer Width, Integer Height);
TPoint MakePoint(Integer X, Integer Y);
TPoint PointFromSize(const TSize& Size);
TRect RectFromCornerAndPoint(const TRect& R, const TPoint& P);
// The overlap of A and B in Result; an empty or inverted overlap is reported
// as (0, 0, 0, 0) and false.
bool RectIntersect(TRect& Result, const TRect& A, const TRect& B);
// A when B has no area; otherwise the bounding rect of both (A is taken as
// it is, even when it has no area).
TRect RectUnion(const TRect& A, const TRect& B);
TRect RectInflate(const TRect& R, Integer DX, Integer DY);
TRect RectInflateSides(const TRect& R, Integer DLeft, Integer DTop, Integer DRight, Integer DBottom);
// R shrunk by the four margins held in Margins.
TRect RectContent(const TRect& R, const TRect& Margins);
TRect RectOffset(const TRect& R, Integer DX, Integer DY, bool Positive = true);
TRect RectOffsetPoint(const TRect& R, const TPoint& P, bool Positive = true);
TRect RectOffsetHorz(const TRect& R, Integer DX);
TRect RectSetLeft(const TRect& R, Integer X);
TRect RectSetLeftWidth(const TRect& R, Integer X, Integer Width);
TRect RectSetRight(const TRect& R, Integer X, Integer Width);
TRect RectSetTop(const TRect& R, Integer Y, Integer Height);
TRect RectSetBottom(const TRect& R, Integer Y, Integer Height);
TRect RectSetWidth(const TRect& R, Integer Width);
TRect RectSetHeight(const TRect& R, Integer Height);
TPoint RectCenterPoint(const TRect& R);
TRect RectCenter(const TRect& R, Integer Width, Integer Height);
TRect RectCenterSize(const TRect& R, const TSize& Size);
// Right and bottom edges are outside.
bool RectContainsXY(const TRect& R, Integer X, Integer Y);
bool RectContainsPoint(const TRect& R, const TPoint& P);
TPoint PointInvert(const TPoint& P);
TPoint PointOffset(const TPoint& P, Integer X, Integer Y, bool Positive = true);
TPoint PointOffsetByRectOrigin(const TPoint& P, const TRect& R, bool Positive = true);

// A rectangle published by components; OnChange follows every real change.
class TuiRect : public TPersistent {
  RTL_CLASS(TuiRect, TPersistent)

 public:
  explicit TuiRect(TPersistent* AOwner);

  // From another TuiRect; any other source is ignored.
  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() const override { return FOwner; }

  // Index 0 Left, 1 Top, 2 Right, 3 Bottom.
  Integer GetSide(Integer Index) const;
  void SetSide(Integer Index, Integer Value);
  Integer GetLeft() const { return FRect.Left; }
  Integer GetTop() const { return FRect.Top; }
  Integer GetRight() const { return FRect.Right; }
  Integer GetBottom() const { return FRect.Bottom; }
  void SetLeft(Integer Value) { SetSide(0, Value); }
  void SetTop(Integer Value) { SetSide(1, Value); }
  void SetRight(Integer Value) { SetSide(2, Value); }
  void SetBottom(Integer Value) { SetSide(3, Value); }

  const TRect& GetRect() const { return FRect; }
  // The only way the value changes: corrected by CheckNewRect, stored and
  // reported only when it differs.
  void ApplyRect(const TRect& NewRect);
  bool IsEqualRect(const TRect& R) const { return RectIsEqual(FRect, R); }

  TNotifyEvent OnChange;

 protected:
  // A descendant may correct a proposed value in place.
  virtual void CheckNewRect(TRect& R) {}
  virtual void DoChange();

 private:
  TPersistent* FOwner;
  TRect FRect;
};
