/*
 * Checks the fade engine, mostly by calling the timer handler by hand, so that one call is one
 * tick and no real time passes. A test target supplies a black and a white picture and notes the
 * red value of each frame shown, which makes the progress of a fade readable as a list of numbers.
 * The fixture forces the screen settings that decide whether fading is allowed, and gives them
 * back afterwards. One test near the end runs on the real timer instead.
 */
#include "uiFading.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include "platform/os/testsupport/WaitUntil.h"

namespace {

// Fills a square bitmap with a single 32-bit value, alpha in the top byte. As the picture is
// uniform, its first pixel can stand for all of it.
std::unique_ptr<TBitmap> Filled(Integer Size, DWORD Pixel) {
  auto bitmap = std::make_unique<TBitmap>(Size, Size, pf32bit);
  for (Integer y = 0; y < Size; ++y) {
    auto* row = static_cast<DWORD*>(bitmap->ScanLine(y));
    for (Integer x = 0; x < Size; ++x) row[x] = Pixel;
  }
  return bitmap;
}

Integer RedOf(TgxGPImage* Image) {
  TgxRGBColors colors;
  Image->GetBits(colors);
  return colors.empty() ? -1 : colors[0].rgbRed;
}

// Fades from black to white and records the red value of every frame it is shown.
class TTarget : public TgxFadingObjectHelper {
 public:
  bool IsFadingAvailable() override { return Available; }
  // Runs for each frame shown. The element data is checked first, as there may be none to ask for
  // a picture.
  void FadingFrameChanged() override {
    TgxGPImage* image = nullptr;
    if (GetFadingElementData() && GetFadingElementData()->GetFadeFrame(image)) Frames.push_back(RedOf(image));
  }
  void GetFadingImages(std::unique_ptr<TBitmap>& Normal, std::unique_ptr<TBitmap>& Hot, Integer& OutDelay,
                       Integer& OutCount, Integer& InDelay, Integer& InCount) override {
    // Notes the timings as they come in, before a test's own values replace them, so the defaults
    // can be checked.
    Defaults = {OutDelay, OutCount, InDelay, InCount};
    Normal = Filled(4, NormalPixel);
    // A bitmap without size stands for an object that has no hot picture to fade to.
    Hot = HotEmpty ? std::make_unique<TBitmap>() : Filled(4, 0xFFFFFFFF);
    // A first timing of 0 leaves the defaults untouched.
    if (Timings[0] != 0) {
      OutDelay = Timings[0];
      OutCount = Timings[1];
      InDelay = Timings[2];
      InCount = Timings[3];
    }
  }
  bool Available = true;
  bool HotEmpty = false;
  DWORD NormalPixel = 0xFF000000;
  std::vector<Integer> Frames;
  std::vector<Integer> Defaults;
  Integer Timings[4] = {};
};

class Fading : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(IsGdiPlusAvailable());
    ForceFadingScreenBitsPerPixel(32);
    // Mode 1 fades whatever the system's menu animation setting is, so with the forced 32 bits the
    // tests don't depend on the desktop.
    Fader.SetFadeMode(1);
  }
  void TearDown() override {
    Fader.Clear();
    // An empty value hands the decision back to the real system setting, so that nothing forced
    // here reaches later tests.
    ForceFadingScreenBitsPerPixel(std::nullopt);
    ForceFadingMenuAnimation(std::nullopt);
  }
  static void ExpectNear(const std::vector<Integer>& Actual, const std::vector<Integer>& Expected) {
    // Different lengths end the comparison here, before the loop could read past the shorter list.
    ASSERT_EQ(Actual.size(), Expected.size());
    for (size_t i = 0; i < Actual.size(); ++i) EXPECT_LE(std::abs(Actual[i] - Expected[i]), 2) << "frame " << i;
  }
  TgxFader Fader;
};

TEST(FadingAlpha, StepsOfTheDefaultTimings) {
  // The step is rounded once and then multiplied: 255 / 4 gives 64, and the fourth step of 256 is
  // capped at 255. For 12 frames the step is 21, so fading out goes from 255 - 21 = 234 down to
  // 255 - 252 = 3.
  const Integer in[] = {64, 128, 192, 255};
  for (Integer stage = 1; stage <= 4; ++stage)
    EXPECT_EQ(TgxFadingElement::FrameAlpha(fsFadeIn, stage, 4), in[stage - 1]);
  EXPECT_EQ(TgxFadingElement::FrameAlpha(fsFadeOut, 1, 12), 234);
  EXPECT_EQ(TgxFadingElement::FrameAlpha(fsFadeOut, 12, 12), 3);
  // A stage beyond the frame count stays at full strength: 40 * 8 = 320 is capped at 255.
  EXPECT_EQ(TgxFadingElement::FrameAlpha(fsFadeIn, 40, 32), 255);
}

