/*
 * Checks which part, state, rectangle and text flags TuiWinXPLookAndFeelPainter passes to the
 * visual-styles library, whatever theme is installed. The fixture swaps eight library entries for
 * static functions of TFakeTheme and forces themes on, so painter calls land in the fake, which
 * records them for the test to inspect. Sizes flow the other way, from the fake's static fields
 * back to the painter. The recording lists are shared between tests, so they are cleared during
 * set-up and again wherever a test wants its indexes to restart at 0. The plain tests use no fake:
 * one covers the mapping functions, the other the metrics with themes forced off.
 */
#include "uiThemedPainter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "TestSeams.h"
#include "ui/foundation/tests/VisualStylesExpected.h"
#include "uiLookAndFeel.h"
#include "uiStandardPainters.h"

namespace {

struct TDrawCall {
  Integer part, state;
  TRect rect;
};
struct TTextCall {
  Integer part, state;
  DWORD flags;
  TRect rect;
};

// A stand-in visual-styles library: every class opens, drawing is recorded,
// sizes come from the test.
struct TFakeTheme {
  static inline std::vector<TDrawCall> Draws;
  static inline std::vector<TTextCall> Texts;
  // Makes PartSize fail, which stands for a theme that defines no sizes. SetUp puts it back to
  // false, so a test may leave it on.
  static inline bool SizeFails = false;
  static inline SIZE MinSize{5, 5};
  static inline SIZE TrueSize{10, 10};

