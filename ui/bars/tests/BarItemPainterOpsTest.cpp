// The painter operations that work from an item control's draw parameters:
// states, brushes and colours, edit-like parts, drop-down buttons, static
// borders, arrows and the looks' own forms of them.
#include <gtest/gtest.h>

#include <memory>

#include "gxBarCategories.h"
#include "gxBarComponents.h"
#include "gxBarControl.h"
#include "gxBarFlatPainter.h"
#include "gxBarManager.h"
#include "gxBarOffice11Painter.h"
#include "gxBarStandardPainters.h"
#include "gxBarToolbars.h"
#include "gxBarXPPainter.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "gxThemes.h"

using namespace bars_test;

namespace {

// The two fill colours differ from each other and from the surface fill, so a sampled pixel tells
// whether the parent's background, the brush passed in, or nothing was painted there.
const TColor kParent = static_cast<TColor>(RGB(0, 200, 0));
const TColor kRed = static_cast<TColor>(RGB(200, 0, 0));

// A bar whose background (its "picture") is one colour, so that a fill
// through the parent shows.
class TPictureBar : public TTestBarControl {
  RTL_CLASS(TPictureBar, TTestBarControl)

 public:
  using TTestBarControl::TTestBarControl;
  // Fills the whole of R and ignores the flags, so a painter that asks the bar for its background
  // leaves kParent in exactly the rectangle it asked for.
  void DrawBackground(HDC DC, const TRect& R, bool, Integer, bool) override {
    TSolidBrush b(kParent);
    FillRect(DC, AsRECT(&R), b);
  }
  // Picture and Popup are plain switches that the tests flip between calls. Both start false,
  // which makes the bar an ordinary toolbar without a picture.
  bool HasBackgroundBitmap() override { return Picture; }
  bool IsPopup() override { return Popup; }
  bool Picture = false;
  bool Popup = false;
};

// An edit item whose own window the test makes.
class TEditTestControl : public TTestItemControl {
  // The control is made from the class that the item below names, so a test has no constructor
  // through which to hand in its window and brush; they are statics instead. Statics outlive the
  // test, so whoever sets them must put them back to null.
  RTL_CLASS(TEditTestControl, TTestItemControl)

 public:
  HWND GetEditWindow() override { return Window; }
  HBRUSH GetEditBackgroundBrush() override { return Brush; }
  static inline HWND Window = nullptr;
  static inline HBRUSH Brush = nullptr;
};

// Adding this item to the links and rebuilding the bar gives the link a TEditTestControl.
class TEditTestItem : public TTestBarItem {
  RTL_CLASS(TEditTestItem, TTestBarItem)

 public:
  using TTestBarItem::TTestBarItem;
  const TMetaClass* GetControlClass(bool) override { return TEditTestControl::StaticClass(); }
};

// Builds a shown form with a manager, one "Open" item and a bar that has been laid out, so that
// link 0 has a control with real bounds. Three painters stand ready: flat and office know the
// manager, base does not. The tests change the control's draw parameters and then ask a painter
// about the same control.
struct TOpsFixture : ::testing::Test {
  void SetUp() override {
    form = NewForm<TForm>(nullptr);
    form->SetBounds(40, 40, 300, 200);
    manager = new TgxBarManager(form);
    manager->SetStyle(bmsStandard);
    links = std::make_unique<TgxBarItemLinks>(manager);
    auto* item = new TTestBarItem(form);
    item->SetCaption("Open");
    // The item goes into the links before the bar takes them, and the bar is laid out last;
    // Control() relies on link 0 having its control by then.
    links->AddItem(item);
    bar = new TPictureBar(form);
    bar->AssignItemLinks(links.get());
    bar->SetParent(form);
    bar->SetBounds(10, 10, 160, 40);
    form->Show();
    bar->HandleNeeded();
    bar->Layout();
    flat.SetBarManager(manager);
    office.SetBarManager(manager);
  }
  // The bar holds a raw pointer to the links, and the links were built on the manager, so the bar
  // goes first, then the links, then the form. The manager and the item were constructed with the
  // form and are not freed separately here.
  void TearDown() override {
    FreeObject(bar);
    links.reset();
    FreeObject(form);
  }
  TgxBarItemControl* Control() { return links->GetLink(0)->GetControl(); }
  // Hands out the control's own parameter object, not a copy. Writing through the pointer is what
  // lets a test steer painter methods that receive nothing but the control.
  TgxBarItemControlDrawParams* Params() { return Control()->GetDrawParams(); }
  TForm* form = nullptr;
  TgxBarManager* manager = nullptr;
  std::unique_ptr<TgxBarItemLinks> links;
  TPictureBar* bar = nullptr;
  TgxBarPainter base;
  TgxBarFlatPainter flat;
  TgxBarOffice11Painter office;
};

}  // namespace

TEST_F(TOpsFixture, HighlightPressedLookAndStateIndex) {
  TgxBarItemControlDrawParams* p = Params();
  // Within these rows the base look reacts to NonRecent alone, while the flat look also lights up
  // for a selected or dropped-down item. Dropped down with PaintType 0 is highlighted but not
  // pressed; the same state with PaintType 1 is both.
  struct {
    Integer PaintType;
    bool Selected, DroppedDown, NonRecent;
    bool BaseHighlighted, FlatHighlighted, FlatPressed;
  } cases[] = {
      {0, false, false, false, false, false, false},
      {0, true, false, false, false, true, false},
      {0, false, true, false, false, true, false},
      {1, false, true, false, false, true, true},  // an open sub-item in a menu looks pressed
      {1, false, false, true, true, true, false},
  };
  for (const auto& c : cases) {
    // All four inputs are written in every pass, so no row inherits a state from the one before
    // it.
    p->PaintType = c.PaintType;
    p->DrawnSelected = c.Selected;
    p->DroppedDown = c.DroppedDown;
    p->NonRecent = c.NonRecent;
    EXPECT_EQ(base.IsItemHighlighted(Control()), c.BaseHighlighted) << c.PaintType << c.Selected << c.DroppedDown;
    EXPECT_EQ(flat.IsItemHighlighted(Control()), c.FlatHighlighted) << c.PaintType << c.Selected << c.DroppedDown;
    EXPECT_EQ(flat.IsItemPressedLook(Control()), c.FlatPressed) << c.PaintType << c.Selected << c.DroppedDown;
    EXPECT_FALSE(base.IsItemPressedLook(Control()));
  }
  // The state index picks the item's own brush (1) or the parent's (0).
  p->NonRecent = false;
  // The index can also come from IsActive, so it is cleared first to let the glyph states decide
  // alone. The base look needs Down and CheckMark together to give 1; the flat look is content
  // with Down.
  Control()->IsActive = false;
  EXPECT_EQ(base.GetItemStateIndex(Control(), {.Down = true, .CheckMark = true}), 1);
  EXPECT_EQ(base.GetItemStateIndex(Control(), {.CheckMark = true}), 0);
  EXPECT_EQ(base.GetItemStateIndex(Control(), {.Down = true}), 0);
  EXPECT_EQ(flat.GetItemStateIndex(Control(), {.Down = true}), 1);
  // With empty states an active control still gives 1.
  Control()->IsActive = true;
  EXPECT_EQ(base.GetItemStateIndex(Control(), {}), 1);
  Control()->IsActive = false;
}

