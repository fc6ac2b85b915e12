// The drop-down popup window (frame, grip, resizing, close button, passed
// characters) and the drop-down editor's protocol (keys, close reasons,
// sizes kept for in-place cells).
#include <gtest/gtest.h>

#include <vector>

#include "Application.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiWindowUtils.h"
#include "uiComboBox.h"
#include "uiDropDownEdit.h"

using namespace editors_test;

namespace {

// A drop-down editor whose content is a fixed size.
class TSizedDropDown : public TuiCustomDropDownEdit {
 public:
  using TuiCustomDropDownEdit::TuiCustomDropDownEdit;
  // Tests change this between openings to make the popup too wide or too tall for the place where
  // it would normally go.
  TSize Content{120, 90};
  bool CanDropDown() override { return true; }
  void GetPopupContentSize(TSize& Size) override { Size = Content; }
};

struct TPopupFixture : public ::testing::Test {
  // Declared first, so the controller exists before the form and the editor and outlives them.
  TDefaultController Controller;
  TShownForm Shown{420, 320};
  TSizedDropDown* Edit = nullptr;

  void SetUp() override {
    Edit = new TSizedDropDown(Shown.Form);
    Edit->SetParent(Shown.Form);
    Edit->SetBounds(20, 20, 150, 21);
    Shown.Show();
  }
  TuiCustomEditPopupWindow* Popup() { return Edit->GetPopupWindow(); }
  // Pump lets queued messages run, so the checks after Open see the popup settled.
  void Open() {
    Edit->DropDown(true);
    Pump(20);
  }
  // Client coordinates of the popup.
  void Send(UINT Msg, Integer X, Integer Y) {
    // Windows reports the buttons as they are after the event: a release carries no button, while
    // a press and each move of a drag carry the left one.
    WPARAM keys = Msg == WM_LBUTTONUP ? 0 : MK_LBUTTON;
    // The message is sent, not posted, so it has been handled when this returns. The coordinates
    // are packed as 16-bit words, which keeps negative ones such as -600 intact for the receiver.
    SendMessageA(Popup()->GetHandle(), Msg, keys, MAKELPARAM(static_cast<short>(X), static_cast<short>(Y)));
  }
  // The halfway move makes the drag arrive in two steps. From (100, 100) to (-600, -600) the first
  // move goes to (-250, -250).
  void Drag(const TPoint& From, const TPoint& To) {
    Send(WM_LBUTTONDOWN, From.X, From.Y);
    Send(WM_MOUSEMOVE, (From.X + To.X) / 2, (From.Y + To.Y) / 2);
    Send(WM_MOUSEMOVE, To.X, To.Y);
    Send(WM_LBUTTONUP, To.X, To.Y);
    Pump();
  }
  TPoint GripCentre() {
    // Read from the current layout on each call, because the grip moves with every resize.
    const TRect g = Popup()->ViewInfo()->GripHitRect;
    return TPoint{(g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2};
  }
};

TEST(DropDownPopupViewInfo, FrameWidthsAndExtents) {
  TuiCustomEditPopupWindowViewInfo vi;
  const struct {
    TuiEditPopupBorderStyle Style;
    bool Native;
    Integer Width;
  } frames[] = {{epbsFrame3D, false, 4}, {epbsFlat, false, 2}, {epbsSingle, false, 1}, {epbsFrame3D, true, 1}};
  for (const auto& f : frames) {
    vi.FrameStyle = f.Style;
    vi.NativeLook = f.Native;
    EXPECT_EQ(vi.FrameWidth(true), f.Width) << f.Style << f.Native;
  }
  // Client edge, shadow and a bottom panel with its separator line.
  vi.FrameStyle = epbsSingle;
  vi.NativeLook = false;
  vi.HasClientEdge = true;
  vi.HasShadow = true;
  vi.HasSysPanel = true;
  // The corner number decides where the system panel goes. Corners 2 and 3 are bottom left and
  // bottom right; those below 2 are at the top.
  vi.GripCorner = 3;
  TRect e;
  vi.GetBorderExtents(e);
  const Integer panel = std::max(GetSystemMetrics(SM_CYHSCROLL), GetSystemMetrics(SM_CYSIZE));
  // The 3 on the left and top is the single frame line plus 2 for the client edge. The shadow adds
  // 3 on the right and bottom, and the panel with its separator line is added at the bottom
  // because the grip is there.
  EXPECT_EQ(e, (TRect{3, 3, 3 + 3, 3 + 3 + panel + 1}));
  vi.GripCorner = 1;
  vi.GetBorderExtents(e);
  // With a top corner the panel moves to the top extent, while the shadow stays at the bottom.
  EXPECT_EQ(e.Top, 3 + panel + 1);
  EXPECT_EQ(e.Bottom, 3 + 3);
}

TEST_F(TPopupFixture, GripFacesAwayFromTheEditor) {
  Edit->Properties()->SetPopupSizeable(true);
  Edit->Properties()->SetPopupSysPanelStyle(true);
  Open();
  ASSERT_TRUE(Edit->IsPopupVisible());
  TuiCustomEditPopupWindowViewInfo* vi = Popup()->ViewInfo();
  // There is room below and to the right, so the popup hangs from the editor's lower left and the
  // grip sits at the free corner, bottom right.
  EXPECT_EQ(vi->GripCorner, 3);
  EXPECT_EQ(vi->GripHitRect.Right, vi->FrameInnerRect.Right);
  EXPECT_EQ(vi->GripHitRect.Bottom, vi->FrameInnerRect.Bottom);
  Edit->DropDown(false);

  // Pushed against the work area's right edge: the grip goes left.
  const TRect work = GetMonitorWorkAreaAt(TPoint{0, 0});
  // The form is 200 wide and ends at the work area's right edge, so 400 pixels of content cannot
  // fit to the right of the editor. The popup is shifted left until its right edge meets the
  // limit.
  Shown.Form->SetBounds(work.Right - 200, 20, 200, 300);
  Edit->Content = TSize{400, 90};
  Pump(20);
  Open();
  EXPECT_EQ(Popup()->GetLeft() + Popup()->GetWidth(), work.Right);
  EXPECT_EQ(Popup()->ViewInfo()->GripCorner, 2);
  Edit->DropDown(false);

  // No room below: above the editor, grip and panel at the top; a shadow
  // moves the popup 3 down.
  Shown.Form->SetBounds(20, work.Bottom - 120, 400, 120);
  // The form occupies the last 120 pixels of the work area, so 300 pixels of content cannot fit
  // below the editor.
  Edit->Content = TSize{120, 300};
  Edit->Style()->SetShadow(true);
  Pump(20);
  Open();
  ASSERT_TRUE(Edit->IsPopupVisible());
  vi = Popup()->ViewInfo();
  EXPECT_LT(vi->GripCorner, 2);
  EXPECT_EQ(vi->GripHitRect.Top, vi->FrameInnerRect.Top);
  // The content has to begin under the panel once the panel is at the top.
  EXPECT_GE(vi->ClientArea.Top, vi->GripHitRect.Bottom);
  TRect owner;
  Edit->GetOwnerRect(owner);
  // The owner rectangle is in the form's client coordinates, while the popup's position is in
  // screen coordinates, so it is converted before the two are compared.
  const TPoint ownerTop = Shown.Form->ClientToScreen(owner.TopLeft());
  EXPECT_EQ(Popup()->GetTop() + Popup()->GetHeight(), ownerTop.Y + 3);
}

TEST_F(TPopupFixture, ResizeKeepsItsLimits) {
  Edit->Properties()->SetPopupSizeable(true);
  Edit->Properties()->SetPopupSysPanelStyle(true);
  Edit->Properties()->SetPopupMinWidth(140);
  Edit->Properties()->SetPopupMinHeight(110);
  Open();
  ASSERT_TRUE(Edit->IsPopupVisible());
  // Kept for the whole test: the later checks compare the left and top with it, as a bottom-right
  // grip must leave that corner in place.
  const TRect before = Popup()->GetBoundsRect();

  // The top edge faces the editor: dragging it changes nothing.
  Drag(TPoint{Popup()->GetWidth() / 2, 0}, TPoint{Popup()->GetWidth() / 2, -40});
  EXPECT_EQ(Popup()->GetBoundsRect(), before);

  // Shrinking stops at the minimum sizes.
  Drag(GripCentre(), TPoint{-600, -600});
  TSize m;
  Popup()->GetMinSize(m);
  // The popup has a minimum of its own besides the one in the properties, and the larger of the
  // two wins.
  EXPECT_EQ(Popup()->GetWidth(), std::max<Integer>(140, m.cx));
  EXPECT_EQ(Popup()->GetHeight(), std::max<Integer>(110, m.cy));
  EXPECT_EQ(Popup()->GetLeft(), before.Left);
  EXPECT_EQ(Popup()->GetTop(), before.Top);
  EXPECT_TRUE(Edit->GetPopupResized());
  // A standalone editor keeps the size in its properties.
  EXPECT_EQ(Edit->Properties()->GetPopupWidth(), Popup()->GetWidth());
  EXPECT_EQ(Edit->Properties()->GetPopupHeight(), Popup()->GetHeight());

  // Growing stops at the work area.
  Drag(GripCentre(), TPoint{6000, 6000});
  // The work area is looked up at the popup's own corner, so it is that of the monitor the popup
  // is on.
  const TRect work = GetMonitorWorkAreaAt(TPoint{Popup()->GetLeft(), Popup()->GetTop()});
  EXPECT_EQ(Popup()->GetLeft() + Popup()->GetWidth(), work.Right);
  EXPECT_EQ(Popup()->GetTop() + Popup()->GetHeight(), work.Bottom);
  EXPECT_EQ(Popup()->GetLeft(), before.Left);
}

TEST_F(TPopupFixture, CloseButtonClosesOnlyWhenReleasedOnIt) {
  Edit->Properties()->SetPopupSysPanelStyle(true);
  // The handlers capture these locals by reference, and the fixture's editor outlives the test
  // body. The popup therefore has to be closed before the body ends.
  std::vector<Integer> reasons;
  Edit->Properties()->OnPopupClosed = [&](TObject*, Integer Reason) { reasons.push_back(Reason); };
  bool allow = false;
  Edit->Properties()->OnCloseQuery = [&](TObject* Sender, bool& CanClose) {
    EXPECT_EQ(Sender, Edit);
    CanClose = allow;
  };
  Open();
  ASSERT_TRUE(Edit->IsPopupVisible());
  const TRect b = Popup()->ViewInfo()->CloseButtonRect;
  // An empty rectangle would make the presses below miss, so the test stops here without a button.
  ASSERT_GT(b.Width(), 0);
  const TPoint on{(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2};

  Send(WM_LBUTTONDOWN, on.X, on.Y);
  // The glyph is in state 3 while the button is held down and goes back to 1 after a release
  // elsewhere.
  EXPECT_EQ(Popup()->ViewInfo()->CloseGlyphState, 3);
  Send(WM_LBUTTONUP, b.Right + 30, on.Y);
  EXPECT_TRUE(Edit->IsPopupVisible());
  EXPECT_EQ(Popup()->ViewInfo()->CloseGlyphState, 1);

  Send(WM_LBUTTONDOWN, on.X, on.Y);
  Send(WM_LBUTTONUP, on.X, on.Y);
  EXPECT_TRUE(Edit->IsPopupVisible()) << "the close query refused";

  allow = true;
  Send(WM_LBUTTONDOWN, on.X, on.Y);
  Send(WM_LBUTTONUP, on.X, on.Y);
  EXPECT_FALSE(Edit->IsPopupVisible());
  // Just one reason: neither the release beside the button nor the refused close reported
  // anything.
  EXPECT_EQ(reasons, std::vector<Integer>{crUnknown});
}

TEST_F(TPopupFixture, PostedCharacterReachesTheFocusedControlOfAnOpenPopup) {
  Edit->Properties()->SetImmediateDropDown(false);
  Edit->SetFocus();
  Open();
  ASSERT_TRUE(Edit->IsPopupVisible());
  // Posted, so the character waits in the queue until Pump runs and is then handed from the popup
  // to the editor.
  PostMessageA(Popup()->GetHandle(), UI_DROPDOWN_PASSCHAR, 'k', 0);
  Pump(20);
  EXPECT_EQ(Edit->GetText(), "k");
  Edit->DropDown(false);
  // The popup's window still exists after closing and receives the message, but a closed popup
  // passes no character on.
  PostMessageA(Popup()->GetHandle(), UI_DROPDOWN_PASSCHAR, 'z', 0);
  Pump(20);
  EXPECT_EQ(Edit->GetText(), "k");
}

TEST_F(TPopupFixture, ModalResultPicksTheCloseReason) {
  std::vector<Integer> reasons;
  Edit->Properties()->OnPopupClosed = [&](TObject*, Integer Reason) { reasons.push_back(Reason); };
  for (TModalResult result : {mrOk, mrCancel, mrNone}) {
    Open();
    ASSERT_TRUE(Edit->IsPopupVisible());
    // The modal result must be set before CloseUp, which turns it into the reason: mrOk gives
    // crEnter, mrCancel gives crCancel and mrNone gives crUnknown.
    Popup()->SetModalResult(result);
    Popup()->CloseUp();
    EXPECT_FALSE(Edit->IsPopupVisible());
  }
  EXPECT_EQ(reasons, (std::vector<Integer>{crEnter, crCancel, crUnknown}));
}

// The popup takes its form's alpha blending and transparent colour, and
// drops both with the form.
TEST_F(TPopupFixture, PopupTakesTheFormsLayeredLook) {
  TCustomForm* form = Shown.Form;
  form->SetAlphaBlend(true);
  form->SetAlphaBlendValue(200);
  form->SetTransparentColor(true);
  form->SetTransparentColorValue(clFuchsia);
  // The popup takes over the form's settings as it opens, so the form is set up first and the
  // popup is closed and reopened for each change below.
  Open();
  ASSERT_TRUE(Edit->IsPopupVisible());
  // The handle is kept across the closings, so the later checks rely on the popup reusing its
  // window.
  HWND w = Popup()->GetHandle();
  EXPECT_NE(GetWindowLongPtrA(w, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(w, &key, &alpha, &flags));
  EXPECT_EQ(key, RGB(255, 0, 255));
  EXPECT_EQ(alpha, 200);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA | LWA_COLORKEY));
  Edit->DropDown(false);
  Pump();
  form->SetAlphaBlend(false);
  Open();
  ASSERT_TRUE(GetLayeredWindowAttributes(w, &key, &alpha, &flags));
  // With blending off the window stays layered, but only the colour key applies.
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY));
  Edit->DropDown(false);
  Pump();
  form->SetTransparentColor(false);
  Open();
  // Once the form uses neither effect, the layered style itself has to go.
  EXPECT_EQ(GetWindowLongPtrA(w, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
}

TEST(DropDownEditProperties, SizesGlyphAndAlignment) {
  TDefaultController controller;
  TShownForm shown;
  auto* edit = new TSizedDropDown(shown.Form);
  TuiCustomDropDownEditProperties* p = edit->Properties();
  ASSERT_EQ(p->GetButtons()->GetCount(), 1);
  EXPECT_EQ(p->GetButtons()->GetButton(0)->GetKind(), bkDown);

  // Negative sizes become 0.
  p->SetPopupWidth(-5);
  EXPECT_EQ(p->GetPopupWidth(), 0);
  p->SetPopupWidth(80);
  p->SetPopupMinWidth(120);
  // Raising the minimum lifts a smaller width already set: 80 becomes 120.
  EXPECT_EQ(p->GetPopupWidth(), 120);
  p->SetPopupWidth(0);
  p->SetPopupMinWidth(200);
  EXPECT_EQ(p->GetPopupWidth(), 0) << "0 stays the editor's width";
  p->SetPopupMinHeight(-3);
  EXPECT_EQ(p->GetPopupMinHeight(), 0);
  p->SetPopupHeight(50);
  p->SetPopupMinHeight(70);
  // The height follows the same rule: 50 is lifted to 70.
  EXPECT_EQ(p->GetPopupHeight(), 70);

  TBitmap glyph(8, 8, pf24bit);
  p->SetButtonGlyph(&glyph);
  // A glyph switches the button's kind, and null brings back the standard arrow kind.
  EXPECT_EQ(p->GetButtons()->GetButton(0)->GetKind(), bkGlyph);
  p->SetButtonGlyph(nullptr);
  EXPECT_EQ(p->GetButtons()->GetButton(0)->GetKind(), bkDown);

  const struct {
    TAlignment Alignment;
    TuiPopupXAlign Horz;
  } alignments[] = {{taRightJustify, pxaRight}, {taCenter, pxaCenter}, {taLeftJustify, pxaLeft}};
  for (const auto& a : alignments) {
    p->SetPopupAlignment(a.Alignment);
    EXPECT_EQ(p->GetPopupAlignment(), a.Alignment);
    EXPECT_EQ(p->GetDropAlignHorz(), a.Horz);
  }
}

TEST_F(TPopupFixture, PopupWidthZeroTakesTheEditorsWidth) {
  // With automatic sizing off, the size comes from the properties and not from the 120 by 90
  // content.
  Edit->Properties()->SetPopupAutoSize(false);
  Edit->Properties()->SetPopupHeight(60);
  Open();
  ASSERT_TRUE(Edit->IsPopupVisible());
  TRect owner;
  Edit->GetOwnerRect(owner);
  EXPECT_EQ(Popup()->GetWidth(), owner.Width());
  EXPECT_EQ(Popup()->GetHeight(), 60);
  Edit->DropDown(false);
  Edit->Properties()->SetPopupWidth(230);
  Open();
  EXPECT_EQ(Popup()->GetWidth(), 230);
}

TEST_F(TPopupFixture, InitPopupFailureLeavesThePopupClosed) {
  // The handler throws in the middle of opening. The exception reaches the caller of DropDown, and
  // the popup must be left neither visible nor marked as initialized.
  Edit->Properties()->OnInitPopup = [](TObject*) { throw EuiEditError("no"); };
  EXPECT_THROW(Edit->DropDown(true), EuiEditError);
  Pump(10);
  EXPECT_FALSE(Edit->IsPopupVisible());
  EXPECT_FALSE(Edit->IsPopupInitialized());
  Edit->Properties()->OnInitPopup = nullptr;
  // Opening again succeeds once the handler is gone, which shows that the failed attempt left no
  // half-open state behind.
  Open();
  EXPECT_TRUE(Edit->IsPopupVisible());
}

// An in-place editor in a cell: a resized popup reopens at its stored size.
TEST(DropDownEditInplace, ResizedPopupReopensAtItsStoredSize) {
  TDefaultController controller;
  TShownForm shown(420, 320);
  // The second argument makes this an in-place editor, which keeps a resized popup's size in the
  // cell's data.
  auto* edit = new TSizedDropDown(shown.Form, true);
  edit->SetParent(shown.Form);
  edit->SetBounds(20, 20, 150, 21);
  edit->Properties()->SetPopupSizeable(true);
  edit->Properties()->SetPopupSysPanelStyle(true);
  edit->Properties()->SetPopupAutoSize(false);
  edit->Properties()->SetImmediatePopup(false);
  shown.Show();
  TuiCustomEditData* cell = nullptr;
  // The pointer is passed by reference: given null, the editor creates the data object. It belongs
  // to the test, which deletes it at the end.
  edit->AttachEditData(cell);
  ASSERT_NE(cell, nullptr);
  edit->DropDown(true);
  Pump(20);
  TuiCustomEditPopupWindow* popup = edit->GetPopupWindow();
  ASSERT_TRUE(edit->IsPopupVisible());
  const TRect g = popup->ViewInfo()->GripHitRect;
  const TPoint from{(g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2};
  HWND w = popup->GetHandle();
  // The drag is sent straight to the window: 70 pixels to the right and 50 down from the middle of
  // the grip.
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.X, from.Y));
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.X + 70, from.Y + 50));
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(from.X + 70, from.Y + 50));
  const TSize resized{popup->GetWidth(), popup->GetHeight()};
  auto* data = static_cast<TuiCustomDropDownEditData*>(cell);
  EXPECT_TRUE(data->PopupSized);
  // The size goes into the cell's data, so other cells sharing the editor's properties are not
  // affected. A standalone editor writes it to the properties instead.
  EXPECT_EQ(data->StoredWidth, resized.cx);
  EXPECT_EQ(data->StoredHeight, resized.cy);
  EXPECT_EQ(edit->Properties()->GetPopupWidth(), 0) << "in place the properties keep theirs";
  edit->DeactivateInplace();
  EXPECT_FALSE(edit->IsPopupVisible());

  // Attaching the same data again brings back the resized flag, and the next drop-down uses the
  // stored size.
  edit->AttachEditData(cell);
  EXPECT_TRUE(edit->GetPopupResized());
  edit->DropDown(true);
  Pump(20);
  EXPECT_EQ(popup->GetWidth(), resized.cx);
  EXPECT_EQ(popup->GetHeight(), resized.cy);
  edit->DropDown(false);

  // Turning sizing off forgets the stored size.
  edit->Properties()->SetPopupSizeable(false);
  EXPECT_FALSE(edit->GetPopupResized());
  edit->Properties()->SetPopupHeight(60);
  edit->DropDown(true);
  Pump(20);
  // The height from the properties counts again, since the stored size no longer overrides it.
  EXPECT_EQ(popup->GetHeight(), 60);
  edit->DropDown(false);
  delete cell;
}