  // The handle is an arbitrary non-null number that belongs to no real theme. It may only reach
  // the functions of this struct, which is why Close is replaced together with Open.
  static HTHEME WINAPI Open(HWND, LPCWSTR) { return reinterpret_cast<HTHEME>(0x4000); }
  static HRESULT WINAPI Close(HTHEME) { return S_OK; }
  static HRESULT WINAPI Draw(HTHEME, HDC, int Part, int State, const RECT* R, const RECT*) {
    Draws.push_back({Part, State, TRect{R->left, R->top, R->right, R->bottom}});
    return S_OK;
  }
  static HRESULT WINAPI Text(HTHEME, HDC, int Part, int State, LPCWSTR, int, DWORD Flags, DWORD, const RECT* R) {
    Texts.push_back({Part, State, Flags, TRect{R->left, R->top, R->right, R->bottom}});
    return S_OK;
  }
  // Kind 0 asks for the minimum size (TS_MIN); other kinds get TrueSize. On failure *Size is left
  // untouched, so a painter that ignored the result would read whatever it had there before.
  static HRESULT WINAPI PartSize(HTHEME, HDC, int, int, const RECT*, int Kind, SIZE* Size) {
    if (SizeFails) return E_FAIL;
    *Size = Kind == 0 ? MinSize : TrueSize;
    return S_OK;
  }
  static BOOL WINAPI Transparent(HTHEME, int, int) { return FALSE; }
  // No colour is ever defined, so a colour the painter reports has to come from somewhere other
  // than the theme.
  static HRESULT WINAPI Color(HTHEME, int, int, int, COLORREF*) { return E_FAIL; }
  // Insets the bounds by 3 on each side: {0, 0, 50, 20} becomes {3, 3, 47, 17}. The border widths
  // of 3 expected further down match this inset.
  static HRESULT WINAPI Content(HTHEME, HDC, int, int, const RECT* B, RECT* C) {
    *C = RECT{B->left + 3, B->top + 3, B->right - 3, B->bottom - 3};
    return S_OK;
  }
};

template <typename F>
FARPROC proc(F f) {
  // The cast goes through void (*)(), the neutral function pointer type, because a direct cast
  // between unlike function types draws warnings from some compilers. The pointer has to be cast
  // back to its real signature before it is called.
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

// SendMessageA returns only after the receiver window has handled the message, so the next line of
// a test already sees the painter with the changed setting.
void SendThemeChanged() { SendMessageA(GetThemeChangedReceiverWindow(), WM_THEMECHANGED, 0, 0); }

class ThemedPainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping comes before the first entry is replaced. saved_ then stays empty, and that is how
    // TearDown knows there is nothing to undo.
    if (!IsUxThemeLoaded()) SKIP_ONLY_IF_VISUAL_STYLES_DECLARED_ABSENT("no visual-styles library");
    TFakeTheme::Draws.clear();
    TFakeTheme::Texts.clear();
    TFakeTheme::SizeFails = false;
    // SetUxThemeEntry hands back the entry it replaces. A braced list is evaluated left to right,
    // so saved_ holds the old entries in exactly this order, and the array in TearDown must list
    // the same eight names in the same order.
    saved_ = {SetUxThemeEntry(uxeOpenThemeData, proc(&TFakeTheme::Open)),
              SetUxThemeEntry(uxeCloseThemeData, proc(&TFakeTheme::Close)),
              SetUxThemeEntry(uxeDrawThemeBackground, proc(&TFakeTheme::Draw)),
              SetUxThemeEntry(uxeDrawThemeText, proc(&TFakeTheme::Text)),
              SetUxThemeEntry(uxeGetThemePartSize, proc(&TFakeTheme::PartSize)),
              SetUxThemeEntry(uxeGetThemeBackgroundContentRect, proc(&TFakeTheme::Content)),
              SetUxThemeEntry(uxeIsThemeBackgroundPartiallyTransparent, proc(&TFakeTheme::Transparent)),
              SetUxThemeEntry(uxeGetThemeColor, proc(&TFakeTheme::Color))};
    ForceThemesEnabled(true);
    SendThemeChanged();
    // Proves that the fake is in use before a test relies on it: Open never fails, so a null
    // handle here means that themes are still off or the entries were not replaced.
    ASSERT_NE(GetThemeForKind(dtkButton), nullptr);
  }
  void TearDown() override {
    if (saved_.empty()) return;
    // Must run while the fake Close is still installed. Cached handles are the made-up value from
    // Open and must not be passed to the system's CloseThemeData.
    CloseAllCachedThemes();
    const TgxUxThemeEntry entries[] = {uxeOpenThemeData, uxeCloseThemeData,         uxeDrawThemeBackground,
                                       uxeDrawThemeText, uxeGetThemePartSize, uxeGetThemeBackgroundContentRect,
                                       uxeIsThemeBackgroundPartiallyTransparent, uxeGetThemeColor};
    // Pairs by index: saved_[0] goes back to uxeOpenThemeData, saved_[7] to uxeGetThemeColor. A
    // new entry has to be added at the same position in both lists.
    for (size_t i = 0; i < saved_.size(); ++i) SetUxThemeEntry(entries[i], saved_[i]);
    // An empty optional removes the override, so later tests see the desktop's own setting again,
    // once the message below has been handled.
    ForceThemesEnabled(std::nullopt);
    SendThemeChanged();
  }
  const TuiWinXPLookAndFeelPainter* p() { return TuiWinXPLookAndFeelPainter::Instance(); }
  std::vector<FARPROC> saved_;
  // Must be declared before canvas, since members are initialised in declaration order and canvas
  // is built from this bitmap.
  TBitmap bitmap{60, 40, pf24bit};
  TuiCanvas canvas{bitmap.GetCanvas()};
};

