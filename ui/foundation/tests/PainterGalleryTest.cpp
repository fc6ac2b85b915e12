// Every element that the editors and the shell draw through a painter, laid
// out on one sheet per painter. The sheets are written beside the test
// program (painter-gallery/*.bmp) for a person to look at; the themed painter
// without visual styles must give the Standard painter's sheet pixel for pixel.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "TestSeams.h"
#include "gxOffice11.h"
#include "gxThemes.h"
#include "ui/foundation/tests/PictureTestSupport.h"
#include "ui/foundation/tests/VisualStylesExpected.h"
#include "uiOffice11Painter.h"
#include "uiStandardPainters.h"
#include "uiThemedPainter.h"
#include "uiUltraFlatPainter.h"

namespace {

// The rows of elements and the pixel comparison both rely on these sizes; an element added beyond
// them would be neither seen nor compared.
constexpr Integer kSheetWidth = 440, kSheetHeight = 300;
// uibsDefault comes first on purpose of the loops below: those that start at 1 leave it out and
// draw the other four states.
constexpr TuiButtonState kStates[] = {uibsDefault, uibsNormal, uibsHot, uibsPressed, uibsDisabled};

// Makes a change of the forced setting take effect. SendMessage waits for the window to handle it,
// so themes may be asked for directly afterwards.
void themeChanged() {
  if (HWND wnd = GetThemeChangedReceiverWindow()) SendMessageA(wnd, WM_THEMECHANGED, 0, 0);
}

// One group of elements per row; the row's top is given.
void drawButtons(const TuiCustomLookAndFeelPainter* P, TuiCanvas* C, Integer Top) {
  // One column per state, 60 wide at a pitch of 70; the fifth ends at 348. The second line holds
  // the tool buttons and ends at Top + 43.
  for (Integer i = 0; i < 5; ++i) {
    P->PaintButton(C, TRect{8 + 70 * i, Top, 68 + 70 * i, Top + 22}, "&Ok", kStates[i]);
    P->PaintButton(C, TRect{8 + 70 * i, Top + 26, 68 + 70 * i, Top + 43}, "Tool", kStates[i], true, clDefault,
                   clDefault, false, true);
  }
}

void drawChecks(const TuiCustomLookAndFeelPainter* P, TuiCanvas* C, Integer Top) {
  // The painter supplies the box size, so the spacing follows the look being drawn, and the radio
  // buttons below move down with a taller box.
  const TSize box = P->GetCheckBoxSize();
  const TuiCheckBoxState checks[] = {cbsUnchecked, cbsChecked, cbsGrayed};
  for (Integer s = 1; s < 5; ++s)
    for (Integer k = 0; k < 3; ++k) {
      // For example, the second box of the second column is at 8 + 70 + 17 = 95 when a box is 13
      // wide.
      const Integer x = 8 + (s - 1) * 70 + k * (box.cx + 4);
      P->PaintCheckBox(C, TRect{x, Top, x + box.cx, Top + box.cy}, kStates[s], checks[k]);
    }
  const TSize radio = P->GetRadioButtonExtent();
  for (Integer s = 1; s < 5; ++s)
    for (Integer checked = 0; checked < 2; ++checked)
      P->PaintRadioButton(C, 8 + (s - 1) * 70 + checked * (radio.cx + 4), Top + box.cy + 6, kStates[s],
                          checked != 0, false, clDefault, false);
}

void drawArrows(const TuiCustomLookAndFeelPainter* P, TuiCanvas* C, Integer Top) {
  for (Integer s = 1; s < 5; ++s)
    for (Integer d = 0; d < 4; ++d) {
      // Four arrows of 16 with gaps of 2 fill 70 of the 80 pixels of a column; the last one ends
      // at 318.
      const Integer x = 8 + (s - 1) * 80 + d * 18;
      P->PaintArrowButton(C, TRect{x, Top, x + 16, Top + 16}, kStates[s], static_cast<TuiArrowDirection>(d), true);
    }
}

void drawScrollBars(const TuiCustomLookAndFeelPainter* P, TuiCanvas* C, Integer Top) {
  // A horizontal bar: arrow, page, thumb, page, arrow; then a vertical one.
  const Integer h = 17;
  // The states that the three horizontal bars go through, one per bar; the disabled state appears
  // only on the vertical bar's lower arrow.
  const TuiButtonState states[] = {uibsNormal, uibsHot, uibsPressed};
  for (Integer row = 0; row < 3; ++row) {
    const Integer y = Top + row * (h + 2);
    const TuiButtonState st = states[row];
    // The five parts share their edges, 8, 25, 60, 100, 150 and 167, so the bar has no gap and no
    // overlap.
    P->PaintScrollBarElement(C, true, TRect{8, y, 8 + h, y + h}, uisbpLineUp, st);
    P->PaintScrollBarElement(C, true, TRect{8 + h, y, 60, y + h}, uisbpPageUp, st);
    P->PaintScrollBarElement(C, true, TRect{60, y, 100, y + h}, uisbpThumb, st);
    P->PaintScrollBarElement(C, true, TRect{100, y, 150, y + h}, uisbpPageDown, st);
    P->PaintScrollBarElement(C, true, TRect{150, y, 150 + h, y + h}, uisbpLineDown, st);
  }
  const Integer x = 190;
  P->PaintScrollBarElement(C, false, TRect{x, Top, x + h, Top + h}, uisbpLineUp, uibsNormal);
  P->PaintScrollBarElement(C, false, TRect{x, Top + h, x + h, Top + 25}, uisbpPageUp, uibsNormal);
  P->PaintScrollBarElement(C, false, TRect{x, Top + 25, x + h, Top + 40}, uisbpThumb, uibsNormal);
  P->PaintScrollBarElement(C, false, TRect{x, Top + 40, x + h, Top + 57 - h}, uisbpPageDown, uibsPressed);
  P->PaintScrollBarElement(C, false, TRect{x, Top + 57 - h, x + h, Top + 57}, uisbpLineDown, uibsDisabled);
  const TSize grip = P->GetSizeGripExtent();
  // The grip is drawn once with a background colour and once with clNone, so both ways through the
  // painter end up on the sheet.
  P->PaintSizeGripGlyph(C, TRect{220, Top, 220 + grip.cx, Top + grip.cy}, clBtnFace);
  P->PaintSizeGripGlyph(C, TRect{250, Top, 250 + grip.cx, Top + grip.cy}, clNone);
}

void drawHeadersAndExpanders(const TuiCustomLookAndFeelPainter* P, TuiCanvas* C, Integer Top) {
  for (Integer s = 1; s < 5; ++s) {
    const TRect r{8 + (s - 1) * 80, Top, 86 + (s - 1) * 80, Top + 20};
    // The painter works out the content rectangle for the same state it then draws, so any shift
    // or inset a look applies is kept.
    P->PaintHeaderSection(C, r, P->GetHeaderSectionContentRect(r, kStates[s]), uiAllBorders, uiAllBorders,
                          kStates[s], taLeftJustify, vaCenter, false, true, "Column", nullptr, clBtnText,
                          clBtnFace);
  }
  const Integer y = Top + 28;
  // At least 9, so a painter that reports a smaller extent, even 0, still gets a rectangle to draw
  // in.
  const Integer e = std::max<Integer>(P->GetTreeExpandButtonExtent(), 9);
  for (Integer expanded = 0; expanded < 2; ++expanded) {
    P->PaintTreeExpandButton(C, TRect{8 + expanded * 20, y, 8 + expanded * 20 + e, y + e}, expanded != 0,
                             clWindow);
    P->PaintSmallTreeExpandButton(C, TRect{50 + expanded * 16, y, 59 + expanded * 16, y + 9}, expanded != 0,
                                  clBtnShadow, clWindow);
  }
  // This size is used as the painter gives it, and the pair of expanded and collapsed buttons
  // moves apart with it.
  const Integer t = P->GetGroupToggleButtonExtent();
  for (Integer s = 1; s < 5; ++s)
    for (Integer expanded = 0; expanded < 2; ++expanded) {
      const Integer x = 100 + (s - 1) * 40 + expanded * (t + 2);
      P->PaintGroupToggleButton(C, TRect{x, y, x + t, y + t}, expanded != 0, kStates[s]);
    }
}

// The whole sheet on a white 24-bit bitmap.
std::unique_ptr<TBitmap> drawSheet(const TuiCustomLookAndFeelPainter* P) {
  auto bitmap = std::make_unique<TBitmap>(kSheetWidth, kSheetHeight, pf24bit);
  TuiCanvas canvas(bitmap->GetCanvas());
  // Both sheets of a comparison need the same ground, as a painter may leave pixels untouched.
  canvas.FillRectColor(TRect{0, 0, kSheetWidth, kSheetHeight}, clWhite);
  // The tops are fixed, so each group must end above the next: the buttons reach 51 and the checks
  // start at 62, the arrows reach 126 and the bars start at 136.
  drawButtons(P, &canvas, 8);
  drawChecks(P, &canvas, 62);
  drawArrows(P, &canvas, 110);
  drawScrollBars(P, &canvas, 136);
  drawHeadersAndExpanders(P, &canvas, 210);
  return bitmap;
}

// Callers append the file name directly, so the result has to end with a path separator.
String galleryFolder() { return FolderBesideExecutable("painter-gallery"); }

// Rows of pixels where two sheets differ, for a readable failure.
Integer differingPixels(TBitmap* A, TBitmap* B, TPoint& First) {
  // Goes through the sheet row by row, so First becomes the topmost difference and the leftmost
  // one in that row. It is left alone when the sheets are equal.
  Integer count = 0;
  for (Integer y = 0; y < kSheetHeight; ++y)
    for (Integer x = 0; x < kSheetWidth; ++x)
      if (A->GetCanvas()->GetPixels(x, y) != B->GetCanvas()->GetPixels(x, y)) {
        if (count++ == 0) First = TPoint{x, y};
      }
  return count;
}

class PainterGallery : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test early, so a forced theme setting does not reach later
  // tests.
  void TearDown() override {
    ForceThemesEnabled(std::nullopt);
    themeChanged();
  }
};