// An in-place editor's popup drops from the cell its host gives; standalone,
// or without a cell, from the editor's inner control.
TEST(DropDownEditInplace, PopupDropsFromTheHostsCell) {
  TDefaultController controller;
  TShownForm shown(420, 320);
  TuiInplaceLayout cell;
  cell.Rect = TRect{-10, -2, 200, 30};
  for (bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace);
    auto* edit = new TSizedDropDown(shown.Form, inPlace);
    edit->SetParent(shown.Form);
    edit->SetBounds(20, 20, 150, 21);
    edit->Properties()->SetPopupAutoSize(false);
    edit->Properties()->SetPopupHeight(60);
    shown.Show();
    TRect own;
    // Taken before the cell is given, as the value that a standalone editor must still return
    // afterwards.
    edit->GetOwnerRect(own);
    edit->SetInplaceRects(cell, false);
    TRect r;
    edit->GetOwnerRect(r);
    // The cell is relative to the editor, which sits at (20, 20): left -10 gives 10, top -2 gives
    // 18, right 200 gives 220 and bottom 30 gives 50. A standalone editor ignores the cell.
    EXPECT_EQ(r, (inPlace ? TRect{10, 18, 220, 50} : own));
    edit->DropDown(true);
    Pump(20);
    ASSERT_TRUE(edit->IsPopupVisible());
    // The popup hangs from the rectangle's lower left corner and takes its width, 210 for the
    // cell.
    const TPoint below = shown.Form->ClientToScreen(TPoint{r.Left, r.Bottom});
    EXPECT_EQ(edit->GetPopupWindow()->GetLeft(), below.X);
    EXPECT_EQ(edit->GetPopupWindow()->GetTop(), below.Y);
    EXPECT_EQ(edit->GetPopupWindow()->GetWidth(), r.Width());
    edit->DropDown(false);
    // Removed so that the next pass puts its editor in the same place on an empty form.
    delete edit;
  }
}