TEST(ThemedPainterMaps, StateMapsAndTextFlags) {
  // Each array is indexed by the button state in the order default, normal, hot, pressed,
  // disabled. Only the push button has a state of its own for default (5); a header shows both
  // default and disabled as normal (1).
  const Integer push[] = {5, 1, 2, 3, 4}, header[] = {1, 1, 2, 3, 1}, nav[] = {2, 2, 5, 3, 4},
                thumb[] = {2, 1, 2, 3, 5};
  for (Integer s = uibsDefault; s <= uibsDisabled; ++s) {
    const auto st = static_cast<TuiButtonState>(s);
    EXPECT_EQ(ThemedPushButtonState(st), push[s]);
    EXPECT_EQ(ThemedHeaderState(st), header[s]);
    EXPECT_EQ(ThemedNavigatorBodyState(st), nav[s]);
    EXPECT_EQ(ThemedTrackBarThumbState(st), thumb[s]);
  }
  // Check states come in blocks of four: normal, hot, pressed, disabled. Unchecked takes 1 to 4
  // and checked 5 to 8, so checked and disabled is 4 + 4 = 8.
  EXPECT_EQ(ThemedCheckState(uibsDisabled, true), 8);
  EXPECT_EQ(ThemedCheckState(uibsDefault, false), 1);
  // Arrow states are also blocks of four, in the order up, down, left, right. Right and disabled
  // is 3 * 4 + 4 = 16, left and hot is 2 * 4 + 2 = 10, and default counts as normal, giving 1 for
  // up.
  EXPECT_EQ(ThemedArrowState(adRight, uibsDisabled), 16);
  EXPECT_EQ(ThemedArrowState(adUp, uibsDefault), 1);
  EXPECT_EQ(ThemedArrowState(adLeft, uibsHot), 10);
  EXPECT_EQ(ThemedTrackBarThumbPart(0, false), 7);
  EXPECT_EQ(ThemedTrackBarThumbPart(1, true), 4);
  EXPECT_EQ(ThemedTrackBarThumbPart(2, true), 3);
  // The expected numbers are sums of DT_ format bits. The third argument swaps 32 (DT_SINGLELINE)
  // for 16 (DT_WORDBREAK), as the last of the three cases shows; 8192 is present in each of them.
  EXPECT_EQ(ThemedTextFlags(taLeftJustify, vaTop, false, false, true), DWORD(32 | 8192));
  EXPECT_EQ(ThemedTextFlags(taCenter, vaCenter, false, true, false), DWORD(1 | 4 | 32 | 32768 | 2048 | 8192));
  EXPECT_EQ(ThemedTextFlags(taRightJustify, vaBottom, true, false, true), DWORD(2 | 8 | 16 | 8192));
}

TEST(ThemedPainterUnit, IsTheNativePainterAndFallsBackWithoutThemes) {
  EXPECT_EQ(GetNativeLookAndFeelPainter(), TuiWinXPLookAndFeelPainter::Instance());
  // The override is global. The checks below are EXPECTs, which carry on after a failure, so the
  // two restoring lines at the end are still reached.
  ForceThemesEnabled(false);
  SendThemeChanged();
  const auto* p = TuiWinXPLookAndFeelPainter::Instance();
  EXPECT_EQ(p->GetPainterStyle(), uipsWinXP);
  EXPECT_FALSE(p->IsStyledByScheme());
  // Differs from the themed answers on purpose: with the fake theme open the same call gives 1,
  // and the check border below goes from 2 to 0.
  EXPECT_EQ(p->GetBorderWidth(), 2);
  EXPECT_EQ(p->GetButtonBorderWidth(uibsNormal), 2);
  EXPECT_EQ(p->GetButtonBorderWidth(uibsDefault), TuiStandardLookAndFeelPainter::Instance()->GetButtonBorderWidth(uibsDefault));
  EXPECT_EQ(p->GetCheckBorderWidth(), 2);
  EXPECT_EQ(p->GetTreeExpandButtonExtent(), 12);
  EXPECT_EQ(p->GetSmallTreeExpandButtonExtent(), 9);
  EXPECT_EQ(p->GetGroupToggleButtonExtent(), 15);
  EXPECT_EQ(p->GetScrollBarMinThumbSize(true), 8);
  EXPECT_FALSE(p->IsTabPaintingNative(false));
  // TColor keeps blue in the high byte: blue D5 with green and red FF is a light yellow.
  EXPECT_EQ(p->GetLightYellowColorA(), TColor(0xD5FFFF));
  ForceThemesEnabled(std::nullopt);
  SendThemeChanged();
}