TEST_F(Fading, FadeInShowsFourFramesThenTheHotPicture) {
  TTarget target;
  Fader.FadeIn(&target);
  EXPECT_EQ(target.Defaults, (std::vector<Integer>{20, 12, 15, 4}));
  ASSERT_EQ(Fader.GetCount(), 1);
  EXPECT_TRUE(Fader.IsTimerEnabled());
  EXPECT_FALSE(target.IsIdle());
  EXPECT_EQ(Fader.GetItem(0)->GetDelayCount(), 1);
  for (int tick = 0; tick < 5; ++tick) Fader.TimerHandler();
  // Six pictures from five ticks: the starting one shown by FadeIn itself, four steps, and the
  // plain hot picture when the fade ends.
  ExpectNear(target.Frames, {0, 64, 128, 192, 255, 255});
  EXPECT_EQ(Fader.GetCount(), 0);
  EXPECT_TRUE(target.IsIdle());
  EXPECT_FALSE(Fader.IsTimerEnabled());
  EXPECT_FALSE(target.DrawFadeFrame(nullptr, TRect{0, 0, 4, 4}));
}

TEST_F(Fading, FadeOutShowsTwelveFramesTwoTicksApart) {
  TTarget target;
  Fader.FadeOut(&target);
  ASSERT_EQ(Fader.GetCount(), 1);
  EXPECT_EQ(Fader.GetItem(0)->GetDelayCount(), 2);
  Integer ticks = 0;
  // The bound of 100 keeps a fade that never ends from hanging the test.
  while (Fader.GetCount() > 0 && ticks < 100) {
    Fader.TimerHandler();
    ++ticks;
  }
  // Twelve steps and a closing one, at two ticks each, make 26. The starting picture brings the
  // frames to 14.
  EXPECT_EQ(ticks, 26);
  ASSERT_EQ(target.Frames.size(), 14u);
  EXPECT_NEAR(target.Frames.front(), 255, 2);
  EXPECT_NEAR(target.Frames[1], 234, 2);
  EXPECT_NEAR(target.Frames[12], 3, 2);
  EXPECT_EQ(target.Frames.back(), 0);
}

TEST_F(Fading, ReversingStartsFromTheMatchingFrame) {
  TTarget target;
  Fader.FadeIn(&target);
  Fader.TimerHandler();
  Fader.TimerHandler();
  Fader.FadeIn(&target);  // same direction: nothing
  TgxFadingElement* element = Fader.GetItem(0);
  EXPECT_EQ(element->GetStage(), 2);
  // Turning round keeps the same element, so the pointer taken above stays valid.
  Fader.FadeOut(&target);
  ASSERT_EQ(Fader.GetCount(), 1);
  EXPECT_EQ(element->GetState(), fsFadeOut);
  // The new stage mirrors the share already done, counted in frames + 1: 0.6 * 12 = 7.2 gives 7.
  // The brightness hardly jumps, from 128 to 255 - 7 * 21 = 108.
  EXPECT_EQ(element->GetStage(), 7);  // (1 - 2/5) x 12
  EXPECT_EQ(element->GetDelayCount(), 2);
  // Two ticks make one step when fading out, so this reaches stage 8.
  Fader.TimerHandler();
  Fader.TimerHandler();
  EXPECT_NEAR(target.Frames.back(), 255 - 21 * 8, 2);
  Fader.FadeIn(&target);
  EXPECT_EQ(element->GetStage(), 2);  // (1 - 8/13) x 4
}

TEST_F(Fading, TheEleventhFadeEndsTheOldest) {
  std::vector<std::unique_ptr<TTarget>> targets;
  for (int i = 0; i < 11; ++i) {
    targets.push_back(std::make_unique<TTarget>());
    Fader.FadeIn(targets.back().get());
  }
  EXPECT_EQ(Fader.GetCount(), 10);
  EXPECT_TRUE(targets[0]->IsIdle());
  // The fade that is pushed out doesn't stop halfway but shows its final picture.
  EXPECT_NEAR(targets[0]->Frames.back(), 255, 2);
  EXPECT_EQ(Fader.Find(targets[0].get()), nullptr);
  EXPECT_NE(Fader.Find(targets[10].get()), nullptr);
}

TEST_F(Fading, NothingFadesWhenTheSystemSaysNo) {
  // Mode 0 follows the menu animation setting, mode 1 ignores it and mode 2 forbids fading. A
  // 16-bit screen prevents it in the modes that would otherwise allow it.
  struct Case {
    Byte Mode;
    bool MenuAnimation;
    Integer Bits;
    bool Fades;
  } cases[] = {{1, false, 32, true}, {0, true, 32, true},  {0, false, 32, false},
               {2, true, 32, false}, {1, true, 16, false}, {0, true, 16, false}};
  for (const Case& c : cases) {
    Fader.SetFadeMode(c.Mode);
    ForceFadingMenuAnimation(c.MenuAnimation);
    ForceFadingScreenBitsPerPixel(c.Bits);
    TTarget target;
    Fader.FadeIn(&target);
    EXPECT_EQ(Fader.GetCount(), c.Fades ? 1 : 0) << int(c.Mode) << " " << c.Bits;
    EXPECT_EQ(target.DrawFadeFrame(GetDC(nullptr), TRect{0, 0, 4, 4}), c.Fades);
    // Ends the fade while the target is still alive and before the next case changes the settings.
    Fader.Clear();
    EXPECT_TRUE(target.IsIdle());
  }
}

