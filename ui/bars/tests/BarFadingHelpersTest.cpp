/*
 * Checks when the fading helpers for a toolbar's mark and MDI buttons offer a fade, and that a
 * fade ends with its helper. The fixture's fake toolbar holds the painter and the state the
 * helpers read, so the tests set a painter on it and change its state between queries. The fader
 * behind GetFader() outlives a single test, so the fixture empties it before and after each one.
 */
#include <gtest/gtest.h>

#include "gxBarFadingHelpers.h"
#include "gxBarFlatPainter.h"
#include "gxBarOffice11Painter.h"
#include "gxBarStandardPainters.h"
#include "gxBarXPPainter.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/FakeToolbarWindow.h"

namespace {

// A look that offers the skin interface.
class TSkinPainter : public TgxBarEnhancedPainter {
 public:
  bool SupportsSkinInterface() override { return true; }
};

// Gives the fader two pictures, as a skin would.
class TPictureHelper : public TgxBarControlMDIButtonFadingHelper {
 public:
  using TgxBarControlMDIButtonFadingHelper::TgxBarControlMDIButtonFadingHelper;
  void GetFadingImages(std::unique_ptr<TBitmap>& Normal, std::unique_ptr<TBitmap>& Hot, Integer&, Integer&, Integer&,
                       Integer&) override {
    // Only the two pictures are supplied; the four Integer arguments keep the values the caller
    // gave them.
    Normal = std::make_unique<TBitmap>(8, 8, pf32bit);
    Hot = std::make_unique<TBitmap>(8, 8, pf32bit);
  }
};

struct TFadeFixture : ::testing::Test {
  void SetUp() override {
    ForceFadingMenuAnimation(true);
    GetFader()->Clear();
    bar.MDIButtons = true;
  }
  void TearDown() override {
    GetFader()->Clear();
    ForceFadingMenuAnimation(std::nullopt);
  }
  TFakeToolbar bar;
};

}  // namespace

TEST_F(TFadeFixture, NoLookOfTheLibraryFades) {
  TgxBarStandardPainter standard;
  TgxBarEnhancedPainter enhanced;
  TgxBarFlatPainter flat;
  TgxBarXPPainter xp;
  for (TgxBarPainter* painter : std::initializer_list<TgxBarPainter*>{&standard, &enhanced, &flat, &xp}) {
    bar.Painter = painter;
    TgxBarControlMarkFadingHelper mark(&bar);
    TgxBarControlMDIButtonFadingHelper button(&bar, 2);
    EXPECT_FALSE(mark.IsFadingAvailable()) << painter->ClassName();
    EXPECT_FALSE(button.IsFadingAvailable()) << painter->ClassName();
    button.FadeIn();
    // FadeIn is called although no fade is available: the empty fader shows that the call is then
    // without effect.
    EXPECT_EQ(GetFader()->GetCount(), 0) << painter->ClassName();
  }
}

TEST_F(TFadeFixture, AvailabilityWithASkin) {
  TSkinPainter skin;
  bar.Painter = &skin;
  TgxBarControlMarkFadingHelper mark(&bar);
  EXPECT_TRUE(mark.IsFadingAvailable());
  bar.MarkState = 2;
  EXPECT_FALSE(mark.IsFadingAvailable());
  // Back to 1 first, so that the next refusal comes from Mark alone and not from state 2.
  bar.MarkState = 1;
  bar.Mark = false;
  EXPECT_FALSE(mark.IsFadingAvailable());
  TgxBarControlMDIButtonFadingHelper button(&bar, 0);
  EXPECT_TRUE(button.IsFadingAvailable());
  bar.MDIButtons = false;
  EXPECT_FALSE(button.IsFadingAvailable());
}

TEST_F(TFadeFixture, DestroyingAHelperStopsItsFade) {
  TSkinPainter skin;
  bar.Painter = &skin;
  auto helper = std::make_unique<TPictureHelper>(&bar, 1);
  helper->FadeIn();
  // Without a running fade the zero count at the end would prove nothing.
  ASSERT_EQ(GetFader()->GetCount(), 1);
  EXPECT_NE(GetFader()->Find(helper.get()), nullptr);
  helper.reset();
  EXPECT_EQ(GetFader()->GetCount(), 0);
}