TEST_F(TOpsFixture, BrushesAndArrowColoursByState) {
  TgxBarItemControlDrawParams* p = Params();
  // The states below build on one another and are not reset in between, so the order of the
  // assignments matters. The brush checks compare handles, not colours: a painter has to return
  // the same brush object on both calls.
  p->Enabled = true;
  p->DrawnSelected = false;
  p->DroppedDown = false;
  EXPECT_EQ(base.GetItemBrush(Control()), bar->GetToolbarBrush());
  EXPECT_EQ(flat.GetItemBrush(Control()), bar->GetToolbarBrush());
  EXPECT_EQ(flat.GetDropArrowColor(Control()), clBtnText);
  p->DrawnSelected = true;
  EXPECT_EQ(flat.GetItemBrush(Control()), flat.GetSelectionBrush());
  EXPECT_EQ(office.GetItemBrush(Control()), office.GetSelectionBrush());
  EXPECT_EQ(office.GetArrowBackBrush(Control()), office.GetSelectionBrush());
  EXPECT_EQ(flat.GetDropArrowColor(Control()), clBtnText);
  // DrawnSelected is still true here, so these checks show that dropped down wins over selected:
  // the face brush replaces the selection brush and the arrow turns to the highlight text colour.
  p->DroppedDown = true;
  EXPECT_EQ(flat.GetItemBrush(Control()), flat.GetFaceBrush());
  EXPECT_EQ(office.GetItemBrush(Control()), office.GetFaceBrush());
  EXPECT_EQ(flat.GetDropArrowColor(Control()), clHighlightText);
  // For the arrow's background the selection is taken away first, leaving dropped down as the one
  // remaining reason for the face brush.
  p->DrawnSelected = false;
  EXPECT_EQ(office.GetArrowBackBrush(Control()), office.GetFaceBrush());
  // DroppedDown is still true, so a disabled item ignores it and takes the disabled arrow colour.
  p->Enabled = false;
  EXPECT_EQ(flat.GetDropArrowColor(Control()), clBtnShadow);
  EXPECT_EQ(office.GetDropArrowColor(Control()), GetOffice11RoleColor(o11DisabledText));
  // The expected handle is the system's shared brush for the button face, which the caller does
  // not own and must not delete.
  EXPECT_EQ(office.GetItemBrush(Control()), GetSysColorBrush(COLOR_BTNFACE));
  // A flat menu's arrow sits on the bar's brush while the item is not hot.
  p->Enabled = true;
  p->DroppedDown = false;
  p->PaintType = 1;
  EXPECT_EQ(flat.GetArrowBackBrush(Control()), bar->GetToolbarBrush());
  EXPECT_EQ(base.GetArrowBackBrush(Control()), base.GetItemBrush(Control()));
  p->PaintType = 0;
  EXPECT_EQ(base.GetItemBackgroundColor(Control()), clDefault);
}

TEST_F(TOpsFixture, SizesFromTheDrawParameters) {
  TgxBarItemControlDrawParams* p = Params();
  // A negative font height asks for a character height of 13 pixels; the expected 6 is half of
  // that, rounded down.
  bar->GetFont()->SetHeight(-13);
  EXPECT_EQ(base.GetFontBasedHeight(Control()), 6);
  EXPECT_EQ(flat.GetFontBasedHeight(Control()), 6);
  // Menu part extra only in a sub-menu.
  EXPECT_EQ(base.GetMenuPartExtra(Control()), 0);
  // The extra follows the bar's IsPopup and not the item's PaintType, which this test has not
  // touched yet. The flat look reserves two pixels more than the base look.
  bar->Popup = true;
  EXPECT_EQ(base.GetMenuPartExtra(Control()), bar->GetTextSize() + 1);
  EXPECT_EQ(flat.GetMenuPartExtra(Control()), bar->GetTextSize() + 3);
  bar->Popup = false;
  // Extra width: a drop-down part outside menus, else half the text size
  // unless the caption is hidden.
  struct {
    bool DropDown;
    Integer PaintType;
    bool Caption;
    Integer Extra;
  } cases[] = {{true, 0, true, 4 + 11}, {true, 1, true, 0}, {false, 0, true, bar->GetTextSize() / 2}, {false, 0, false, 0}};
  p->DropDownWidth = 11;
  for (const auto& c : cases) {
    p->HasDropDown = c.DropDown;
    p->PaintType = c.PaintType;
    p->ViewStructure = c.Caption ? TgxBarViewStructure{vsCaption} : TgxBarViewStructure{};
    // The method adds to the width it is given. Starting from 100 rather than 0 would expose an
    // implementation that overwrites it.
    Integer w = 100;
    base.AddButtonExtraWidth(Control(), w);
    EXPECT_EQ(w, 100 + c.Extra) << c.DropDown << c.PaintType << c.Caption;
  }
  // The last row left HasDropDown false, yet the full part is added: 10 + 11 + 1 + 1 = 23. The
  // caller has to decide whether there is a drop-down part before calling this.
  Integer w = 10;
  base.AddDropDownWidth(Control(), w);
  EXPECT_EQ(w, 10 + 11 + 1 + 1);
  EXPECT_EQ(base.GetButtonPadding(), (TSize{6, 7}));
  // Menu captions: after the icon area + 3; the flat look 6 further, the row
  // one pixel smaller at the top, right and bottom.
  const TRect item{0, 0, 200, 22};
  // Taken from the bar rather than written as a number, so the caption offsets hold for whatever
  // icon size the bar uses.
  const Integer icon = bar->GetIconAreaSize();
  EXPECT_EQ(base.GetMenuItemCaptionRect(Control(), item), (TRect{icon + 3, 0, 200, 22}));
  EXPECT_EQ(flat.GetMenuItemCaptionRect(Control(), item), (TRect{icon + 9, 1, 199, 21}));
  EXPECT_EQ(base.GetSeparatorIndent(Control()), icon);
  EXPECT_EQ(base.GetItemTextSize(Control()), bar->GetTextSize());
}

