/*
 * Pins down the rectangle and point routines and the TuiRect object that wraps a rectangle with
 * change notices. The routine tests fix the conventions that layout code depends on: right and
 * bottom edges lie outside, halves are cut toward zero, and extreme coordinates wrap. The TuiRect
 * tests follow a new value through its correction, the comparison with the old value and, only if
 * they differ, the OnChange call.
 */
#include <gtest/gtest.h>

#include <climits>

#include "uiGeometry.h"

namespace {

TEST(Geometry, RoutinesGiveTheirValues) {
  const TRect r{10, 20, 110, 70};
  EXPECT_EQ(RectWidth(r), 100);
  EXPECT_EQ(RectHeight(r), 50);
  EXPECT_EQ(SetRectBounds(5, 6, 10, 20), (TRect{5, 6, 15, 26}));
  // The point replaces the right and bottom edges as it is; nothing is swapped, so the result may
  // be inverted.
  EXPECT_EQ(RectFromCornerAndPoint(r, {1, 2}), (TRect{10, 20, 1, 2}));
  EXPECT_EQ(RectInflate(r, 2, 3), (TRect{8, 17, 112, 73}));
  EXPECT_EQ(RectInflateSides(r, 1, 2, 3, 4), (TRect{9, 18, 113, 74}));
  EXPECT_EQ(RectContent(r, TRect{1, 2, 3, 4}), (TRect{11, 22, 107, 66}));
  EXPECT_EQ(RectOffset(r, 5, -5), (TRect{15, 15, 115, 65}));
  // False reverses the direction: 10 - 5 = 5 on the left and 20 - (-5) = 25 at the top.
  EXPECT_EQ(RectOffset(r, 5, -5, false), (TRect{5, 25, 105, 75}));
  EXPECT_EQ(RectOffsetPoint(r, {1, 1}, false), (TRect{9, 19, 109, 69}));
  EXPECT_EQ(RectOffsetHorz(r, 7), (TRect{17, 20, 117, 70}));
  // Without a width argument the rectangle moves and keeps its width of 100; with one, as in the
  // next line, the right edge is computed from it.
  EXPECT_EQ(RectSetLeft(r, 0), (TRect{0, 20, 100, 70}));
  EXPECT_EQ(RectSetLeftWidth(r, 1, 4), (TRect{1, 20, 5, 70}));
  EXPECT_EQ(RectSetRight(r, 50, 10), (TRect{40, 20, 50, 70}));
  EXPECT_EQ(RectSetTop(r, 0, 5), (TRect{10, 0, 110, 5}));
  EXPECT_EQ(RectSetBottom(r, 30, 5), (TRect{10, 25, 110, 30}));
  EXPECT_EQ(RectSetWidth(r, 1), (TRect{10, 20, 11, 70}));
  EXPECT_EQ(RectSetHeight(r, 1), (TRect{10, 20, 110, 21}));
  EXPECT_EQ(RectCenterSize(r, {20, 10}), (TRect{50, 40, 70, 50}));
  EXPECT_EQ(PointInvert({3, -4}), (TPoint{-3, 4}));
  EXPECT_EQ(PointOffset({1, 1}, 2, 3, false), (TPoint{-1, -2}));
  EXPECT_EQ(PointOffsetByRectOrigin({0, 0}, r), (TPoint{10, 20}));
  EXPECT_EQ(PointFromSize({7, 8}), (TPoint{7, 8}));
  EXPECT_TRUE(IsRectEmptyOrInverted({5, 0, 5, 10}));
  EXPECT_TRUE(IsRectEmptyOrInverted({0, 10, 10, 0}));
  EXPECT_FALSE(IsRectEmptyOrInverted({0, 0, 1, 1}));
}

TEST(Geometry, HalvingTruncatesTowardZero) {
  // -3 div 2 = -1, not -2.
  EXPECT_EQ(RectCenterPoint({-3, -3, 0, 0}), (TPoint{-1, -1}));
  EXPECT_EQ(RectCenter({0, 0, 10, 10}, 5, 5).Left, 2);
  // The edges are added, the size is subtracted and the sum halved once: (-10 + 0 - 5) / 2 = -7.5,
  // cut to -7. Halving the free space first, 5 / 2 = 2, would give -8.
  EXPECT_EQ(RectCenter({-10, 0, 0, 10}, 5, 5).Left, -7);
}

TEST(Geometry, IntersectOnlyCountsAPositiveArea) {
  // Starts with a value that is neither answer, so a failed intersection is seen to reset the
  // result.
  TRect result{1, 1, 1, 1};
  EXPECT_TRUE(RectIntersect(result, {0, 0, 10, 10}, {5, 5, 20, 20}));
  EXPECT_EQ(result, (TRect{5, 5, 10, 10}));
  result = {1, 1, 1, 1};
  EXPECT_FALSE(RectIntersect(result, {0, 0, 10, 10}, {10, 0, 20, 10}));  // edges touch
  EXPECT_EQ(result, TRect{});
  EXPECT_FALSE(RectIntersect(result, {0, 0, 10, 10}, {20, 20, 30, 30}));
  EXPECT_EQ(result, TRect{});
}

TEST(Geometry, UnionIgnoresOnlyAnEmptySecondRect) {
  const TRect empty{5, 5, 5, 5};
  EXPECT_EQ(RectUnion({0, 0, 10, 10}, empty), (TRect{0, 0, 10, 10}));
  EXPECT_EQ(RectUnion(empty, TRect{}), empty);
  // An empty first rect still stretches the result to its corners.
  EXPECT_EQ(RectUnion(empty, {10, 10, 20, 20}), (TRect{5, 5, 20, 20}));
}

TEST(Geometry, RightAndBottomEdgesAreOutside) {
  const TRect r{0, 0, 10, 10};
  EXPECT_TRUE(RectContainsXY(r, 0, 0));
  EXPECT_TRUE(RectContainsXY(r, 9, 9));
  EXPECT_FALSE(RectContainsXY(r, 10, 5));
  EXPECT_FALSE(RectContainsXY(r, 5, 10));
  EXPECT_FALSE(RectContainsPoint(r, {-1, 5}));
}

TEST(Geometry, ExtremeCoordinatesWrapInsteadOfOverflowing) {
  // INT_MAX - INT_MIN is 2^32 - 1, which wraps to -1 in 32 bits.
  EXPECT_EQ(RectWidth({INT_MIN, 0, INT_MAX, 0}), -1);
  // Adding the two edges in 32 bits would wrap to -2 and halve to -1, so the centre must be found
  // without losing the upper bits.
  EXPECT_EQ(RectCenterPoint({INT_MAX, INT_MAX, INT_MAX, INT_MAX}), (TPoint{INT_MAX, INT_MAX}));
  // INT_MIN has no positive counterpart in 32 bits; negating it wraps back to itself.
  EXPECT_EQ(PointInvert({INT_MIN, 0}).X, INT_MIN);
}

// Uses the CheckNewRect hook to pull a right edge lying left of Left back to it, so tests can see
// when the correction takes place.
class TClampedRect : public TuiRect {
 public:
  using TuiRect::TuiRect;