TEST_F(ThemedPainterTest, ButtonsArrowsAndChecksDrawTheMappedStates) {
  p()->PaintButton(&canvas, TRect{0, 0, 40, 20}, "&Ok", uibsDefault, true, clDefault, clDefault, false, true);
  ASSERT_EQ(TFakeTheme::Draws.size(), 1u);
  EXPECT_EQ(TFakeTheme::Draws[0].part, 1);
  EXPECT_EQ(TFakeTheme::Draws[0].state, 5);
  ASSERT_EQ(TFakeTheme::Texts.size(), 1u);
  // 37 is 1 + 4 + 32: centred both ways on a single line. DT_NOPREFIX (2048) is missing, so the
  // ampersand in "&Ok" still marks the access key.
  EXPECT_EQ(TFakeTheme::Texts[0].flags, DWORD(37));
  TFakeTheme::Draws.clear();
  p()->PaintArrowButton(&canvas, TRect{0, 0, 16, 16}, uibsDisabled, adRight, false);
  p()->PaintCheckBox(&canvas, TRect{0, 0, 13, 13}, uibsNormal, cbsGrayed);
  p()->PaintCheckBox(&canvas, TRect{0, 0, 13, 13}, uibsDisabled, cbsChecked);
  p()->PaintRadioButton(&canvas, 2, 3, uibsHot, true, false, clDefault, false);
  ASSERT_EQ(TFakeTheme::Draws.size(), 4u);
  EXPECT_EQ(TFakeTheme::Draws[0].state, 16);
  // A grayed box uses the same state as an unchecked normal one, 1, while the checked disabled box
  // that follows gets 8.
  EXPECT_EQ(TFakeTheme::Draws[1].part, 3);
  EXPECT_EQ(TFakeTheme::Draws[1].state, 1);
  EXPECT_EQ(TFakeTheme::Draws[2].state, 8);
  EXPECT_EQ(TFakeTheme::Draws[3].part, 2);
  EXPECT_EQ(TFakeTheme::Draws[3].state, 6);
  // The radio button is given only its corner, (2, 3). Its far edges come from TrueSize, 10 by 10:
  // 2 + 10 = 12 and 3 + 10 = 13.
  EXPECT_EQ(TFakeTheme::Draws[3].rect, (TRect{2, 3, 12, 13}));
  EXPECT_EQ(p()->GetCheckBorderWidth(), 0);
  EXPECT_EQ(p()->GetBorderWidth(), 1);
  EXPECT_EQ(p()->GetButtonBorderWidth(uibsNormal), 3);
  EXPECT_EQ(p()->GetButtonGroupBorders(1, 0), (TRect{3, 3, 3, 3}));
}

// The expected values fit the true size plus four with a floor of 8. True takes the height, 11 + 4
// = 15, and false the width, 9 + 4 = 13. With a true size of 1 the sum is only 5, so 8 is
// returned, the same answer as when the size query fails.
TEST_F(ThemedPainterTest, ScrollBarMinThumbSize) {
  TFakeTheme::MinSize = SIZE{5, 6};
  TFakeTheme::TrueSize = SIZE{9, 11};
  EXPECT_EQ(p()->GetScrollBarMinThumbSize(true), 15);
  EXPECT_EQ(p()->GetScrollBarMinThumbSize(false), 13);
  TFakeTheme::TrueSize = SIZE{1, 1};
  TFakeTheme::MinSize = SIZE{3, 3};
  EXPECT_EQ(p()->GetScrollBarMinThumbSize(true), 8);
  TFakeTheme::SizeFails = true;
  EXPECT_EQ(p()->GetScrollBarMinThumbSize(true), 8);
}

