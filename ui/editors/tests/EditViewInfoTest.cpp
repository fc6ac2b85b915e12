/*
 * Lays out editors of 200 by 24 and checks the view info that results: button places, widths and
 * states, the inner rectangle, colours and painted dots. Most tests go through TLayout, which sets
 * up an editor with a canvas; CreateViewData reads the editor and its style, and CalculateLayout
 * writes the outcome into Info for a given mouse position, button and shift state. The last two
 * tests use a shown form instead, because they depend on window messages and update regions.
 */
#include <gtest/gtest.h>

#include <memory>

#include <windows.h>
#include <vssym32.h>

#include "Bitmap.h"
#include "ui/editors/tests/EditTestEditors.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "gxPlatform.h"
#include "uiEditUtils.h"

using namespace editors_test;

namespace {

// An editor of 200 by 24 with a canvas to lay it out on.
struct TLayout {
  std::unique_ptr<TTestEdit> Edit;
  // Canvas draws on this bitmap, so the bitmap has to be declared first and be destroyed last.
  TBitmap Bitmap;
  std::unique_ptr<TuiCanvas> Canvas;
  // Kept between calls of Calculate, so a later layout starts from the state the earlier one left,
  // as the mouse tests need.
  TuiCustomEditViewInfo Info;

  explicit TLayout(bool InPlace = false) : Edit(new TTestEdit(nullptr, InPlace)) {
    Edit->SetBounds(0, 0, 200, 24);
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(200, 24);
    Canvas = std::make_unique<TuiCanvas>(Bitmap.GetCanvas());
    Info.Edit = Edit.get();
    // Turned off so that the expected rectangles depend only on the border, the shadow and the
    // buttons of each test.
    style()->SetTransparentBorder(false);
  }
  TuiCustomEditStyle* style() { return static_cast<TuiCustomEditStyle*>(Edit->GetStyle()); }
  TuiEditButton* AddButton(TuiEditButtonKind Kind, Integer Width, bool Left = false) {
    TuiEditButton* b = Edit->GetOwnProperties()->GetButtons()->Add();
    b->SetKind(Kind);
    b->SetWidth(Width);
    b->SetLeftAlignment(Left);
    return b;
  }
  // The default point of -1, -1 lies outside the editor, so nothing is hot unless a test asks for
  // it. The result can be ignored, since the layout itself lands in Info.
  std::unique_ptr<TuiCustomEditViewData> Calculate(TPoint P = {-1, -1}, Integer Button = cebNone,
                                                   TShiftState Shift = {}, bool Focused = false) {
    std::unique_ptr<TuiCustomEditViewData> data = Edit->CreateViewData();
    data->Focused = Focused;
    data->CalculateLayout(Canvas.get(), TRect{0, 0, 200, 24}, P, Button, Shift, &Info, true);
    return data;
  }
};

TEST(EditViewInfoTest, DefaultButtonStyleFollowsBorderOrLookAndFeel) {
  struct TCase {
    bool InPlace;
    TuiEditBorderStyle Border;
    bool HotTrack;
    TuiLookAndFeelKind Kind;
    TuiEditButtonStyle Expected;
  };
  // Standalone editors with a border take the button style from it: ebsThick gives bts3D even with
  // lfFlat. Without a border and without hot tracking the look and feel decides. In-place editors
  // follow the look and feel even with a border set: ebsSingle with hot tracking and lfStandard
  // gives bts3D there, but btsHotFlat standalone.
  const TCase cases[] = {
      {false, ebsSingle, true, lfStandard, btsHotFlat}, {false, ebsThick, true, lfFlat, bts3D},
      {false, ebsFlat, false, lfStandard, btsFlat},     {false, ebsNone, true, lfStandard, btsSimple},
      {false, ebsNone, false, lfFlat, btsFlat},         {false, ebsNone, false, lfUltraFlat, btsUltraFlat},
      {true, ebsSingle, true, lfStandard, bts3D},       {true, ebsSingle, true, lfOffice11, btsOffice11},
  };
  for (const TCase& c : cases) {
    TLayout l(c.InPlace);
    l.style()->SetEditBorderStyle(c.Border);
    l.style()->SetHotTrack(c.HotTrack);
    l.style()->GetLookAndFeel()->SetKind(c.Kind);
    std::unique_ptr<TuiCustomEditViewData> data = l.Edit->CreateViewData();
    EXPECT_EQ(data->ResolveButtonStyle(), c.Expected) << c.InPlace << " " << int(c.Border) << " " << c.HotTrack;
  }
}

TEST(EditViewInfoTest, ButtonsLineUpByAlignmentAndCollectionOrder) {
  TLayout l;
  l.style()->SetEditBorderStyle(ebsNone);
  l.AddButton(bkEllipsis, 10);        // right, first
  l.AddButton(bkGlyph, 12, true);     // left, first
  l.AddButton(bkDown, 14);            // right, second
  l.AddButton(bkText, 16, true);      // left, second
  l.AddButton(bkDown, 18)->SetVisible(false);
  l.Calculate();
  // Five buttons were added, but the invisible one gets no view info and takes no room.
  ASSERT_EQ(l.Info.ButtonCount(), 4);
  auto bounds = [&](Integer CollectionIndex) {
    // Searches by the index in the collection, which need not equal the position in Info.Buttons.
    // An empty rectangle means that the button was not laid out.
    for (auto& b : l.Info.Buttons)
      if (b->Index == CollectionIndex) return b->Bounds;
    return TRect{};
  };
  // Right buttons in collection order from left to right, left buttons reversed.
  EXPECT_EQ(bounds(2), (TRect{186, 0, 200, 24}));
  // The right group ends at 200: the 14 wide button starts at 186 and the 10 wide one before it at
  // 176. On the left the 16 wide button takes 0 to 16 and the 12 wide one follows up to 28.
  EXPECT_EQ(bounds(0), (TRect{176, 0, 186, 24}));
  EXPECT_EQ(bounds(3), (TRect{0, 0, 16, 24}));
  EXPECT_EQ(bounds(1), (TRect{16, 0, 28, 24}));
  // The client area lies between the groups.
  EXPECT_EQ(l.Info.ClientArea.Left, 28);
  EXPECT_EQ(l.Info.ClientArea.Right, 176);
  // GetButtonIndexAt gives a position in the view info, so ButtonAt has to turn it into the button
  // before its collection index can be read.
  EXPECT_EQ(l.Info.ButtonAt(l.Info.GetButtonIndexAt(TPoint{190, 5}))->Index, 2);
  EXPECT_EQ(l.Info.GetButtonIndexAt(TPoint{100, 5}), -1);
  // A point in the editor but on no button gives -1; y = 30 lies below the height of 24 and gives
  // -2.
  EXPECT_EQ(l.Info.GetButtonIndexAt(TPoint{100, 30}), -2);
}

TEST(EditViewInfoTest, SpareWidthGoesToStretchableButtonsFromTheLast) {
  TLayout l;
  std::unique_ptr<TuiCustomEditViewData> data = l.Edit->CreateViewData();
  data->ButtonsFillWidth = true;
  // The buttons are placed by hand here, without CalculateLayout, to test the distribution alone.
  l.Info.SetButtonCount(2);
  l.Info.ButtonAt(0)->Bounds = TRect{170, 0, 180, 24};
  l.Info.ButtonAt(1)->Bounds = TRect{180, 0, 200, 24};
  // The buttons are 10 and 20 wide, 30 together. With 10 more they take 40, so the pair now starts
  // at 160 instead of 170 while its right edge stays at 200.
  data->DistributeButtonsWidth(&l.Info, 40, 10);
  // The second gets 20 * 10 div 30 = 6; the first the remaining 4 and moves.
  EXPECT_EQ(l.Info.ButtonAt(1)->Bounds, (TRect{174, 0, 200, 24}));
  EXPECT_EQ(l.Info.ButtonAt(0)->Bounds, (TRect{160, 0, 174, 24}));
  EXPECT_EQ(l.Info.ButtonAt(0)->VisibleBounds, l.Info.ButtonAt(0)->Bounds);
}

TEST(EditViewInfoTest, TransparencyHidesButtonsOfUnselectedEditors) {
  struct TCase {
    TuiEditButtonTransparency Transparency;
    bool Focused, Hot;
    Integer Expected;
  };
  // With ebtHideInactive only the focus brings the button back; with ebtHideUnselected the mouse
  // over the editor is enough.
  const TCase cases[] = {
      {ebtHideInactive, false, false, 0},   {ebtHideInactive, false, true, 0},   {ebtHideInactive, true, false, 1},
      {ebtHideUnselected, false, false, 0}, {ebtHideUnselected, false, true, 1}, {ebtNone, false, false, 1},
  };
  for (const TCase& c : cases) {
    TLayout l;
    l.AddButton(bkEllipsis, 0);
    l.style()->SetButtonTransparency(c.Transparency);
    // The point 50, 10 is inside the editor but away from the button at its right end, so it makes
    // the editor hot and not the button.
    l.Calculate(c.Hot ? TPoint{50, 10} : TPoint{-1, -1}, cebNone, {}, c.Focused);
    EXPECT_EQ(l.Info.ButtonCount(), c.Expected) << int(c.Transparency) << c.Focused << c.Hot;
  }
}

TEST(EditViewInfoTest, ButtonStatesFollowTheMouse) {
  TLayout l;
  l.style()->SetEditBorderStyle(ebsNone);
  l.AddButton(bkEllipsis, 20);
  // The button is 20 wide without a border around it, so it covers 180 to 200 and x = 190 hits it.
  l.Calculate(TPoint{190, 10});
  EXPECT_EQ(l.Info.ButtonAt(0)->State, ebsHot);
  EXPECT_EQ(l.Info.HotButton, 0);
  l.Calculate(TPoint{190, 10}, cebLeft, TShiftState{ssLeft});
  EXPECT_EQ(l.Info.ButtonAt(0)->State, ebsPressed);
  EXPECT_EQ(l.Info.PressedIndex, 0);
  EXPECT_TRUE(l.Info.MouseIsDown);
  // Held and dragged off: normal; released elsewhere: no longer hot.
  l.Calculate(TPoint{50, 10}, cebNone, TShiftState{ssLeft});
  EXPECT_EQ(l.Info.ButtonAt(0)->State, ebsNormal);
  l.Edit->GetOwnProperties()->GetButtons()->GetButton(0)->SetEnabled(false);
  l.Calculate(TPoint{190, 10});
  // The mouse is over the button again, but the disabled state wins over the hot one.
  EXPECT_EQ(l.Info.ButtonAt(0)->State, ebsDisabled);
}

TEST(EditViewInfoTest, ClientExtentFollowsBorderAndShadow) {
  TLayout l;
  l.style()->SetEditBorderStyle(ebsSingle);
  l.Calculate();
  EXPECT_EQ(l.Info.InnerRect, (TRect{1, 1, 199, 23}));
  l.style()->SetShadow(true);
  l.Calculate();
  // The single border takes 1 on each side; the shadow takes 3 more on the right and at the bottom
  // only: 199 - 3 = 196 and 23 - 3 = 20.
  EXPECT_EQ(l.Info.InnerRect, (TRect{1, 1, 196, 20}));
  EXPECT_TRUE(l.Info.ShadowOn);
  TLayout inplace(true);
  inplace.Calculate();
  // In place there is no border, so the inner rectangle is the whole area.
  EXPECT_EQ(inplace.Info.InnerRect, (TRect{0, 0, 200, 24}));
  EXPECT_EQ(inplace.Info.EditBorderStyle, ebsNone);
}

TEST(EditViewInfoTest, NegativeButtonWidthsReadAsAutomatic) {
  TLayout l;
  TuiEditButton* b = l.AddButton(bkEllipsis, -5);
  // The value read back is 0 rather than -5, while a positive width is kept as it is.
  EXPECT_EQ(b->GetWidth(), 0);
  b->SetWidth(20);
  EXPECT_EQ(b->GetWidth(), 20);
}

TEST(EditViewInfoTest, ADisabledNativeEditorTakesTheThemesDisabledFill) {
  TFakeThemeScope theme;
  if (!theme.Active()) GTEST_SKIP() << "no visual-styles library";
  TLayout l;
  l.style()->GetLookAndFeel()->SetNativeStyle(true);
  l.Edit->SetEnabled(false);
  std::unique_ptr<TuiCustomEditViewData> data = l.Edit->CreateViewData();
  // If the native style were not active, the colour check below would test the wrong path, so the
  // test stops here.
  ASSERT_TRUE(data->NativeStyle);
  data->CalculateLayout(l.Canvas.get(), TRect{0, 0, 200, 24}, TPoint{-1, -1}, cebNone, {}, &l.Info, false);
  // The edit theme keeps its disabled fill under another part and state since Windows Vista, so
  // both are chosen together.
  const Integer part = IsWinVistaOrLater ? EP_BACKGROUND : EP_EDITTEXT;
  const Integer state = IsWinVistaOrLater ? Integer(EBS_DISABLED) : Integer(ETS_DISABLED);
  COLORREF expected = 0;
  ASSERT_TRUE(SUCCEEDED(GetThemeColor(GetThemeForKind(dtkEdit), part, state, TMT_FILLCOLOR, expected)));
  // The expected colour is read from the active theme and not written down. BackColor may be a
  // system colour, so it is turned into plain RGB first.
  EXPECT_EQ(static_cast<COLORREF>(ColorToRGB(l.Info.BackColor)), expected);
}

TEST(EditViewInfoTest, EllipsisDotsGrowWithTheButton) {
  // The two widths lie on either side of the point where the dots grow.
  for (Integer width : {10, 12}) {
    TLayout l;
    l.style()->SetEditBorderStyle(ebsNone);
    l.AddButton(bkEllipsis, width);
    l.Calculate();
    // A white ground under a white button face leaves the dots as the only black pixels.
    FillSolidRect(l.Canvas.get(), TRect{0, 0, 200, 24}, clWhite);
    l.Info.PaintButtonFace(l.Canvas.get(), 0, false, clWhite, clBlack, l.Info.ButtonAt(0)->Bounds);
    Integer dotPixels = 0;
    for (Integer x = 200 - width; x < 200; ++x)
      for (Integer y = 0; y < 24; ++y) dotPixels += PixelAt(l.Bitmap, x, y) == RGBOf(clBlack);
    // Three dots of one pixel make 3; at width 12 each dot is 2 by 2, which makes 3 * 4 = 12.
    EXPECT_EQ(dotPixels, width > 11 ? 12 : 3) << width;
  }
}

}  // namespace