TEST_F(TOpsFixture, TransparentItemsShowTheBarPicture) {
  TgxBarItemControlDrawParams* p = Params();
  // In the base look an item is transparent when the bar has a picture and the item is not
  // non-recent; the next checks change one of the two at a time.
  p->NonRecent = false;
  EXPECT_FALSE(base.IsItemTransparent(Control()));
  bar->Picture = true;
  EXPECT_TRUE(base.IsItemTransparent(Control()));
  p->NonRecent = true;
  EXPECT_FALSE(base.IsItemTransparent(Control()));
  p->NonRecent = false;
  bar->Picture = false;
  // The picture is off again at this point, so the Office 11 look needs none to treat the item as
  // transparent.
  EXPECT_TRUE(office.IsItemTransparent(Control()));

  // A menu's check-mark place: the item's brush while down or hot, else the
  // parent's background (its picture).
  TPaintSurface s(40, 30, kSurfaceFill, pf32bit);
  TSolidBrush brush(kRed);
  // The glyph states are passed in beside the control, so PaintType 1 here takes effect without
  // touching the control's draw parameters.
  TgxBarGlyphStates states;
  states.PaintType = 1;
  states.CheckMark = true;
  const TRect area{0, 0, 24, 24};
  base.DrawItemGlyph(Control(), s.DC(), states, TRect{4, 4, 20, 20}, area, brush);
  // Neither Down nor DrawnSelected is set, so the red brush is passed but not used. Pixel (12, 12)
  // lies in the middle of the area.
  EXPECT_PIXEL(s, 12, 12, kParent);
  states.DrawnSelected = true;
  base.DrawItemGlyph(Control(), s.DC(), states, TRect{4, 4, 20, 20}, area, brush);
  EXPECT_PIXEL(s, 12, 12, kRed);
  EXPECT_PIXEL(s, 0, 0, kSurfaceFill);  // the background is the area less 1
}

TEST_F(TOpsFixture, ItemFillsAndFramesThroughTheParent) {
  TPaintSurface s(30, 20, kSurfaceFill, pf32bit);
  TSolidBrush brush(kRed);
  // False sends the painting to the parent, although a brush is passed as well. The rectangle
  // excludes its right and bottom edges, so (29, 19) is the last framed corner, and the clean
  // pixel at x = 1 shows a frame one pixel thick.
  base.DrawItemFrame(Control(), s.DC(), false, brush, TRect{0, 0, 30, 20});
  EXPECT_PIXEL(s, 0, 10, kParent);
  EXPECT_PIXEL(s, 29, 19, kParent);
  EXPECT_PIXEL(s, 1, 10, kSurfaceFill);
  base.FillItemRect(Control(), s.DC(), true, brush, TRect{5, 5, 10, 10});
  EXPECT_PIXEL(s, 7, 7, kRed);
  // Repeats the same rectangle over the red fill, so kParent can appear only if the parent really
  // painted. The pixel at x = 11 lies beyond the right edge at 10 and must stay clean.
  base.FillItemRect(Control(), s.DC(), false, brush, TRect{5, 5, 10, 10});
  EXPECT_PIXEL(s, 7, 7, kParent);
  EXPECT_PIXEL(s, 11, 7, kSurfaceFill);
}

TEST(PainterArrows, DirectedArrowsPointTheirWay) {
  TgxBarPainter p;
  // Size 4: 7 pixels across the base, 4 along the tip.
  const struct {
    Integer Direction;
    TRect Box;
    TPoint Tip;
  } cases[] = {
      {0, {6, 8, 13, 12}, {9, 8}},
      {1, {6, 8, 13, 12}, {9, 11}},
      {2, {8, 6, 12, 13}, {8, 9}},
      {3, {8, 6, 12, 13}, {11, 9}},
  };
  for (const auto& c : cases) {
    TPaintSurface s(20, 20, kSurfaceFill, pf32bit);
    p.DrawDirectedArrow(s.DC(), TRect{0, 0, 20, 20}, c.Direction, 4, kRed, true, false, false);
    EXPECT_EQ(PixelBox(s, kRed), c.Box) << c.Direction;
    EXPECT_PIXEL(s, c.Tip.X, c.Tip.Y, kRed) << c.Direction;
  }
  // Disabled, not flat: embossed under a button-shadow arrow.
  TPaintSurface s(20, 20, kSurfaceFill, pf32bit);
  p.DrawDirectedArrow(s.DC(), TRect{0, 0, 20, 20}, 0, 4, clDefault, false, false, false);
  EXPECT_EQ(PixelBox(s, clBtnShadow), (TRect{6, 8, 13, 12}));
  // The shadow arrow's box ends before row 12, so this pixel can come only from the highlight copy
  // beneath it.
  EXPECT_PIXEL(s, 10, 12, clBtnHighlight);
}

TEST_F(TOpsFixture, DropDownArrowsGoThroughTheLooksArrows) {
  // The item arrow of a menu points right through the directed arrow, of a
  // toolbar down through the arrow-down operation.
  struct TRecording : TgxBarPainter {
    void DrawDirectedArrow(HDC, const TRect&, Integer Direction, Integer, TColor, bool, bool, bool) override {
      Directions.push_back(Direction);
    }
    // -1 cannot be mistaken for a direction, as those run from 0 to 3.
    void DrawArrowDown(HDC, const TRect&, TColor, bool, bool, bool) override { Directions.push_back(-1); }
    std::vector<Integer> Directions;
  } p;
  TPaintSurface s(40, 30, kSurfaceFill, pf32bit);
  p.DrawItemArrow(s.DC(), TRect{0, 0, 11, 22}, {.InMenu = true}, 4);
  p.DrawItemArrow(s.DC(), TRect{0, 0, 11, 22}, {}, 4);
  p.DrawItemDropDownArrow(s.DC(), 0, TRect{0, 0, 30, 22}, 4, 19, -11, false, true, false);
  p.DrawItemDropDownArrow(s.DC(), 2, TRect{0, 0, 22, 30}, 4, 19, -11, false, true, false);
  // In call order: the menu item arrow points right (3), the toolbar one goes through
  // DrawArrowDown (-1), drop-down side 0 gives a down arrow (1) and side 2 a right one (3).
  EXPECT_EQ(p.Directions, (std::vector<Integer>{3, -1, 1, 3}));
}