TEST_F(ThemedPainterTest, ScrollBarElements) {
  // A rectangle of zero width must not reach the theme at all. The list therefore stays empty and
  // the next call is recorded at index 0.
  p()->PaintScrollBarElement(&canvas, true, TRect{0, 0, 0, 10}, uisbpThumb, uibsNormal);
  EXPECT_TRUE(TFakeTheme::Draws.empty());
  // The flag means horizontal here, so line-down is the right arrow: 3 * 4 + 3 = 15 for pressed.
  // In GetScrollBarMinThumbSize, true selects the height instead.
  p()->PaintScrollBarElement(&canvas, true, TRect{0, 0, 10, 10}, uisbpLineDown, uibsPressed);
  p()->PaintScrollBarElement(&canvas, false, TRect{0, 0, 10, 10}, uisbpThumb, uibsHot);
  p()->PaintScrollBarElement(&canvas, false, TRect{0, 0, 10, 10}, uisbpPageDown, uibsNormal);
  p()->PaintScrollBarElement(&canvas, true, TRect{0, 0, 10, 10}, uisbpPageUp, uibsNormal);
  p()->PaintScrollBarElement(&canvas, true, TRect{0, 0, 10, 10}, 9, uibsNormal);
  ASSERT_EQ(TFakeTheme::Draws.size(), 5u);
  EXPECT_EQ(TFakeTheme::Draws[0].state, 15);  // right arrow pressed
  EXPECT_EQ(TFakeTheme::Draws[1].part, 3);
  EXPECT_EQ(TFakeTheme::Draws[1].state, 2);
  EXPECT_EQ(TFakeTheme::Draws[2].part, 9);
  EXPECT_EQ(TFakeTheme::Draws[2].state, 0);
  EXPECT_EQ(TFakeTheme::Draws[3].part, 7);
  EXPECT_EQ(TFakeTheme::Draws[4].part, 4);
}

TEST_F(ThemedPainterTest, HeaderCellsOffsetPressedTextAndMapDisabledToNormal) {
  const TRect bounds{0, 0, 50, 20}, text{4, 2, 46, 18};
  p()->PaintHeaderCell(&canvas, bounds, text, uiAllBorders, uiAllBorders, {.State = uibsPressed, .AlignVert = vaCenter},
                       "Name", nullptr, clWindowText, clDefault, nullptr);
  p()->PaintHeaderCell(&canvas, bounds, text, uiAllBorders, uiAllBorders, {.State = uibsDisabled, .AlignVert = vaCenter},
                       "Name", nullptr, clWindowText, clDefault, nullptr);
  ASSERT_EQ(TFakeTheme::Draws.size(), 2u);
  EXPECT_EQ(TFakeTheme::Draws[0].state, 3);
  EXPECT_EQ(TFakeTheme::Draws[1].state, 1);
  EXPECT_EQ(TFakeTheme::Draws[1].part, 1);
  ASSERT_EQ(TFakeTheme::Texts.size(), 2u);
  // A pressed header moves its text one pixel right and down, {4, 2, 46, 18} to {5, 3, 47, 19},
  // keeping its size. The disabled cell leaves the text where it was given.
  EXPECT_EQ(TFakeTheme::Texts[0].rect, (TRect{5, 3, 47, 19}));
  EXPECT_EQ(TFakeTheme::Texts[1].rect, text);
  // Header names are shown as they are, so an ampersand in a column name is not turned into an
  // underline.
  EXPECT_NE(TFakeTheme::Texts[0].flags & DT_NOPREFIX, 0u);
  // Hot and pressed last cells keep part 1 whatever the colour scheme.
  TFakeTheme::Draws.clear();
  p()->PaintHeaderCell(&canvas, bounds, text, uiAllBorders, uiAllBorders,
                       {.State = uibsHot, .AlignVert = vaCenter, .IsLast = true}, "", nullptr, clWindowText, clDefault,
                       nullptr);
  EXPECT_EQ(TFakeTheme::Draws[0].part, 1);
  EXPECT_EQ(p()->GetHeaderBorderWidth(), 3);
  EXPECT_EQ(p()->GetHeaderSectionContentRect(bounds, uibsNormal), (TRect{3, 3, 47, 17}));
}

