/*
 * Checks the test surface itself: colour counts over a filled 2 by 2 square, and the message a
 * failed pixel check gives.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "ui/foundation/testsupport/PaintSurface.h"

TEST(PaintSurface, FailedPixelCheckNamesBothColours) {
  TPaintSurface s(8, 8, clWhite);
  s.Canvas.FillRectColor(TRect{0, 0, 2, 2}, clRed);
  EXPECT_PIXEL(s, 1, 1, clRed);
  EXPECT_EQ(s.Count(clRed), 4);
  EXPECT_EQ(s.CountNot(s.Rect(), clWhite), 4);
  EXPECT_NONFATAL_FAILURE(EXPECT_PIXEL(s, 1, 1, clBlue), "is #FF0000, expected clBlue = #0000FF");
}