TEST_F(TOpsFixture, SunkenFrameAroundButtonContent) {
  TgxBarItemControlDrawParams* p = Params();
  TPaintSurface s(40, 30, kSurfaceFill, pf32bit);
  // The parameters belong to the control and outlive this surface, so the pointer to its canvas is
  // set back to null before the test ends.
  p->Canvas = &s.Canvas;
  p->PaintType = 0;
  // With no glyph, no caption and no drop-down part, the frame is all that can mark the edges of
  // the surface.
  p->ViewStructure = TgxBarViewStructure{};
  p->HasDropDown = false;
  p->SunkenFrame = true;
  base.DrawButtonContent(Control(), TRect{0, 0, 40, 30});
  // Dark on the left and light on the right is what makes the frame look sunken.
  EXPECT_PIXEL(s, 0, 15, clBtnShadow);
  EXPECT_PIXEL(s, 39, 15, clBtnHighlight);
  s.Clear();
  p->SunkenFrame = false;
  base.DrawButtonContent(Control(), TRect{0, 0, 40, 30});
  EXPECT_PIXEL(s, 0, 15, kSurfaceFill);
  p->Canvas = nullptr;
}

TEST_F(TOpsFixture, EditLikeLayout) {
  TgxBarItemControlDrawParams* p = Params();
  const TRect bounds = Control()->GetViewInfo()->GetBounds();
  p->PaintType = 0;
  p->ViewStructure = TgxBarViewStructure{vsGlyph, vsCaption};
  p->HorzGlyphAreaSize = 22;
  p->CaptionWidth = 30;
  p->LeftBorder = true;
  p->EditRect = TRect{bounds.Left + 60, bounds.Top, bounds.Right, bounds.Bottom};
  // The slots used here are 0 for the edit, 1 for the caption, 2 for the glyph and 3 for the
  // button beside the edit.
  TRect parts[5];
  base.CalcButtonTextRect(Control(), parts);
  // Border margin, glyph, caption, then the edit less its border margins.
  EXPECT_EQ(parts[2], (TRect{bounds.Left + 2, bounds.Top, bounds.Left + 24, bounds.Bottom}));
  EXPECT_EQ(parts[1], (TRect{bounds.Left + 24, bounds.Top, bounds.Left + 54, bounds.Bottom}));
  EXPECT_EQ(parts[0], RectInflate(p->EditRect, -2, -2));
  // In a menu no border margin on the left.
  p->PaintType = 1;
  base.CalcButtonTextRect(Control(), parts);
  EXPECT_EQ(parts[2].Left, bounds.Left);
  // The caption part: indent 0 with a glyph outside menus, 2 in a menu, the
  // button border without a glyph; the gap 4.
  TRect margins;
  p->PaintType = 0;
  base.CalcEditButtonRect(Control(), 1, margins);
  EXPECT_EQ(margins, (TRect{0, 0, 4, 0}));
  p->PaintType = 1;
  const TRect menuCaption = base.CalcEditButtonRect(Control(), 1, margins);
  EXPECT_EQ(margins.Left, 2);
  // Compares with the parts last computed for PaintType 1. They were not recomputed when PaintType
  // went to 0 and back, and need not be, since the menu layout is the one wanted here.
  EXPECT_EQ(menuCaption.Left, parts[1].Left + 4);
  p->ViewStructure = TgxBarViewStructure{vsCaption};
  base.CalcEditButtonRect(Control(), 1, margins);
  EXPECT_EQ(margins.Left, 2);
  // The menu's text starts after 7 (flat) or where the glyph band ends.
  base.CalcButtonTextRect(Control(), parts);
  EXPECT_EQ(flat.CalcEditButtonRect(Control(), 1, margins).Left, parts[1].Left + 7);
  EXPECT_EQ(office.CalcEditButtonRect(Control(), 1, margins).Left, parts[1].Left + bar->GetIconAreaSize());
  EXPECT_EQ(flat.GetEditBorderSize(), flat.GetMenuItemCaptionIndent(Control()) - bar->GetIconAreaSize());
  // The content and the parts of a control with an ellipsis button.
  EXPECT_EQ(base.GetContentRect(TRect{0, 0, 100, 20}), (TRect{2, 2, 98, 18}));
  p->HasDropDown = true;
  TRect r{0, 0, 120, 22};
  base.CalcButtonPartRects(Control(), r, parts);
  EXPECT_EQ(parts[3], base.CalcEllipsisButtonRect(r, true));
  // The content rectangle of 120 by 22 less 2 on every side is (2, 2, 118, 20); its right edge is
  // then pulled in to one pixel before the button.
  EXPECT_EQ(parts[0], (TRect{2, 2, parts[3].Left - 1, 20}));
  // Spin buttons: the edit ends before the upper button's margin.
  parts[3].Left = 90;
  base.CalcSpinButtonsWidth(Control(), parts, r);
  EXPECT_EQ(r.Right, 89);
  p->HasDropDown = false;
}

