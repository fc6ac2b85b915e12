/*
 * Tests the replaceable points between the application and the system: message box, beep, themes
 * and the start-up procedure. Each setter is global state, so a test puts back what it found
 * before its captured locals go out of scope.
 */
#include <gtest/gtest.h>

#include "Application.h"
#include "TestSeams.h"

TEST(ApplicationSeams, MessageBoxGoesThroughTheSeamAndInitializeChains) {
  UINT flags = 0;
  String caption;
  SetMessageBoxHook([&](const String&, const String& C, UINT F) {
    caption = C;
    flags = F;
    return IDYES;
  });
  EXPECT_EQ(Application->MessageBox("Text", "Title", MB_YESNO | MB_ICONWARNING), IDYES);
  SetMessageBoxHook(nullptr);
  EXPECT_EQ(caption, "Title");
  EXPECT_EQ(flags, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));

  std::vector<int> order;
  TInitProc first = SetInitProc([&] { order.push_back(1); });
  // Passing null takes the first procedure back out as the return value. The next one calls it
  // after its own push, which gives the order 2, 1.
  TInitProc previous = SetInitProc(nullptr);
  SetInitProc([&, previous] {
    order.push_back(2);
    if (previous) previous();
  });
  Application->Initialize();
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  SetInitProc(first);
}

TEST(ApplicationSeams, SeamsPutInForceAnswerUntilThePreviousOnesAreBack) {
  struct TCountingSeams : TSystemSeams {
    int Beeps = 0;
    void Beep(UINT) override { ++Beeps; }
    bool ThemesEnabled() override { return true; }
  } counting;
  int hooked = 0;
  SetBeepHook([&](UINT) { ++hooked; });
  ForceThemesEnabled(false);
  TSystemSeams* previous = SetSystemSeams(&counting);
  EXPECT_EQ(previous, &TestSeams());
  SystemBeep(MB_OK);
  EXPECT_TRUE(ThemesEnabled());
  // Hooks set earlier belong to the previous seams, so one beep lands on each side of this swap.
  EXPECT_EQ(SetSystemSeams(previous), &counting);
  SystemBeep(MB_OK);
  EXPECT_FALSE(ThemesEnabled());
  ForceThemesEnabled(std::nullopt);
  SetBeepHook(nullptr);
  EXPECT_EQ(counting.Beeps, 1);
  EXPECT_EQ(hooked, 1);
}