// ---------------------------------------------------------------- keys and close reasons

struct TComboKeys : public ::testing::Test {
  TDefaultController Controller;
  TShownForm Shown{420, 320};
  TuiComboBox* Combo = nullptr;
  // A second control that can take the focus, so that Tab has somewhere to go.
  TuiTextEdit* Other = nullptr;
  std::vector<Integer> Reasons;

  void SetUp() override {
    Combo = new TuiComboBox(Shown.Form);
    Combo->SetParent(Shown.Form);
    Combo->SetBounds(20, 20, 150, 21);
    for (const char* s : {"Alpha", "Beta", "Gamma"}) Combo->Properties()->GetItems()->Add(s);
    Combo->Properties()->SetImmediateDropDown(false);
    Combo->Properties()->OnPopupClosed = [this](TObject*, Integer Reason) { Reasons.push_back(Reason); };
    Other = new TuiTextEdit(Shown.Form);
    Other->SetParent(Shown.Form);
    Other->SetBounds(20, 200, 150, 21);
    Shown.Show();
    // The focus is set only after the form is shown, as a hidden window cannot take it.
    Combo->SetFocus();
    Pump(10);
  }
  void Key(Word K, TShiftState Shift = {}) {
    // KeyDown can change K, and an editor that consumes a key sets it to 0. Keeping K in LastKey
    // afterwards lets a test check this.
    Combo->KeyDown(K, Shift);
    Pump(20);
    LastKey = K;
  }
  Word LastKey = 0;
};