TEST_F(TOpsFixture, EditLikeControlInAMenu) {
  TgxBarItemControlDrawParams* p = Params();
  // The control's bounds are in the bar's coordinates and are used unchanged on the surface, which
  // is therefore larger than the 160 by 40 bar.
  TPaintSurface s(200, 60, kSurfaceFill, pf32bit);
  const TRect bounds = Control()->GetViewInfo()->GetBounds();
  const Integer x0 = bounds.Left, y0 = bounds.Top;
  p->Canvas = &s.Canvas;
  p->PaintType = 1;
  p->Enabled = true;
  p->DrawnSelected = true;
  p->ViewStructure = TgxBarViewStructure{vsCaption};
  // An empty caption keeps text pixels away from the points sampled below.
  p->Caption = "";
  p->CaptionWidth = 40;
  p->EditRect = TRect{bounds.Left + 40, bounds.Top, bounds.Right, bounds.Bottom};
  flat.DrawEditLikeControl(Control(), bounds);
  // The hot menu edit: the selection frame, the caption part in the hot
  // brush up to the caption gap.
  TColor frame = clHighlight;
  EXPECT_PIXEL(s, x0, y0 + 5, frame);
  LOGBRUSH hot{};
  // Reads the colour back from the brush handle, so the check follows whatever colour the flat
  // look uses for a hot item.
  GetObjectA(flat.GetItemBrush(Control()), sizeof(hot), &hot);
  EXPECT_PIXEL(s, x0 + 10, y0 + 5, static_cast<TColor>(hot.lbColor));
  // The caption part ends at x0 + 40. Five pixels before that the hot fill has already stopped and
  // the surface is untouched.
  EXPECT_PIXEL(s, x0 + 40 - 5, y0 + 5, kSurfaceFill);
  // The frame has left the clip region: the value drawn afterwards keeps it.
  FillRect(s.DC(), AsRECT(&bounds), static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_PIXEL(s, x0, y0 + 5, frame);
  EXPECT_PIXEL(s, x0 + 60, y0 + 5, clBlack);
  p->Canvas = nullptr;
}

TEST_F(TOpsFixture, DrawItemClippedUsesTheEditColoursAndRestoresTheClip) {
  TPaintSurface s(60, 30, kSurfaceFill, pf32bit);
  Params()->Enabled = false;
  // GetClipRgn copies into a region that must already exist, hence the empty one. Its result is 1
  // when the DC has a clip region and 0 when it has none, and that result is what is compared
  // afterwards, not the region's shape.
  HRGN before = CreateRectRgn(0, 0, 0, 0);
  const int hadClip = GetClipRgn(s.DC(), before);
  base.DrawItemClipped(Control(), &s.Canvas, TRect{10, 5, 30, 25}, [&] {
    EXPECT_EQ(GetTextColor(s.DC()), ColorToRGB(clGrayText));
    const TRect all = s.Rect();
    // Paints the entire surface with the brush that DrawItemClipped selected. Whatever is coloured
    // afterwards shows both the brush and the extent of the clip: (20, 15) is inside the
    // rectangle, (5, 15) outside.
    FillRect(s.DC(), AsRECT(&all), static_cast<HBRUSH>(GetCurrentObject(s.DC(), OBJ_BRUSH)));
  });
  EXPECT_PIXEL(s, 20, 15, static_cast<TColor>(ColorToRGB(base.GetEditBrushColor(bar))));
  EXPECT_PIXEL(s, 5, 15, kSurfaceFill);
  HRGN after = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(s.DC(), after), hadClip);
  // Both regions belong to the test, as GetClipRgn filled them with copies.
  DeleteObject(before);
  DeleteObject(after);
  Params()->Enabled = true;
}

TEST_F(TOpsFixture, DropDownButtonFaceAndFrame) {
  TgxBarStandardPainter standard;
  TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
  // This brush hides the fixture's bar for the rest of the test. Control() still reaches the real
  // bar through the links.
  TSolidBrush bar(clWhite);
  // 14 wide: dots of 2 pixels, 4 apart, at the bottom lifted by their size.
  const TRect r{0, 0, 16, 22};
  standard.DrawDropDownButtonFace(s.DC(), r, false, false, true, bar);
  TRect inner = RectInflate(r, -1, -1);
  // The face is 16 wide, 14 within its border, and 14 / 7 gives dots of 2 pixels. The dots then
  // span 7 * 2 = 14 and end at 21 - 2 = 19. The size is asserted first because the later
  // expectations are built from it.
  const Integer w = inner.Width() / 7;
  ASSERT_EQ(w, 2);
  const TRect dots = PixelBox(s, clBtnText);
  EXPECT_EQ(dots.Width(), 7 * w);
  EXPECT_EQ(dots.Bottom, inner.Bottom - w);
  // The frame twice, the second one pixel shorter at both ends.
  s.Clear();
  TSolidBrush red(kRed);
  base.DrawDropDownButtonFrame(Control(), s.DC(), TRect{0, 0, 20, 20}, red);
  EXPECT_PIXEL(s, 10, 0, kRed);
  EXPECT_PIXEL(s, 10, 1, kRed);
  EXPECT_PIXEL(s, 10, 2, kSurfaceFill);
  // The second frame is shorter but not narrower, so its left side falls on column 0 again. The
  // frame is two pixels thick at the top and one at the side.
  EXPECT_PIXEL(s, 1, 10, kSurfaceFill);
  // Without a brush both frames show the parent.
  s.Clear();
  base.DrawDropDownButtonFrame(Control(), s.DC(), TRect{0, 0, 20, 20}, nullptr);
  EXPECT_PIXEL(s, 10, 1, kParent);
}

TEST(PainterDropDownWindow, ClientRectangleByCorner) {
  TgxBarPainter p;
  const Integer panel = p.GetDropDownPanelHeight();
  EXPECT_EQ(panel, GetDropDownGripBarHeight());
  // Starts at a value that is no corner, so the 0 expected below must have been written by the
  // call.
  Integer corner = -1;
  TRect r{100, 100, 300, 200};
  // Without a grip the control may be null, and the window merely loses its one-pixel border on
  // all sides.
  p.CalcDropDownWindowRect(r, false, nullptr, corner);
  EXPECT_EQ(r, (TRect{101, 101, 299, 199}));
  EXPECT_EQ(corner, 0);
  // Below its control: the grip corner at the bottom, the band taken there.
  const TRect control{100, 80, 200, 100};
  // The rectangle is both input and result, so the full window is put back before each further
  // call.
  r = TRect{100, 100, 300, 200};
  p.CalcDropDownWindowRect(r, true, &control, corner);
  EXPECT_EQ(corner, 3);
  EXPECT_EQ(r, (TRect{101, 101, 299, 199 - panel}));
  // Above it: the band at the top.
  const TRect below{100, 200, 200, 220};
  r = TRect{100, 100, 300, 200};
  p.CalcDropDownWindowRect(r, true, &below, corner);
  EXPECT_EQ(corner, 1);
  EXPECT_EQ(r, (TRect{101, 101 + panel, 299, 199}));
}

TEST_F(TOpsFixture, StaticBorderFillsTheSpareRoomFromTheParent) {
  TPaintSurface s(160, 40, kSurfaceFill, pf32bit);
  const TRect bounds = Control()->GetViewInfo()->GetBounds();
  Params()->Canvas = &s.Canvas;
  const TRect border{bounds.Left + 4, bounds.Top + 2, bounds.Left + 40, bounds.Bottom - 2};
  TRect content{};
  // The callback notes the rectangle it is offered and paints nothing. That is why the pixel
  // inside the border must still show the surface fill.
  base.DrawStaticBorder(Control(), 1, border, [&](const TRect& R) { content = R; });
  EXPECT_EQ(content, RectInflate(border, -1, -1));
  EXPECT_PIXEL(s, bounds.Left + 1, bounds.Top + 5, kParent);
  EXPECT_PIXEL(s, border.Left, border.Top + 5, clBtnShadow);
  EXPECT_PIXEL(s, border.Left + 5, border.Top + 5, kSurfaceFill);
  Params()->Canvas = nullptr;
}

