// The look and feel with the library's own painters installed (the unit
// tests of the look and feel itself use stand-ins).
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <vector>

#include "TestSeams.h"
#include "gxOffice11.h"
#include "gxThemes.h"
#include "ui/foundation/tests/PictureTestSupport.h"
#include "ui/foundation/tests/VisualStylesExpected.h"
#include "uiLookAndFeel.h"
#include "uiThemedPainter.h"
#include "uiUltraFlatPainter.h"

namespace {

// SendMessageA returns only after the window has handled the message, so a state set by
// ForceThemesEnabled is in effect when this returns. Without a receiver window it does nothing.
void themeChanged() {
  if (HWND wnd = GetThemeChangedReceiverWindow()) SendMessageA(wnd, WM_THEMECHANGED, 0, 0);
}

// Works on process-wide state, so the overrides are removed after each test. They must be cleared
// before themeChanged and ReloadOffice11Palette run, because those two read the state again.
class LookAndFeelPainters : public ::testing::Test {
 protected:
  void SetUp() override { GetRootLookAndFeel()->Reset(); }
  void TearDown() override {
    GetRootLookAndFeel()->Reset();
    SetOffice11ThemeBinding({});
    ForceThemesEnabled(std::nullopt);
    themeChanged();
    ReloadOffice11Palette();
  }
};

TEST_F(LookAndFeelPainters, ANewLookAndFeelDrawsUltraFlat) {
  TuiLookAndFeel lf(nullptr);
  EXPECT_EQ(lf.GetKind(), lfUltraFlat);
  EXPECT_FALSE(lf.GetNativeStyle());
  EXPECT_EQ(lf.GetPainter(), TuiUltraFlatLookAndFeelPainter::Instance());
}

TEST_F(LookAndFeelPainters, NativeStyleWithThemesIsThemedWhateverTheKind) {
  ForceThemesEnabled(true);
  themeChanged();
  if (!AreThemeKindsUsable(0)) SKIP_ONLY_IF_VISUAL_STYLES_DECLARED_ABSENT("theme kinds unusable");
  // Whichever kind is assigned, native style must win while themes are usable. The lfFlat case
  // after the loop shows the reverse with themes off.
  for (TuiLookAndFeelKind kind : {lfFlat, lfStandard, lfUltraFlat, lfOffice11}) {
    TuiLookAndFeel lf(nullptr);
    lf.SetKind(kind);
    lf.SetNativeStyle(true);
    EXPECT_EQ(lf.GetPainter(), TuiWinXPLookAndFeelPainter::Instance()) << kind;
  }
  ForceThemesEnabled(false);
  themeChanged();
  TuiLookAndFeel lf(nullptr);
  lf.SetKind(lfFlat);
  lf.SetNativeStyle(true);
  EXPECT_NE(lf.GetPainter(), TuiWinXPLookAndFeelPainter::Instance());
}

// A system colour change re-reads the palette first, then reaches the colour
// caches, then every look and feel, which reports a change of NativeStyle.
TEST_F(LookAndFeelPainters, ColourChangeOrderPaletteCachesLooks) {
  ForceThemesEnabled(true);
  themeChanged();
  if (!AreThemeKindsUsable(0)) SKIP_ONLY_IF_VISUAL_STYLES_DECLARED_ABSENT("theme kinds unusable");
  // The scheme the next load finds: "HomeStead", the olive one.
  TOffice11ThemeBinding binding;
  binding.GetCurrentThemeName = OliveLunaThemeName;
  // The palette is first loaded without the binding, so the scheme is not 2 at the start. The
  // binding is then installed without a reload, which leaves the system message as the only step
  // that can bring in scheme 2.
  SetOffice11ThemeBinding({});
  ReloadOffice11Palette();
  ASSERT_NE(CurrentOffice11ColorScheme(), 2);
  SetOffice11ThemeBinding(binding);

  std::vector<String> order;
  TuiSystemPaletteChangedNotifier cache(true);
  // Notes whether the new scheme is already in place when the cache is called, which proves the
  // palette was read first.
  cache.OnColorsChanged = [&] { order.push_back(CurrentOffice11ColorScheme() == 2 ? "cache after palette" : "cache"); };
  TuiLookAndFeel lf(nullptr);
  std::vector<TuiLookAndFeelValues> seen;
  lf.OnChangeNotify = [&](TuiLookAndFeel*, TuiLookAndFeelValues V) {
    order.push_back("look");
    seen.push_back(V);
  };
  ASSERT_NE(GetPaletteListener(), nullptr);
  // The message is handled before the call returns, so order is complete when it is checked.
  SendMessageA(GetPaletteListener()->GetWindowHandle(), WM_SYSCOLORCHANGE, 0, 0);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order.front(), "cache after palette");
  for (size_t i = 1; i < order.size(); ++i) EXPECT_EQ(order[i], "look");
  for (TuiLookAndFeelValues v : seen) EXPECT_EQ(v, TuiLookAndFeelValues{lfvNativeStyle});
}

}  // namespace
