/*
 * Drives an inner list box by sending it window messages and then reads its selection, search
 * text, events and scroll bars. The list sits in a container control, which counts its clicks and
 * is the one that drags. Typed letters gather into a search text until a pause ends it, and the
 * pause is measured on a clock that the tests set themselves. The last test uses a shown form,
 * because it compares the mirror scroll bars with the native ones.
 */
#include "uiInnerListBox.h"

#include <gtest/gtest.h>

#include "DragObjects.h"
#include "ui/editors/tests/EditorsSeamsStandIn.h"
#include "ui/editors/tests/EditorsTestControls.h"
#include "ui/editors/tests/EditorsTestSupport.h"

using namespace editors_test;

namespace {

// A list of fruit in a container on a form that is not shown (list boxes
// search and lay out without being seen); the clock is the test's.
struct TFruitList {
  // Members are built in this order and destroyed in reverse, so the default controller is there
  // before the form and outlives it.
  TDefaultController Def;
  TShownForm Form;
  // Created with the form as its owner; this struct does not delete it or the list inside it.
  TListContainer* Container;
  TuiInnerListBox* List;
  TEditorsSeamsStandIn Seams;
  TFruitList() {
    Seams.Now = 1000;
    Container = new TListContainer(Form.Form);
    Container->SetBounds(10, 10, 150, 120);
    Container->SetParent(Form.Form);
    List = Container->List;
    for (const char* s : {"apple", "abacus", "abdomen", "banana", "cherry"}) List->GetItems()->Add(s);
    Container->HandleNeeded();
  }
  // At is an absolute time in milliseconds, not a step, and is set before the letter arrives. The
  // cast keeps characters above 127 from turning into huge sign-extended values.
  void Type(char C, Cardinal At) {
    Seams.Now = At;
    List->Perform(WM_CHAR, static_cast<unsigned char>(C), 0);
  }
};

TEST(UiInnerListBox, TypedLettersSearchUntilAPause) {
  TFruitList f;
  EXPECT_EQ(f.List->GetAutoCompleteDelay(), 500u);
  f.Type('a', 1000);
  EXPECT_EQ(f.List->GetItemIndex(), 0);
  f.Type('b', 1100);
  EXPECT_EQ(f.List->GetSearchText(), "ab");
  EXPECT_EQ(f.List->GetItemIndex(), 1) << "the first item starting with ab";
  // At 1599 only 499 ms have passed since the last letter, just under the delay of 500, so the
  // search goes on as "abd". The next letter comes 501 ms later and starts afresh.
  f.Type('d', 1599);
  EXPECT_EQ(f.List->GetItemIndex(), 2);
  // One click for each of the three letters that found an item.
  EXPECT_EQ(f.Container->Clicks, 3);
  f.Type('b', 2100);
  EXPECT_EQ(f.List->GetSearchText(), "b") << "a pause starts a new search";
  EXPECT_EQ(f.List->GetItemIndex(), 3);
  // Only 100 ms after the "b", so this looks for "bz", which no item starts with.
  f.Type('z', 2200);
  EXPECT_EQ(f.List->GetItemIndex(), 3) << "no match leaves the selection";
}

TEST(UiInnerListBox, BackspaceAndTheKeysThatStay) {
  TFruitList f;
  f.Type('c', 1000);
  EXPECT_EQ(f.List->GetItemIndex(), 4);
  // The count is kept to show that the Backspace itself adds exactly one click.
  const Integer clicks = f.Container->Clicks;
  f.Type('\b', 1100);
  EXPECT_EQ(f.List->GetSearchText(), "");
  EXPECT_EQ(f.List->GetItemIndex(), 0) << "an empty search selects the first item";
  EXPECT_EQ(f.Container->Clicks, clicks + 1);

  // A letter used for the search comes back as 0, so nothing further down handles it again;
  // Backspace, Enter and Escape come back unchanged.
  struct TCase {
    char In, Out;
  };
  const TCase cases[] = {{'a', 0}, {'\b', '\b'}, {'\r', '\r'}, {27, 27}};
  for (const TCase& k : cases) {
    char key = k.In;
    // A step of 1000 is longer than the delay, so no case continues the search of the one before.
    f.Seams.Now += 1000;
    f.List->HandleKeyPressSearch(key);
    EXPECT_EQ(key, k.Out) << int(k.In);
  }
  f.List->SetAutoComplete(false);
  char key = 'b';
  f.List->HandleKeyPressSearch(key);
  EXPECT_EQ(key, 'b') << "no search without AutoComplete";
}

TEST(UiInnerListBox, TabNeverReachesTheListBox) {
  TFruitList f;
  Integer presses = 0, ups = 0;
  f.List->OnKeyPress = [&](TObject*, char& Key) { ++presses; };
  f.List->OnKeyUp = [&](TObject*, Word& Key, TShiftState) { ++ups; };
  f.List->Perform(WM_CHAR, '\t', 0);
  f.List->Perform(WM_KEYUP, VK_TAB, 0);
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(ups, 0);
  // An ordinary key shows that the handlers are connected, so the zeros above mean something.
  // WM_KEYUP carries a key code, which for a letter is its capital.
  f.List->Perform(WM_CHAR, 'x', 0);
  f.List->Perform(WM_KEYUP, 'X', 0);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(ups, 1);
  // Both flags ask the dialog code to leave characters and Tab to this window instead of acting on
  // them.
  const LRESULT code = f.List->Perform(WM_GETDLGCODE);
  EXPECT_TRUE(code & DLGC_WANTCHARS);
  EXPECT_TRUE(code & DLGC_WANTTAB);
}

TEST(UiInnerListBox, DraggingASelectionKeepsIt) {
  TFruitList f;
  f.List->SetMultiSelect(true);
  f.Container->SetDragMode(dmAutomatic);
  EXPECT_EQ(f.List->GetDragMode(), dmAutomatic);
  f.List->SetSelected(1, true);
  f.List->SetSelected(2, true);
  // Presses 5 pixels in from the item's left edge at half its height; the mouse pointer itself is
  // not moved.
  auto clickAt = [&](Integer Index) {
    const TRect r = f.List->ItemRect(Index);
    f.List->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(r.Left + 5, (r.Top + r.Bottom) / 2));
  };
  // A plain click in a multi-select list would drop the rest of the selection; on a selected item
  // it has to start the drag and keep both.
  clickAt(1);
  EXPECT_EQ(DragControl(), f.Container) << "the container drags";
  EXPECT_TRUE(f.List->GetSelected(1));
  EXPECT_TRUE(f.List->GetSelected(2));
  EXPECT_FALSE(f.List->GetSelected(0));
  EXPECT_EQ(f.List->GetDragMode(), dmAutomatic) << "restored";
  // Drag and button press are both ended here, or the next click would come in the middle of them.
  CancelDrag();
  f.List->Perform(WM_LBUTTONUP, 0, 0);