TEST(PainterSeparators, CaptionBackgroundByLook) {
  TgxBarPainter base;
  TgxBarOffice11Painter office;
  TSolidBrush brush(kRed);
  // The cast gives both list elements the same pointer type, without which the list's type could
  // not be deduced.
  for (TgxBarPainter* p : {&base, static_cast<TgxBarPainter*>(&office)}) {
    TPaintSurface s(120, 20, kSurfaceFill, pf32bit);
    // An empty caption is drawn just to exercise that path; its pixels are wiped unchecked before
    // the captioned separator is drawn.
    p->DrawSeparatorItem(&s.Canvas, TRect{0, 0, 120, 20}, "", 0, true, brush);
    s.Clear();
    p->DrawSeparatorItem(&s.Canvas, TRect{0, 0, 120, 20}, "Group", 1, true, brush);
    const TColor expected = p == &base ? kRed : GetOffice11RoleColor(o11MenuBandDark);
    // The two points lie near the left and right ends, so the background has to run along the
    // whole row and not just behind the word. The base look uses the brush it is given, the Office
    // 11 look its own band colour.
    EXPECT_PIXEL(s, 2, 8, expected);
    EXPECT_PIXEL(s, 110, 8, expected);
  }
}

TEST(PainterProgress, BlocksGoThroughTheBlockOperation) {
  struct TRecording : TgxBarPainter {
    void DrawProgressBlock(HDC, const TRect& R, HBRUSH) override { Blocks.push_back(R); }
    std::vector<TRect> Blocks;
  } p;
  TPaintSurface s(50, 20, kSurfaceFill, pf32bit);
  TSolidBrush parent(clWhite);
  // At 100 percent the 45 pixels hold five blocks, 8 wide and starting every 10: 0, 10, 20, 30 and
  // 40. The last would reach 48 and is cut off at 45.
  p.DrawProgressBar(s.DC(), TRect{0, 0, 45, 12}, false, 100, 0, 100, kRed, false, parent);
  // Asserted rather than expected, because front() and back() on an empty list are undefined.
  ASSERT_EQ(p.Blocks.size(), 5u);
  EXPECT_EQ(p.Blocks.front(), (TRect{0, 0, 8, 12}));
  EXPECT_EQ(p.Blocks.back(), (TRect{40, 0, 45, 12}));
}

TEST(PainterExpanders, ArrowColourAndHotByLook) {
  TgxBarPainter base;
  TgxBarFlatPainter flat;
  EXPECT_TRUE(base.IsExpanderHot(true));
  // The flat look's answer depends on the system's button face, so the expected value is computed
  // from the same test and holds under light and dark schemes alike.
  EXPECT_EQ(flat.IsExpanderHot(true), !IsButtonFaceWhite());
  EXPECT_TRUE(flat.IsExpanderArrowDark(false));
  EXPECT_EQ(flat.IsExpanderArrowDark(true), IsButtonFaceWhite());
  // A collapsed header's arrow points right, an expanded one down.
  TPaintSurface s(100, 21, kSurfaceFill, pf32bit);
  base.DrawExpanderArrow(s.DC(), TRect{0, 0, 100, 20}, false, false);
  const TRect right = PixelBox(s, clBtnText);
  EXPECT_GT(right.Height(), right.Width());
  s.Clear();
  base.DrawExpanderArrow(s.DC(), TRect{0, 0, 100, 20}, true, false);
  const TRect down = PixelBox(s, clBtnText);
  EXPECT_GT(down.Width(), down.Height());
  // The arrow stays in the last 20 pixels of the 100-wide header, a square as wide as the header
  // is high.
  EXPECT_GE(down.Left, 80);
}

TEST(PainterScrollButtons, BottomButtonEdgeAndItemFill) {
  TgxBarPainter base;
  TgxBarFlatPainter flat;
  TSolidBrush menu(clWhite), parent(kParent);
  TgxBarRecentItemInfo last;
  last.ItemRect = TRect{10, 60, 90, 80};
  last.Recent = false;
  last.StartsChange = true;
  for (TgxBarPainter* p : {&base, static_cast<TgxBarPainter*>(&flat)}) {
    TPaintSurface s(100, 90, kSurfaceFill, pf32bit);
    // The last item occupies rows 60 to 80, and a button 18 high at the bottom covers 62 to 80, so
    // the two overlap. The item's fill has to come before the arrow, or it would wipe the arrow
    // out.
    p->DrawScrollButton(s.DC(), TRect{10, 10, 90, 80}, true, 18, last.ItemRect, menu, parent, &last);
    // The arrow and (not flat) the edge line stay over the item's fill.
    EXPECT_GT(s.Count(TRect{10, 62, 90, 80}, clBtnText), 0);
    if (p == &base) {
      // Columns 9 and 90 are just outside the 10 to 90 rectangle: the base look's edge line
      // reaches one pixel past it on both sides, while the flat look leaves column 9 alone.
      EXPECT_PIXEL(s, 9, 60, clBtnShadow);
      EXPECT_PIXEL(s, 90, 60, clBtnShadow);
    } else {
      EXPECT_PIXEL(s, 9, 60, kSurfaceFill);
      EXPECT_PIXEL(s, 50, 60, clWhite);
    }
    EXPECT_PIXEL(s, 12, 70, clWhite);
  }
}

TEST_F(TOpsFixture, CaptionTextAndItsMeasure) {
  TgxBarItemControlDrawParams* p = Params();
  TPaintSurface s(160, 40, kSurfaceFill, pf32bit);
  p->Canvas = &s.Canvas;
  p->Caption = "Open";
  p->Enabled = true;
  p->PaintType = 0;
  p->ViewSize = 0;
  p->ViewStructure = TgxBarViewStructure{vsCaption};
  const TRect text = base.GetTextRect(Control());
  EXPECT_EQ(text.Width(), s.Canvas.MeasureTextWidth("Open"));
  EXPECT_EQ(text.Left, 0);
  base.DrawGlyphAndCaption(Control(), TRect{0, 0, 160, 40}, &s.Canvas);
  const TRect drawn = PixelBox(s, clBtnText);
  // The caption starts no earlier than the control's text spacing, and its ink may run at most one
  // pixel past the measured width.
  EXPECT_GE(drawn.Left, Control()->GetTextSpacing());
  EXPECT_LE(drawn.Right, Control()->GetTextSpacing() + text.Width() + 1);
  // Hidden caption: nothing.
  s.Clear();
  p->ViewStructure = TgxBarViewStructure{};
  base.DrawGlyphAndCaption(Control(), TRect{0, 0, 160, 40}, &s.Canvas);
  EXPECT_EQ(s.Count(clBtnText), 0);
  p->Canvas = nullptr;
}