TEST_F(PainterGallery, OneSheetPerPainter) {
  // Held while all the sheets are drawn, since the Office2003 painter takes its colours from this
  // palette, and released once at the end.
  AcquireOffice11Palette();
  struct {
    const char* Name;
    const TuiCustomLookAndFeelPainter* Painter;
  } painters[] = {{"Flat", TuiFlatLookAndFeelPainter::Instance()},
                  {"Standard", TuiStandardLookAndFeelPainter::Instance()},
                  {"UltraFlat", TuiUltraFlatLookAndFeelPainter::Instance()},
                  {"Themed", TuiWinXPLookAndFeelPainter::Instance()},
                  {"Office2003", TuiOffice11LookAndFeelPainter::Instance()}};
  const String folder = galleryFolder();
  for (const auto& p : painters) {
    auto sheet = drawSheet(p.Painter);
    const String file = folder + p.Name + ".bmp";
    sheet->SaveToFile(file);
    // Only the file's presence is checked; its looks are left to the person who opens it.
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
  }
  ReleaseOffice11Palette();
}

TEST_F(PainterGallery, ThemedWithoutVisualStylesDrawsAsStandard) {
  // The order matters: first the setting, then the message, and only then the check that the
  // button theme is really gone.
  ForceThemesEnabled(false);
  themeChanged();
  ASSERT_EQ(GetThemeForKind(dtkButton), nullptr);
  auto themed = drawSheet(TuiWinXPLookAndFeelPainter::Instance());
  auto standard = drawSheet(TuiStandardLookAndFeelPainter::Instance());
  // Saved before the comparison, so the picture is there to look at when the check fails.
  themed->SaveToFile(galleryFolder() + "ThemedWithoutStyles.bmp");
  // Stays at -1, -1 when nothing differs, which cannot be taken for a pixel.
  TPoint first{-1, -1};
  EXPECT_EQ(differingPixels(themed.get(), standard.get(), first), 0)
      << "first difference at " << first.X << ", " << first.Y;
}