  clickAt(4);  // not selected: the list box's own click, then the drag
  EXPECT_EQ(DragControl(), f.Container);
  CancelDrag();
  f.List->Perform(WM_LBUTTONUP, 0, 0);
  // The click on an item outside the selection replaced it: 4 is in, 1 is out.
  EXPECT_TRUE(f.List->GetSelected(4));
  EXPECT_FALSE(f.List->GetSelected(1));
}

TEST(UiInnerListBox, SelectedItemsDrawHighlighted) {
  TFruitList f;
  f.List->SetStyle(lbOwnerDrawFixed);
  std::vector<std::pair<TColor, TColor>> drawn;
  // Notes the colours found on the canvas when the handler starts, which are the ones the list box
  // chose for the item's state.
  f.List->OnDrawItem = [&](TWinControl*, Integer, TRect, TOwnerDrawState) {
    drawn.push_back({f.List->GetCanvas()->GetBrush()->GetColor(), f.List->GetCanvas()->GetFont()->GetColor()});
  };
  TBitmap bmp(100, 20, pf24bit);
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_LISTBOX;
  dis.itemID = 1;
  // The item is drawn into a bitmap, so the form need not be visible.
  dis.hDC = bmp.GetCanvas()->GetHandle();
  dis.rcItem = RECT{0, 0, 100, 16};
  dis.itemState = ODS_SELECTED;
  f.List->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
  dis.itemState = 0;
  f.List->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], std::make_pair(TColor(clHighlight), TColor(clHighlightText)));
  EXPECT_EQ(drawn[1].first, f.List->GetColor());
  dis.itemID = static_cast<UINT>(-1);  // no item: the rectangle is filled
  f.List->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
  // The handler is not called for the missing item, so the count stays at 2.
  EXPECT_EQ(drawn.size(), 2u);
}