namespace {

// Moving from the text area onto a button repaints that button only.
TEST(EditViewInfoTest, AHotButtonRepaintsAlone) {
  TShownForm f(300, 100);
  auto* edit = new TTestEdit(f.Form);
  edit->GetStyle()->SetBorderStyle(cbsSingle);
  edit->GetStyle()->SetTransparentBorder(false);
  // Without this the editor could choose its own height and the 24 set below would not hold.
  edit->ApplyAutoSize(false);
  edit->SetBounds(10, 10, 200, 24);
  for (Integer i = 0; i < 2; ++i) {
    TuiEditButton* b = edit->Props()->GetButtons()->Add();
    b->SetKind(bkEllipsis);
    b->SetWidth(20);
  }
  edit->SetParent(f.Form);
  f.Show();
  // The editor turns hot on the first move; no messages run after it, so
  // the mouse tracker does not take the hot state back.
  edit->MouseMove(TShiftState{}, 50, 10);
  ::ValidateRect(edit->GetHandle(), nullptr);
  // The whole window has just been marked as valid, so an update region found later comes from the
  // second move alone. The pointer is read again after that move, which relies on the layout
  // keeping its button objects.
  TuiEditButtonViewInfo* target = edit->ViewInfo()->ButtonAt(1);
  const TRect bounds = target->Bounds;
  edit->MouseMove(TShiftState{}, bounds.Left + 5, 10);
  ASSERT_EQ(target->State, ebsHot);
  RECT update{};
  // Nonzero means that something is waiting to be painted, and the rectangle must be exactly that
  // of the button. FALSE leaves the background unerased.
  ASSERT_TRUE(::GetUpdateRect(edit->GetHandle(), &update, FALSE));
  EXPECT_EQ((TRect{update.left, update.top, update.right, update.bottom}), bounds);
}

// In place, a press right after a mouse activation counts as a double click
// unless it hits a button, and the context menu message is dropped.
TEST(EditViewInfoTest, InPlaceActivationByMouse) {
  TShownForm f(300, 100);
  auto* edit = new TTestEdit(f.Form, true);
  edit->SetBounds(10, 10, 200, 24);
  edit->SetParent(f.Form);
  f.Show();
  Integer doubleClicks = 0;
  edit->OnDblClick = [&](TObject*) { ++doubleClicks; };
  TuiCustomEditData* data = nullptr;
  // The editor sits at 10, 10 in the form, so 60, 20 there is the point 50, 10 in the editor that
  // the messages below use.
  edit->ActivateByMouse(TShiftState{ssLeft}, 60, 20, data);
  EXPECT_TRUE(edit->GetEditDataAttached());
  // While this timer runs, the next press counts as the second half of a double click.
  EXPECT_TRUE(edit->GetDblClickTimer()->GetEnabled());
  ::SendMessageA(edit->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 10));
  ::SendMessageA(edit->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(50, 10));
  EXPECT_EQ(doubleClicks, 1);
  // The double click has used up the waiting time, so another press would start afresh.
  EXPECT_FALSE(edit->GetDblClickTimer()->GetEnabled());
  bool popup = false;
  edit->OnContextPopup = [&](TObject*, TPoint, bool& Handled) {
    popup = true;
    Handled = true;
  };
  ::SendMessageA(edit->GetHandle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit->GetHandle()), MAKELPARAM(60, 30));
  // The handler would have set popup, so the message was dropped before it got that far.
  EXPECT_FALSE(popup);
}

}  // namespace
