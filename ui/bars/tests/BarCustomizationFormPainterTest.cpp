/*
 * Checks how the rows of the customization form's command list are laid out and painted. The
 * painter is looked up from the manager, so the manager's style decides the look under test; the
 * XP painter is built directly instead. Rows go onto an off-screen surface, where single pixels
 * are compared with palette colours, while themed calls are caught in a global list by swapping
 * the theme library's draw entry for a recorder. That list is emptied when a recorder is built, so
 * the recorder must exist before the row is drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gxBarAccessibilityBase.h"
#include "gxBarButtons.h"
#include "gxBarCategories.h"
#include "gxBarComponents.h"
#include "gxBarCustForm.h"
#include "gxBarCustFormPainters.h"
#include "gxBarCustomCustomizationForm.h"
#include "gxBarEditItems.h"
#include "gxBarItemEd.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarManager.h"
#include "gxBarOffice11Painter.h"
#include "gxBarPopupMenu.h"
#include "gxBarPopupMenuEd.h"
#include "gxBarSubItems.h"
#include "gxBarToolbars.h"
#include "ExtCtrls.h"
#include "ToolBar.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/CustomizationFormFixture.h"
#include "ui/bars/testsupport/KeyTipTestSupport.h"
#include "gxThemes.h"

using namespace bars_test;

namespace {

TEST(BarCustomizationFormPainter, LookFollowsTheManagerAndSizesItsParts) {
  TFormFixture f;
  struct {
    TgxBarManagerStyle Style;
    const char* Painter;
    Integer DropDown;
  } cases[] = {{bmsStandard, "TgxBarCustomizationFormStandardPainter", 12},
               {bmsEnhanced, "TgxBarCustomizationFormStandardPainter", 12},
               {bmsFlat, "TgxBarCustomizationFormFlatPainter", 12},
               {bmsOffice11, "TgxBarCustomizationFormOffice11Painter", 12}};
  for (const auto& c : cases) {
    f.Manager->SetStyle(c.Style);
    // The painter is fetched again after each style change, because the manager's current style
    // selects it. Standard and Enhanced share one painter class.
    const TgxBarCustomizationFormPainter* p = GetCustomizationFormPainter(f.Manager);
    EXPECT_STREQ(p->ClassName(), c.Painter);
    EXPECT_EQ(p->GetDropDownButtonWidth(), c.DropDown);
    EXPECT_EQ(p->GetEntryHeight(), 22);
  }
  // No style in the table leads to the XP painter, so it is created on its own. Its arrow part is
  // 13 wide against 12 for the others.
  TgxBarCustomizationFormXPPainter xp;
  EXPECT_EQ(xp.GetDropDownButtonWidth(), 13);

  TgxBarButton* plain = f.AddButton("Plain", 0);
  TgxBarButton* dropDown = f.AddButton("Drop", 0);
  dropDown->SetButtonStyle(bsDropDown);
  const TRect row{0, 0, 200, 22};
  TRect strip, text, arrow, strip2, text2, arrow2;
  // The loop above ended with bmsOffice11, so this is the Office11 painter.
  const TgxBarCustomizationFormPainter* p = GetCustomizationFormPainter(f.Manager);
  p->CalcButtonRects(row, plain, strip, text, arrow);
  p->CalcButtonRects(row, dropDown, strip2, text2, arrow2);
  // In a row 22 high the side strip is a 22 pixel square and the text starts 5 pixels after it, at
  // 27. The drop-down button's text ends 13 pixels before the plain one's, one more than the arrow
  // width of 12 that this painter reports.
  EXPECT_EQ(strip.Width(), 22);
  EXPECT_EQ(text.Left, 27);
  EXPECT_EQ(text.Right - text2.Right, 13);
}

// The row of a container shows its caption in parentheses and no arrow; a
// drop-down button and a sub-item show an arrow.
TEST(BarCustomizationFormPainter, EntriesShowArrowsAndContainerCaptions) {
  TFormFixture f;
  f.Manager->SetStyle(bmsStandard);
  TgxBarButton* dropDown = f.AddButton("D", 0);
  dropDown->SetButtonStyle(bsDropDown);
  auto* sub = new TgxBarSubItem(f.Form);
  sub->SetCaption("S");
  auto* container = new TgxBarContainerItem(f.Form);
  container->SetCaption("C");
  const TgxBarCustomizationFormPainter* p = GetCustomizationFormPainter(f.Manager);
  TPaintSurface surface(200, 22);
  // Counts the pixels of exactly the button text colour in columns 180 to 199, the right end of
  // the row. The captions are one letter long, so text drawn from the left stays out of these
  // columns and a dark pixel there belongs to an arrow. The surface is cleared first, or the arrow
  // of an earlier item would be counted again.
  auto arrowPixels = [&](TgxBarItem* Item) {
    surface.Clear(kSurfaceFill);
    TCanvas canvas;
    canvas.SetHandle(surface.DC());
    canvas.GetFont()->SetName("Tahoma");
    DrawCommandListEntry(p, &canvas, TRect{0, 0, 200, 22}, false, Item);
    // The device context belongs to the surface, so the canvas lets go of it before it is
    // destroyed and before the pixels are read.
    canvas.SetHandle(nullptr);
    Integer dark = 0;
    const TColor text = static_cast<TColor>(ColorToRGB(clBtnText));
    for (Integer x = 180; x < 200; ++x)
      for (Integer y = 0; y < 22; ++y) dark += surface.Pixel(x, y) == static_cast<Cardinal>(text) ? 1 : 0;
    return dark;
  };
  EXPECT_GT(arrowPixels(dropDown), 0);
  EXPECT_GT(arrowPixels(sub), 0);
  EXPECT_EQ(arrowPixels(container), 0);
}

// The themed drawing calls of the XP look, written down instead of drawn.
struct TThemedPart {
  HTHEME Theme;
  Integer Part, State;
  TRect Rect;
  bool operator==(const TThemedPart& O) const {
    return Theme == O.Theme && Part == O.Part && State == O.State && Rect == O.Rect;
  }
};
// Global because the recording function is a lambda without captures, which is what lets it become
// a plain function pointer; it has no other place to put its results.
std::vector<TThemedPart> gThemedParts;

// Redirects the themed background entry for its own lifetime. The constructor keeps the old entry
// and the destructor puts it back, so a test that returns early through a failed ASSERT still
// leaves the real drawing in place.
struct TThemedPartsRecorder {
  FARPROC Old;
  TThemedPartsRecorder() {
    gThemedParts.clear();
    HRESULT (*record)(HTHEME, HDC, int, int, const RECT*, const RECT*) =
        [](HTHEME T, HDC, int P, int S, const RECT* R, const RECT*) -> HRESULT {
      // Only the bounding rectangle is kept; the clip rectangle is ignored. S_OK tells the painter
      // that the part was drawn, though nothing reaches the surface.
      gThemedParts.push_back({T, P, S, TRect{R->left, R->top, R->right, R->bottom}});
      return S_OK;
    };
    Old = SetUxThemeEntry(uxeDrawThemeBackground, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(record)));
  }
  ~TThemedPartsRecorder() { SetUxThemeEntry(uxeDrawThemeBackground, Old); }
};

// Paints one row 22 high over the full width of a freshly cleared surface, so nothing from the
// previous row remains.
void DrawRow(const TgxBarCustomizationFormPainter* P, TPaintSurface& S, TgxBarItem* Item, bool Selected) {
  S.Clear(kSurfaceFill);
  TCanvas canvas;
  canvas.SetHandle(S.DC());
  DrawCommandListEntry(P, &canvas, TRect{0, 0, S.Width(), 22}, Selected, Item);
  canvas.SetHandle(nullptr);
}

TEST(BarCustomizationFormPainter, XPRowsDrawTheirThemedParts) {
  TFormFixture f;
  // The cases below tell the calls apart by theme handle, which needs real, open themes.
  ASSERT_NE(GetThemeForKind(dtkToolBar), nullptr) << "needs visual styles";
  TgxBarButton* dropDown = f.AddButton("Drop", 0);
  dropDown->SetButtonStyle(bsDropDown);
  TgxBarButton* glyphed = f.AddButton("Glyph", 0);
  glyphed->SetGlyph(RedGlyph().get());
  auto* combo = new TgxBarCombo(f.Form);
  combo->SetCaption("Font");
  auto* edit = new TgxBarEdit(f.Form);
  edit->SetCaption("Find");
  const HTHEME bar = GetThemeForKind(dtkToolBar), editTheme = GetThemeForKind(dtkEdit),
               comboTheme = GetThemeForKind(dtkComboBox);
  // Part numbers: tool button 1 (hot 2), edit text 1 (normal 1), combo drop-down button 1 (normal 1).
  struct {
    const char* Name;
    TgxBarItem* Item;
    bool Selected;
    // Compared as a sequence, so the order counts: for a combo the drop-down button comes before
    // the edit border. Both keep state 1 although that row is selected, while the drop-down part
    // of a button is hot even in an unselected row.
    std::vector<std::pair<HTHEME, Integer>> Calls;  // theme and state
  } cases[] = {
      {"drop-down part", dropDown, false, {{bar, 2}}},
      {"selected glyph", glyphed, true, {{bar, 2}}},
      {"glyph not selected", glyphed, false, {}},
      {"edit border", edit, false, {{editTheme, 1}}},
      {"combo border and button", combo, true, {{comboTheme, 1}, {editTheme, 1}}},
  };
  TgxBarCustomizationFormXPPainter xp;
  TPaintSurface surface(200, 22);
  for (const auto& c : cases) {
    // A new recorder for each case empties the list, so the calls of one case do not run into the
    // next.
    TThemedPartsRecorder record;
    DrawRow(&xp, surface, c.Item, c.Selected);
    std::vector<std::pair<HTHEME, Integer>> calls;
    for (const TThemedPart& t : gThemedParts) {
      EXPECT_EQ(t.Part, 1) << c.Name;
      calls.emplace_back(t.Theme, t.State);
    }
    EXPECT_EQ(calls, c.Calls) << c.Name;
  }
  // The drop-down part is the 13 pixels at the right; the glyph's the side strip.
  {
    // One recorder covers both rows here, so the list grows from one entry to two and the glyph's
    // part is at index 1. The arrow part starts at 200 - 13 = 187.
    TThemedPartsRecorder record;
    DrawRow(&xp, surface, dropDown, false);
    ASSERT_EQ(gThemedParts.size(), 1u);
    EXPECT_EQ(gThemedParts[0].Rect, (TRect{187, 0, 200, 22}));
    DrawRow(&xp, surface, glyphed, true);
    ASSERT_EQ(gThemedParts.size(), 2u);
    EXPECT_EQ(gThemedParts[1].Rect, (TRect{0, 0, 22, 22}));
  }
}

TEST(BarCustomizationFormPainter, Office11RowsHaveTheGradientBandAndPaletteFrames) {
  TFormFixture f;
  TOffice11SchemeForce blue(1);
  f.Manager->SetStyle(bmsOffice11);
  const TgxBarCustomizationFormPainter* p = GetCustomizationFormPainter(f.Manager);
  ASSERT_STREQ(p->ClassName(), "TgxBarCustomizationFormOffice11Painter");
  TgxBarButton* dropDown = f.AddButton("Drop", 0);
  dropDown->SetButtonStyle(bsDropDown);
  auto* edit = new TgxBarEdit(f.Form);
  edit->SetCaption("Find");
  const TColor light = GetOffice11RoleColor(o11MenuBandLight), dark = GetOffice11RoleColor(o11MenuBandDark);
  // If both ends of the band had the same colour, a flat fill would pass the gradient checks
  // below.
  ASSERT_NE(ColorToRGB(light), ColorToRGB(dark));
  TPaintSurface surface(200, 22);
  // Unselected: the side strip runs from the band's light colour to its dark
  // one; the drop-down part is framed in the palette's border colour.
  DrawRow(p, surface, dropDown, false);
  EXPECT_PIXEL(surface, 0, 10, light);
  EXPECT_PIXEL(surface, 21, 10, dark);
  EXPECT_PIXEL(surface, 199, 10, GetOffice11RoleColor(o11Border));
  // Selected: the whole row in the selection colour, no band.
  DrawRow(p, surface, dropDown, true);
  // Column 10 lies inside the strip's area, so finding the selection colour there shows that the
  // band is gone.
  EXPECT_PIXEL(surface, 10, 10, p->GetBackgroundColor(true, dropDown));
  // An edit's caption box starts with a band square of the row's height.
  DrawRow(p, surface, edit, false);
  EXPECT_PIXEL(surface, 0, 10, light);
  EXPECT_PIXEL(surface, 21, 10, dark);
  // Column 23 is just past the 22 pixel square, where the plain background has taken over.
  EXPECT_PIXEL(surface, 23, 10, p->GetBackgroundColor(false, edit));
}

}  // namespace