 protected:
  void CheckNewRect(TRect& R) override {
    if (R.Right < R.Left) R.Right = R.Left;
  }
};

TEST(UiRect, ReportsOnlyRealChanges) {
  TuiRect r(nullptr);
  int changes = 0;
  TObject* sender = nullptr;
  r.OnChange = [&](TObject* s) { ++changes, sender = s; };
  r.SetLeft(0);
  EXPECT_EQ(changes, 0);
  r.SetLeft(5);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(sender, &r);
  // Sides are numbered from 0 for left to 3 for bottom. This is the second real change; applying
  // the same rectangle again below adds none.
  r.SetSide(3, 9);
  EXPECT_EQ(r.GetRect(), (TRect{5, 0, 0, 9}));
  EXPECT_EQ(r.GetSide(0), 5);
  r.ApplyRect({5, 0, 0, 9});
  EXPECT_EQ(changes, 2);
}

TEST(UiRect, AssignTakesOnlyAnotherRect) {
  TuiRect owner(nullptr);
  TuiRect a(&owner), b(nullptr);
  EXPECT_EQ(a.GetOwner(), &owner);
  b.ApplyRect({1, 2, 3, 4});
  int changes = 0;
  a.OnChange = [&](TObject*) { ++changes; };
  a.Assign(&b);
  EXPECT_EQ(a.GetRect(), (TRect{1, 2, 3, 4}));
  TPersistent other;
  a.Assign(&other);  // ignored, no exception
  EXPECT_EQ(a.GetRect(), (TRect{1, 2, 3, 4}));
  // Four sides changed, yet one notice was sent, and the ignored Assign added none.
  EXPECT_EQ(changes, 1);
}

TEST(UiRect, CorrectionHappensBeforeTheComparison) {
  TClampedRect r(nullptr);
  r.ApplyRect({10, 0, 20, 0});
  int changes = 0;
  r.OnChange = [&](TObject*) { ++changes; };
  // 5 lies left of Left, so it becomes 10; that differs from the old 20 and counts as a change.
  // The 3 further down also becomes 10, now equal to the stored value, so no notice follows.
  r.SetRight(5);  // corrected to 10
  EXPECT_EQ(r.GetRight(), 10);
  EXPECT_EQ(changes, 1);
  r.SetRight(3);  // corrected to the same value again
  EXPECT_EQ(changes, 1);
}

TEST(UiRect, IsRegisteredForStreaming) { EXPECT_EQ(GetClass("TuiRect"), TuiRect::StaticClass()); }

}  // namespace