TEST_F(Fading, ObjectsThatCannotFadeGetNoFade) {
  TTarget unavailable, emptyHot;
  unavailable.Available = false;
  emptyHot.HotEmpty = true;
  TObject plain;
  Fader.FadeIn(&unavailable);
  Fader.FadeIn(&emptyHot);
  Fader.FadeIn(&plain);
  EXPECT_EQ(Fader.GetCount(), 0);
  EXPECT_TRUE(emptyHot.Frames.empty());
}

TEST_F(Fading, TimingsAreNormalised) {
  struct Case {
    // The delays become timer ticks of ten units, with the remainder dropped, so 45 gives 4.
    // Delays under one tick and counts of 0 or less fall back to the defaults, while large values
    // are capped at 30 ticks and 32 frames.
    Integer OutDelay, OutCount, InDelay, InCount;
    Integer InFrames, InTicks, OutFrames, OutTicks;
  } cases[] = {{5, 0, 9, -1, 4, 1, 12, 2}, {1000, 100, 45, 3, 3, 4, 32, 30}, {10, 1, 10, 1, 1, 1, 1, 1}};
  for (const Case& c : cases) {
    TTarget target;
    target.Timings[0] = c.OutDelay;
    target.Timings[1] = c.OutCount;
    target.Timings[2] = c.InDelay;
    target.Timings[3] = c.InCount;
    Fader.FadeIn(&target);
    TgxFadingElement* element = Fader.GetItem(0);
    EXPECT_EQ(element->GetFrameCount(), c.InFrames);
    EXPECT_EQ(element->GetDelayCount(), c.InTicks);
    // Setting the state is enough to switch the element to its other pair of timings.
    element->SetState(fsFadeOut);
    EXPECT_EQ(element->GetFrameCount(), c.OutFrames);
    EXPECT_EQ(element->GetDelayCount(), c.OutTicks);
    Fader.Clear();
  }
}

TEST_F(Fading, ColouredPixelsWithoutAlphaCountAsOpaque) {
  TTarget target;
  // Taken literally, alpha 0 would make the red invisible. The frame must therefore come back
  // opaque with its colour kept.
  target.NormalPixel = 0x00FF0000;  // red, alpha 0
  Fader.FadeIn(&target);
  TgxGPImage* frame = nullptr;
  ASSERT_TRUE(Fader.GetItem(0)->GetFadeFrame(frame));
  TgxRGBColors colors;
  frame->GetBits(colors);
  EXPECT_EQ(colors[0].rgbRed, 255);
  EXPECT_EQ(colors[0].rgbReserved, 255);
}

TEST_F(Fading, StopAndClearShowTheTargetPicture) {
  TTarget a, b;
  Fader.FadeIn(&a);
  Fader.FadeOut(&b);
  Fader.StopFade(&a, false);
  EXPECT_TRUE(a.IsIdle());
  // A stopped fade jumps to the picture it was heading for: white for the one fading in, black for
  // the one fading out below.
  EXPECT_NEAR(a.Frames.back(), 255, 2);
  Fader.StopFade(&a);  // nothing left to stop
  // The timer is shared, so it goes on while the other target is still fading.
  EXPECT_TRUE(Fader.IsTimerEnabled());
  Fader.Clear();
  EXPECT_TRUE(b.IsIdle());
  EXPECT_EQ(b.Frames.back(), 0);
  EXPECT_FALSE(Fader.IsTimerEnabled());
}

TEST_F(Fading, AFreedObjectEndsItsFade) {
  {
    // The target leaves scope in the middle of its fade. The fader has to drop the element then,
    // or its next tick would reach an object that no longer exists.
    TTarget target;
    Fader.FadeIn(&target);
    EXPECT_EQ(Fader.GetCount(), 1);
  }
  EXPECT_EQ(Fader.GetCount(), 0);
}

TEST_F(Fading, TheTimerDrivesTheFade) {
  TTarget target;
  Fader.FadeIn(&target);
  const DWORD start = GetTickCount();
  MSG msg;
  // The timer works through window messages, so the loop has to dispatch them. The unsigned
  // subtraction stays right even when the tick count wraps.
  while (Fader.GetCount() > 0 && GetTickCount() - start < DWORD(GenerousWaitMs)) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(5);
  }
  EXPECT_EQ(Fader.GetCount(), 0);
  EXPECT_NEAR(target.Frames.back(), 255, 2);
}

TEST(FadingUnit, OneFaderForTheProcess) {
  // The fixture's tests use a fader of their own, so the shared one still has its initial settings
  // here.
  TgxFader* fader = GetFader();
  EXPECT_EQ(GetFader(), fader);
  EXPECT_EQ(fader->GetFadeMode(), 0);
  EXPECT_EQ(fader->GetMaxFadingElementCount(), 10);
}

}  // namespace