// An open theme that defines no colours and no sizes: every answer is the
// Standard painter's, never a value left unset.
TEST_F(ThemedPainterTest, WhatTheThemeDoesNotDefineComesFromTheStandardPainter) {
  TFakeTheme::SizeFails = true;
  // Expected values are asked from the Standard painter instead of being written out, so a change
  // to its metrics or colours does not break this test. Only the minimum thumb size at the end is
  // a fixed number.
  const auto* s = TuiStandardLookAndFeelPainter::Instance();
  EXPECT_EQ(p()->GetGreyColorA(), s->GetGreyColorA());
  for (Integer st = uibsDefault; st <= uibsDisabled; ++st) {
    const auto state = static_cast<TuiButtonState>(st);
    EXPECT_EQ(p()->GetButtonFaceColor(state), s->GetButtonFaceColor(state)) << st;
    EXPECT_EQ(p()->GetButtonGlyphColor(state, clDefault), s->GetButtonGlyphColor(state, clDefault)) << st;
  }
  EXPECT_EQ(p()->GetGroupCaptionColor(true, clDefault), s->GetGroupCaptionColor(true, clDefault));
  EXPECT_EQ(p()->GetGroupCaptionColor(false, clDefault), s->GetGroupCaptionColor(false, clDefault));
  EXPECT_EQ(p()->GetCheckBoxSize(), s->GetCheckBoxSize());
  EXPECT_EQ(p()->GetRadioButtonExtent(), s->GetRadioButtonExtent());
  EXPECT_EQ(p()->GetToggleButtonSize(), s->GetToggleButtonSize());
  EXPECT_EQ(p()->GetCloseButtonSize(), s->GetCloseButtonSize());
  EXPECT_EQ(p()->GetTreeExpandButtonExtent(), s->GetTreeExpandButtonExtent());
  EXPECT_EQ(p()->GetGroupToggleButtonExtent(), s->GetGroupToggleButtonExtent());
  EXPECT_EQ(p()->GetScrollBarMinThumbSize(false), 8);
}

TEST_F(ThemedPainterTest, GroupToggleStatesCoverEveryButtonState) {
  const Integer expected[] = {1, 1, 2, 3, 1};
  for (Integer st = uibsDefault; st <= uibsDisabled; ++st) {
    // Cleared on each pass so that index 0 is the draw for the current state.
    TFakeTheme::Draws.clear();
    // The flag alternates with the state so that both parts get drawn: default, hot and disabled
    // pass true and expect part 6, normal and pressed pass false and expect part 7.
    p()->PaintGroupToggleButton(&canvas, TRect{0, 0, 15, 15}, st % 2 == 0, static_cast<TuiButtonState>(st));
    ASSERT_EQ(TFakeTheme::Draws.size(), 1u) << st;
    EXPECT_EQ(TFakeTheme::Draws[0].state, expected[st]) << st;
    EXPECT_EQ(TFakeTheme::Draws[0].part, st % 2 == 0 ? 6 : 7) << st;
  }
}

TEST_F(ThemedPainterTest, TabsGrowPressedBackgroundAndShrinkItsText) {
  const TRect r{0, 0, 40, 20};
  p()->PaintTabItem(&canvas, r, uiAllBorders, "Tab", uibsPressed, false, nullptr, clBtnText, clDefault, false);
  ASSERT_EQ(TFakeTheme::Draws.size(), 1u);
  // Pressing moves the two rectangles in opposite directions: the background's bottom goes from 20
  // to 21, the text's from 20 to 19.
  EXPECT_EQ(TFakeTheme::Draws[0].rect, (TRect{0, 0, 40, 21}));
  EXPECT_EQ(TFakeTheme::Draws[0].state, 3);
  ASSERT_EQ(TFakeTheme::Texts.size(), 1u);
  EXPECT_EQ(TFakeTheme::Texts[0].rect, (TRect{0, 0, 40, 19}));
  TFakeTheme::Draws.clear();
  TFakeTheme::Texts.clear();
  // Missing side borders widen the tab by two; an unpressed one keeps its rect.
  p()->PaintTabItem(&canvas, r, TuiBorders{bTop, bBottom}, "Tab", uibsNormal, false, nullptr, clBtnText, clDefault,
                    true);
  // The left edge goes from 0 to -2 and the right from 40 to 42. Text and background share the
  // widened rectangle, so the caption stays centred on what is drawn.
  EXPECT_EQ(TFakeTheme::Draws[0].rect, (TRect{-2, 0, 42, 20}));
  EXPECT_EQ(TFakeTheme::Texts[0].rect, (TRect{-2, 0, 42, 20}));
}

}  // namespace