TEST_F(TComboKeys, F4OpensAndClosesTakingTheHighlight) {
  Key(VK_F4);
  ASSERT_TRUE(Combo->IsPopupVisible());
  EXPECT_EQ(LastKey, 0);
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(Combo->GetText(), "") << "only the highlight moves while the list is open";
  Key(VK_F4);
  EXPECT_FALSE(Combo->IsPopupVisible());
  // The first Down highlights Alpha and the second Beta; closing with F4 writes the highlighted
  // item to the text.
  EXPECT_EQ(Combo->GetText(), "Beta");
  Key(VK_DOWN, TShiftState{ssAlt});
  EXPECT_TRUE(Combo->IsPopupVisible());
  Key(VK_UP, TShiftState{ssAlt});
  EXPECT_FALSE(Combo->IsPopupVisible());
  // F4 and Alt+Up both count as an ordinary close, giving one entry each.
  EXPECT_EQ(Reasons, (std::vector<Integer>{crClose, crClose}));
}

TEST_F(TComboKeys, EscapeTakesNothingAndConsumesTheKey) {
  Key(VK_F4);
  Key(VK_DOWN);
  Key(VK_ESCAPE);
  EXPECT_FALSE(Combo->IsPopupVisible());
  EXPECT_EQ(LastKey, 0);
  EXPECT_EQ(Combo->GetText(), "");
  // The highlight was on Alpha, yet the text stays empty, because a cancelled close discards it.
  EXPECT_EQ(Combo->GetCloseReason(), crCancel);
  EXPECT_EQ(Reasons, std::vector<Integer>{crCancel});
}