TEST(PainterXP, MenuBarHotItemsAndPanelHeight) {
  TgxBarXPPainter xp;
  EXPECT_GT(xp.GetDropDownPanelHeight(), 0);
  // A null control is valid input here and counts as not hot.
  EXPECT_FALSE(xp.IsMenuBarHotItem(nullptr));
}

TEST_F(TOpsFixture, EditWindowsGetThePaintersEditColours) {
  links->AddItem(new TEditTestItem(form));
  // The new link has no control until the bar is rebuilt, and the bar can match the edit window
  // only through that control.
  bar->RebuildLayout(true);
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 40, 20, bar->GetHandle(), nullptr, nullptr, nullptr);
  HWND other = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 40, 20, bar->GetHandle(), nullptr, nullptr, nullptr);
  TSolidBrush brush(kRed);
  TEditTestControl::Window = edit;
  TEditTestControl::Brush = brush;
  TPaintSurface s(10, 10, kSurfaceFill, pf32bit);
  // Plays the part of the edit control, which sends this message to its parent before painting.
  // The returned value is the background brush, and the text and background colours are left in
  // the DC that was passed.
  const LRESULT r = SendMessageA(bar->GetHandle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(s.DC()),
                                 reinterpret_cast<LPARAM>(edit));
  EXPECT_EQ(reinterpret_cast<HBRUSH>(r), static_cast<HBRUSH>(brush));
  TColor text, back;
  // The expected colours come from the bar's own painter, so the check does not depend on the
  // style or the system colours.
  bar->GetPainter()->CalcEditColors(bar, true, clDefault, clDefault, text, back);
  EXPECT_EQ(GetTextColor(s.DC()), ColorToRGB(text));
  EXPECT_EQ(GetBkColor(s.DC()), ColorToRGB(back));
  // Another window of the bar gets the usual answer.
  const LRESULT o = SendMessageA(bar->GetHandle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(s.DC()),
                                 reinterpret_cast<LPARAM>(other));
  EXPECT_NE(reinterpret_cast<HBRUSH>(o), static_cast<HBRUSH>(brush));
  // Cleared while the local brush and the windows still exist, so no control is left answering
  // with a dead handle.
  TEditTestControl::Window = nullptr;
  TEditTestControl::Brush = nullptr;
  DestroyWindow(edit);
  DestroyWindow(other);
}

TEST(PainterComboArrows, HotArrowOnAWhiteFaceTakesTheHighlightText) {
  TSysColorOverride white(COLOR_BTNFACE, RGB(255, 255, 255));
  // An unusual yellow, so that finding it on the surface proves the highlight text colour was
  // used.
  TSysColorOverride text(COLOR_HIGHLIGHTTEXT, RGB(250, 250, 0));
  TgxBarFlatPainter flat;
  TSolidBrush brush(kRed);
  TPaintSurface s(20, 20, kSurfaceFill, pf32bit);
  // The three calls differ in the first two flags: hot and enabled gives the highlight text
  // colour, enabled but not hot the button text, and neither the shadow colour.
  flat.DrawComboButton(s.DC(), TRect{0, 0, 15, 20}, brush, brush, brush, true, true, false);
  EXPECT_GT(s.Count(static_cast<TColor>(RGB(250, 250, 0))), 0);
  s.Clear();
  flat.DrawComboButton(s.DC(), TRect{0, 0, 15, 20}, brush, brush, brush, false, true, false);
  EXPECT_EQ(s.Count(static_cast<TColor>(RGB(250, 250, 0))), 0);
  EXPECT_GT(s.Count(clBtnText), 0);
  s.Clear();
  flat.DrawComboButton(s.DC(), TRect{0, 0, 15, 20}, brush, brush, brush, false, false, false);
  EXPECT_GT(s.Count(clBtnShadow), 0);
}

TEST_F(TOpsFixture, Office11MenuRowsCarryTheGlyphBand) {
  bar->Popup = true;
  const Integer column = office.GetMenuGlyphColumnWidth(bar);
  EXPECT_EQ(column, office.AdjustMenuItemHeight(bar->GetIconAreaSize()));
  // Keeps the pixel loop below from passing without having compared anything.
  ASSERT_GT(column, 2);
  TSolidBrush brush(kRed);
  for (bool nonRecent : {false, true}) {
    // The second surface receives just the expected gradient. Comparing the two pixel by pixel
    // avoids writing down colours that come from the look's colour roles.
    TPaintSurface s(120, 20, kSurfaceFill, pf32bit), expected(120, 20, kSurfaceFill, pf32bit);
    office.DrawSubMenuItemBackground(bar, s.DC(), TRect{0, 0, 120, 20}, nonRecent, brush);
    FillOffice11BandGradient(
        expected.DC(), TRect{0, 0, column, 20},
        GetOffice11RoleColor(nonRecent ? o11MenuBandLightNonRecent : o11MenuBandLight),
        GetOffice11RoleColor(nonRecent ? o11MenuBandDarkNonRecent : o11MenuBandDark), true);
    // One row is enough, since the gradient runs from left to right.
    for (Integer x = 0; x < column; ++x) EXPECT_EQ(s.Pixel(x, 10), expected.Pixel(x, 10)) << x << nonRecent;
    EXPECT_PIXEL(s, column + 1, 10, kRed);
    EXPECT_PIXEL(s, 119, 19, kRed);
  }
  // With a picture the base fill.
  bar->Picture = true;
  TPaintSurface s(120, 20, kSurfaceFill, pf32bit);
  office.DrawSubMenuItemBackground(bar, s.DC(), TRect{0, 0, 120, 20}, false, brush);
  EXPECT_PIXEL(s, 1, 10, kRed);
  bar->Picture = false;
  bar->Popup = false;
}

namespace {

// A glyph the test repaints behind the control's back.
class TGlyphControl : public TTestItemControl {
  RTL_CLASS(TGlyphControl, TTestItemControl)

 public:
  TBitmap* GetGlyph() override { return &Glyph; }
  // The same bitmap object is returned each time, so repainting its pixels leaves the source
  // pointer unchanged and gives the cache nothing to notice.
  static inline TBitmap Glyph{16, 16, pf24bit};
};

class TGlyphItem : public TTestBarItem {
  RTL_CLASS(TGlyphItem, TTestBarItem)