TEST(UiInnerListBox, MirrorBarsCoverTheNativeOnes) {
  if (!HasGetScrollBarInfo()) GTEST_SKIP() << "no GetScrollBarInfo";
  TDefaultController def;
  TShownForm f;
  auto* c = new TListContainer(f.Form);
  c->SetBounds(10, 10, 150, 120);
  c->SetParent(f.Form);
  // A hundred rows and a scroll width of 500 are more than a control of 150 by 120 can show, so
  // both native bars appear.
  c->AddItems(100);
  c->List->SetScrollWidth(500);
  // Alone, without a parent control: no mirror bars.
  auto* alone = new TuiInnerListBox(f.Form);
  alone->SetBounds(200, 10, 100, 80);
  // This sets a parent window but no parent control, so the mirror bars have nothing to be placed
  // on.
  alone->SetParentWindow(f.Form->GetHandle());
  for (int i = 0; i < 100; ++i) alone->GetItems()->Add("Row " + std::to_string(i));
  f.Show();

  alone->UpdateScrollBars();
  EXPECT_FALSE(alone->GetVertBar()->GetVisible());
  EXPECT_EQ(alone->GetVertBar()->GetBoundsRect(), TRect{});
  EXPECT_EQ(alone->GetVertBar()->GetParent(), nullptr);

  TuiInnerListBox* list = c->List;
  list->UpdateScrollBars();
  TuiScrollBar* v = list->GetVertBar();
  TuiScrollBar* h = list->GetHorzBar();
  ASSERT_TRUE(v->GetVisible());
  ASSERT_TRUE(h->GetVisible());
  EXPECT_EQ(v->GetParent(), c);
  SCROLLBARINFO info{};
  ASSERT_TRUE(QueryScrollBarInfo(list->GetHandle(), OBJID_VSCROLL, info));
  // The system gives the native bar's place in screen coordinates, while the mirror bar is a child
  // of the container and is placed in its client coordinates.
  const TPoint native = c->ScreenToClient(TPoint{info.rcScrollBar.left, info.rcScrollBar.top});
  EXPECT_EQ(v->GetLeft(), native.X);
  EXPECT_EQ(v->GetTop(), native.Y);

  list->SetTopIndex(40);
  EXPECT_EQ(v->GetPosition(), 40) << "the bar follows TopIndex";
  // Now the other direction: a step on the mirror bar must scroll the list, and the bar's position
  // must agree with the native one again.
  v->ScrollStep(scLineDown);
  EXPECT_EQ(list->GetTopIndex(), 41);
  v->ScrollStep(scPageDown);
  EXPECT_GT(list->GetTopIndex(), 41);
  EXPECT_EQ(v->GetPosition(), GetScrollPos(list->GetHandle(), SB_VERT));
  h->ScrollStep(scLineDown);
  EXPECT_GT(GetScrollPos(list->GetHandle(), SB_HORZ), 0);
  EXPECT_EQ(h->GetPosition(), GetScrollPos(list->GetHandle(), SB_HORZ));

  // The list box's own lock on drawing holds the bars too.
  list->Perform(WM_SETREDRAW, 0, 0);
  EXPECT_TRUE(list->IsRedrawLocked());
  list->Perform(WM_SETREDRAW, 1, 0);
  EXPECT_FALSE(list->IsRedrawLocked());
  FreeObject(c);
  // The lone list box has just a window as its parent, so it is not among the form's controls and
  // zero is right.
  EXPECT_EQ(f.Form->GetControlCount(), 0) << "the mirror bars went with their list box";
}

}  // namespace