// With the system's own visual style on: the states the themed painter
// passes show as the theme draws them.
TEST_F(PainterGallery, ThemedStatesAgainstTheThemeItself) {
  ForceThemesEnabled(true);
  themeChanged();
  // Both handles are passed on to DrawThemeBackground below, so the comparison needs both themes.
  HTHEME button = GetThemeForKind(dtkButton), toolBar = GetThemeForKind(dtkToolBar);
  if (button == nullptr || toolBar == nullptr) SKIP_ONLY_IF_VISUAL_STYLES_DECLARED_ABSENT("no button or toolbar theme");
  const auto* p = TuiWinXPLookAndFeelPainter::Instance();
  // Every picture starts from the same white ground, so a difference can only come from what was
  // drawn on it.
  auto surface = [] {
    auto b = std::make_unique<TBitmap>(40, 30, pf24bit);
    TuiCanvas(b->GetCanvas()).FillRectColor(TRect{0, 0, 40, 30}, clWhite);
    return b;
  };
  // Stops at the first difference; the loop bounds are the size that surface() gives its bitmaps.
  auto same = [](TBitmap* A, TBitmap* B) {
    for (Integer y = 0; y < 30; ++y)
      for (Integer x = 0; x < 40; ++x)
        if (A->GetCanvas()->GetPixels(x, y) != B->GetCanvas()->GetPixels(x, y)) return false;
    return true;
  };
  const TRect box{2, 2, 15, 15};
  // A grayed check box draws the unchecked one.
  auto grayed = surface(), unchecked = surface();
  {
    // The block ends both canvases before the bitmaps are read.
    TuiCanvas g(grayed->GetCanvas()), u(unchecked->GetCanvas());
    p->PaintCheckBox(&g, box, uibsNormal, cbsGrayed);
    p->PaintCheckBox(&u, box, uibsNormal, cbsUnchecked);
  }
  EXPECT_TRUE(same(grayed.get(), unchecked.get()));
  // Checked and disabled: state 8 of the check-box part.
  auto disabled = surface(), direct = surface();
  {
    TuiCanvas d(disabled->GetCanvas());
    p->PaintCheckBox(&d, box, uibsDisabled, cbsChecked);
    // Drawn straight through the theme into the same rectangle, to serve as the expected picture.
    DrawThemeBackground(button, direct->GetCanvas()->GetHandle(), 3, 8, box, nullptr);
  }
  EXPECT_TRUE(same(disabled.get(), direct.get()));
  // A tool button in the default state: state 5 of the tool-bar button part.
  auto tool = surface(), toolDirect = surface();
  {
    TuiCanvas t(tool->GetCanvas());
    // The caption is empty, so only the button's background is compared, over the whole bitmap.
    p->PaintButton(&t, TRect{0, 0, 40, 30}, "", uibsDefault, true, clDefault, clDefault, false, true);
    DrawThemeBackground(toolBar, toolDirect->GetCanvas()->GetHandle(), 1, 5, TRect{0, 0, 40, 30}, nullptr);
  }
  EXPECT_TRUE(same(tool.get(), toolDirect.get()));
}

}  // namespace