 public:
  using TTestBarItem::TTestBarItem;
  const TMetaClass* GetControlClass(bool) override { return TGlyphControl::StaticClass(); }
};

// A black border (the bottom-left pixel is the glyph's transparent colour).
void PaintGlyph(TColor Color) {
  // Draws straight onto the bitmap's canvas and tells no control about it. The black border keeps
  // the bottom-left pixel black whatever Color is, so Color itself never becomes the transparent
  // one.
  HDC dc = TGlyphControl::Glyph.GetCanvas()->GetHandle();
  const RECT r{0, 0, 16, 16}, inner{1, 1, 15, 15};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  TSolidBrush b(Color);
  FillRect(dc, &inner, b);
}

}  // namespace

TEST_F(TOpsFixture, GlyphCacheKeepsTheRenderedGlyphUntilInvalidated) {
  links->AddItem(new TGlyphItem(form));
  bar->RebuildLayout(true);
  // Link 0 is the fixture's "Open" item, so the glyph item added here is link 1.
  TgxBarItemControl* control = links->GetLink(1)->GetControl();
  ASSERT_NE(control, nullptr);
  control->CalcDrawParams(true);
  TgxBarImageOptions* options = manager->GetImageOptions();
  TSolidBrush brush(clWhite);
  TgxBarGlyphStates states;
  const TRect area{0, 0, 24, 24}, glyph{4, 4, 20, 20};
  // Draws on a fresh surface each time, so a result cannot be left over from an earlier draw. The
  // states are captured by reference and later changes take effect. Pixel (12, 12) is source pixel
  // (8, 8) of the glyph placed at (4, 4), well inside the border.
  auto draw = [&] {
    TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
    base.DrawItemGlyph(control, s.DC(), states, glyph, area, brush);
    return static_cast<TColor>(s.Pixel(12, 12));
  };
  const TColor blue = static_cast<TColor>(RGB(0, 0, 200));
  PaintGlyph(kRed);
  options->CacheGlyphs = true;
  EXPECT_EQ(ColorToRGB(draw()), ColorToRGB(kRed));
  EXPECT_TRUE(control->GetCachedImageOptions()->IsCached());
  // The same source and state: the kept copy, not the changed pixels.
  PaintGlyph(blue);
  EXPECT_EQ(ColorToRGB(draw()), ColorToRGB(kRed));
  // Another state renders anew.
  states.Enabled = false;
  control->GetDrawParams()->GrayScaleGlyph = true;
  EXPECT_NE(ColorToRGB(draw()), ColorToRGB(kRed));
  control->GetDrawParams()->GrayScaleGlyph = false;
  // The state has changed once more, so the glyph is rendered again from its present pixels. It
  // comes out blue, not as the red copy kept from the first draw.
  EXPECT_EQ(ColorToRGB(draw()), ColorToRGB(blue));
  // Dropped with the caches, and never used while caching is off.
  PaintGlyph(kRed);
  // The pixels have just changed with no change of state, so without this call the blue copy would
  // be drawn again.
  control->InvalidateCaches();
  EXPECT_EQ(ColorToRGB(draw()), ColorToRGB(kRed));
  options->CacheGlyphs = false;
  PaintGlyph(blue);
  EXPECT_EQ(ColorToRGB(draw()), ColorToRGB(blue));
  options->CacheGlyphs = true;
}

TEST_F(TOpsFixture, Office11EditFrameAndFlatEditTextSteps) {
  TgxBarItemControlDrawParams* p = Params();
  TPaintSurface s(40, 20, kSurfaceFill, pf32bit);
  p->PaintType = 0;
  p->NonRecent = false;
  office.DrawEditFrame(Control(), s.DC(), TRect{0, 0, 20, 20});
  EXPECT_PIXEL(s, 10, 10, kParent);
  p->NonRecent = true;
  // A non-recent item's edit takes its own brush instead of the parent's background, drawn over
  // the same place as before.
  office.DrawEditFrame(Control(), s.DC(), TRect{0, 0, 20, 20});
  LOGBRUSH item{};
  GetObjectA(office.GetItemBrush(Control()), sizeof(item), &item);
  EXPECT_PIXEL(s, 10, 10, static_cast<TColor>(item.lbColor));
  p->NonRecent = false;
  // Each step puts the text two pixels lower.
  TPaintSurface a(60, 30, clWhite, pf32bit), b(60, 30, clWhite, pf32bit);
  // Both canvases start with the same brush, so the two drawings differ in nothing but the step
  // argument.
  SelectObject(a.DC(), GetStockObject(WHITE_BRUSH));
  SelectObject(b.DC(), GetStockObject(WHITE_BRUSH));
  flat.DrawEditText(&a.Canvas, TRect{0, 0, 60, 30}, "Wg", 0);
  flat.DrawEditText(&b.Canvas, TRect{0, 0, 60, 30}, "Wg", 2);
  const TRect ta = PixelBox(a, clBlack), tb = PixelBox(b, clBlack);
  // Two empty boxes could satisfy the later comparison of the left edges, so it is first made
  // certain that text was drawn. Step 2 then has to lie 2 * 2 = 4 pixels lower, with no sideways
  // shift.
  ASSERT_LT(ta.Left, ta.Right);
  EXPECT_EQ(tb.Top, ta.Top + 4);
  EXPECT_EQ(tb.Left, ta.Left);
}

TEST(PainterToolbarPictures, AToolbarHasAPictureFromItselfOrTheManager) {
  TForm* form = NewForm<TForm>(nullptr);
  form->SetBounds(200, 150, 400, 300);
  auto* manager = new TgxBarManager(form);
  manager->SetStyle(bmsStandard);
  form->Show();
  TgxBar* bar = manager->GetBars()->Add();
  bar->GetItemLinks()->AddItem(new TTestBarItem(form));
  bar->SetDockingStyle(dsTop);
  bar->SetVisible(true);
  // The toolbar's control is needed by everything below, so a missing one ends the test here.
  ASSERT_NE(bar->GetControl(), nullptr);
  TBitmap tile(2, 2, pf24bit);
  EXPECT_FALSE(bar->GetControl()->HasBackgroundBitmap());
  bar->SetBackgroundBitmap(&tile);
  EXPECT_TRUE(bar->GetControl()->HasBackgroundBitmap());
  // Empties the toolbar's own picture first, so that the manager's picture is the only possible
  // source for the last check.
  bar->GetBackgroundBitmap()->Assign(nullptr);
  EXPECT_FALSE(bar->GetControl()->HasBackgroundBitmap());
  manager->GetBackgrounds()->SetBar(&tile);
  EXPECT_TRUE(bar->GetControl()->HasBackgroundBitmap());
  FreeObject(manager);
  FreeObject(form);
}
