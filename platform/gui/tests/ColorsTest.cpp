/*
 * Tests how colour values become RGB values and text, and back again. System colours are compared
 * with what Windows reports at run time, since they depend on the user's settings.
 */
#include "Colors.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"

TEST(Colors, SystemColorsResolveThroughTheSystem) {
  const struct {
    TColor Color;
    int Index;
  } cases[] = {{clBtnFace, COLOR_BTNFACE},         {clBtnShadow, COLOR_BTNSHADOW},
               {clBtnHighlight, COLOR_BTNHIGHLIGHT}, {clHighlight, COLOR_HIGHLIGHT},
               {clWindow, COLOR_WINDOW},             {clWindowText, COLOR_WINDOWTEXT},
               {cl3DDkShadow, COLOR_3DDKSHADOW},     {clMenuBar, COLOR_MENUBAR}};
  for (const auto& c : cases) {
    // The high bit marks a system colour and the low bits hold its index: COLOR_BTNFACE is 15, so
    // the value is 0x8000000F.
    EXPECT_EQ(static_cast<Cardinal>(c.Color), 0x80000000u | c.Index);
    EXPECT_EQ(ColorToRGB(c.Color), GetSysColor(c.Index)) << c.Index;
  }
}

TEST(Colors, PlainColorsAndSentinelsPassUnchanged) {
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
  EXPECT_EQ(ColorToRGB(RGBToColor(1, 2, 3)), static_cast<Cardinal>(RGB(1, 2, 3)));
  EXPECT_EQ(ColorToRGB(clNone), 0x1FFFFFFFu);
  EXPECT_EQ(ColorToRGB(clDefault), 0x20000000u);
}

TEST(Colors, NamesRoundTrip) {
  EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
  EXPECT_EQ(ColorToString(0x123456), "$00123456");
  EXPECT_EQ(StringToColor("clbtnface"), clBtnFace);
  EXPECT_EQ(StringToColor("$00123456"), 0x123456);
  // Decimal 255 is 0x0000FF, and red sits in the lowest byte.
  EXPECT_EQ(StringToColor("255"), clRed);
  EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
}