TEST_F(TComboKeys, EnterTakesTheItemUnlessEditingIsRefused) {
  bool allow = false;
  // The handler reads allow by reference, so changing the variable later is enough to permit
  // editing.
  Combo->OnEditing = [&](TObject*, bool& CanEdit) { CanEdit = allow; };
  Key(VK_F4);
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_FALSE(Combo->IsPopupVisible());
  EXPECT_EQ(Combo->GetText(), "");
  allow = true;
  Key(VK_F4);
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_FALSE(Combo->IsPopupVisible());
  EXPECT_EQ(Combo->GetText(), "Alpha");
  // When editing is refused, Enter still closes the list but reports a cancel; only the accepted
  // one reports crEnter.
  EXPECT_EQ(Reasons, (std::vector<Integer>{crCancel, crEnter}));
}

TEST_F(TComboKeys, TabTakesTheSelectionOnlyWithPostPopupValueOnTab) {
  Key(VK_F4);
  Key(VK_DOWN);
  Key(VK_TAB);
  EXPECT_FALSE(Combo->IsPopupVisible());
  EXPECT_EQ(Combo->GetText(), "") << "focus loss drops the selection";
  EXPECT_TRUE(Other->Focused());

  // Tab moved the focus to the other control, so it has to come back before keys can be tried
  // again.
  Combo->SetFocus();
  Pump(10);
  Combo->Properties()->SetPostPopupValueOnTab(true);
  Key(VK_F4);
  Key(VK_DOWN);
  Key(VK_TAB);
  EXPECT_FALSE(Combo->IsPopupVisible());
  EXPECT_EQ(Combo->GetText(), "Alpha");
  // Without the option the list closes because the focus leaves, which reports crUnknown. With it,
  // Tab takes the item first and reports crTab.
  EXPECT_EQ(Reasons, (std::vector<Integer>{crUnknown, crTab}));
}

// While the list is open neither the editor nor its inner edit shows a hint.
TEST_F(TComboKeys, NoHintsWhileTheListIsOpen) {
  Combo->SetHint("Pick one");
  Combo->SetShowHint(true);
  // The inner edit is a control of its own and gets its own hint request, so both have to refuse.
  TWinControl* inner = Combo->GetInnerEdit()->GetControl();
  auto refused = [](TControl* C) {
    THintInfo info;
    info.HintControl = C;
    info.CursorPos = TPoint{2, 2};
    // A non-zero answer to CM_HINTSHOW tells the application not to show the hint.
    return C->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
  };
  EXPECT_FALSE(refused(Combo));
  EXPECT_FALSE(refused(inner));
  Key(VK_F4);
  ASSERT_TRUE(Combo->IsPopupVisible());
  EXPECT_TRUE(refused(Combo));
  EXPECT_TRUE(refused(inner));
  Key(VK_ESCAPE);
  EXPECT_FALSE(refused(Combo));
  EXPECT_FALSE(refused(inner));
}

}  // namespace
