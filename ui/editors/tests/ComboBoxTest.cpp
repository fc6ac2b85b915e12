// The combo box: list rows and scroll bar, grip resizing by whole rows, the
// list styles, owner drawing and picking items with the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Clipboard.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiComboBox.h"
#include "uiEditUnit.h"

using namespace editors_test;

namespace {

struct TComboFixture : public ::testing::Test {
  TDefaultController Controller;
  TShownForm Shown{420, 360};
  TuiComboBox* Combo = nullptr;

  void SetUp() override {
    // The form is the combo box's owner and deletes it, so the fixture keeps a plain pointer.
    Combo = new TuiComboBox(Shown.Form);
    Combo->SetParent(Shown.Form);
    Combo->SetBounds(20, 20, 150, 21);
    // Typing or pasting must not open the list by itself in these tests; the one about pasting
    // turns this on again.
    Combo->Properties()->SetImmediateDropDown(false);
    Shown.Show();
  }
  void AddItems(Integer Count) {
    // Fits for whatever count is given: "Item " takes 5 characters, an int up to 10 digits and the
    // terminator 1. Two-digit numbers keep the texts equally long.
    char text[16];
    for (Integer i = 0; i < Count; ++i) {
      std::snprintf(text, sizeof text, "Item %02d", static_cast<int>(i));
      Combo->Properties()->GetItems()->Add(text);
    }
  }
  void Open() {
    // Pumping handles the messages that opening leaves in the queue, before a test looks at the
    // list.
    Combo->DropDown(true);
    Pump(20);
  }
  TuiCustomEditListBox* List() { return Combo->GetLookupData()->GetListControl(); }
  TuiCustomEditPopupWindow* Popup() { return Combo->GetPopupWindow(); }
  // Drags the popup's grip by DY.
  void DragGrip(Integer DY) {
    const TRect g = Popup()->ViewInfo()->GripHitRect;
    const Integer x = (g.Left + g.Right) / 2, y = (g.Top + g.Bottom) / 2;
    HWND w = Popup()->GetHandle();
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    // The coordinates travel as 16-bit halves, and a drag upwards can make y negative; the cast to
    // short keeps the low half that the receiver reads as a signed number.
    SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, static_cast<short>(y + DY)));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, static_cast<short>(y + DY)));
    Pump();
  }
  void ClickList(Integer X, Integer Y) {
    // The handle is fetched once, because the click can pick an item and close the popup.
    HWND w = List()->GetHandle();
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
    Pump();
  }
};

TEST(ComboBoxUnit, PropertiesAreRegistered) {
  TuiRegisteredClasses* registry = GetEditPropertiesRegistry();
  const Integer combo = registry->IndexOfClass(TuiComboBoxProperties::StaticClass());
  ASSERT_GE(combo, 0);
  EXPECT_EQ(registry->GetDescription(combo), "ComboBox|Represents the combo box editor");
}

TEST_F(TComboFixture, RowsFollowDropDownRowsAndTheBarWidensTheList) {
  // The items have equally long texts, so the two widths can differ only by the scroll bar. Twenty
  // items are cut to the default 8 rows and need the bar; five fit without it.
  Integer widths[2] = {};
  const struct {
    Integer Items;
    Integer Rows;
  } cases[] = {{20, 8}, {5, 5}};
  for (Integer i = 0; i < 2; ++i) {
    Combo->Properties()->GetItems()->Clear();
    AddItems(cases[i].Items);
    Open();
    ASSERT_TRUE(Combo->IsPopupVisible());
    const Integer rowHeight = List()->GetItemHeight(0);
    ASSERT_GT(rowHeight, 0);
    EXPECT_EQ(List()->GetHeight(), cases[i].Rows * rowHeight) << cases[i].Items;
    TSize content;
    Combo->GetPopupContentSize(content);
    widths[i] = content.cx;
    Combo->DropDown(false);
  }
  EXPECT_EQ(widths[0] - widths[1], GetSystemMetrics(SM_CXVSCROLL));
}

TEST_F(TComboFixture, RowCountAndItemHeight) {
  AddItems(3);
  Combo->Properties()->SetDropDownRows(0);
  // A count of 0 does not mean an empty list but brings back the default of 8 rows.
  EXPECT_EQ(Combo->Properties()->GetDropDownRows(), 8);
  Combo->Properties()->SetItemHeight(20);
  Open();
  EXPECT_EQ(List()->GetItemHeight(0), 20);
  EXPECT_EQ(List()->GetHeight(), 60);
  Combo->DropDown(false);
  // Height arrives filled with the normal item height, and rows the handler leaves alone keep it.
  // Just the middle row changes, which makes 20 + 31 + 20 = 71.
  Combo->Properties()->OnMeasureItem = [this](TWinControl* Control, Integer Index, Integer& Height) {
    EXPECT_EQ(Control, Combo);
    if (Index == 1) Height = 31;
  };
  Open();
  EXPECT_EQ(List()->GetHeight(), 20 + 31 + 20);
}

TEST_F(TComboFixture, GripResizingSnapsToWholeRowsAndIsKept) {
  AddItems(20);
  Combo->Properties()->SetDropDownSizeable(true);
  Open();
  ASSERT_TRUE(Combo->IsPopupVisible());
  ASSERT_TRUE(Popup()->GetHasSysPanel());
  const Integer row = List()->GetItemHeight(0);
  ASSERT_GT(row, 4);
  ASSERT_EQ(List()->GetHeight(), 8 * row);

  // Half a row is not enough to gain one: 8.5 rows settle back on 8.
  DragGrip(row / 2);
  EXPECT_EQ(List()->GetHeight(), 8 * row);
  // Up by one and a half rows gives 6.5, and the row that is partly visible is kept, hence 7.
  DragGrip(-(row + row / 2));
  EXPECT_EQ(List()->GetHeight(), 7 * row) << "the rows that still reach the edge";
  // The height of the whole popup is compared after reopening, so the dragged size must outlive
  // closing the list.
  const Integer resized = Popup()->GetHeight();

  Combo->DropDown(false);
  Open();
  EXPECT_EQ(Popup()->GetHeight(), resized);
  Combo->DropDown(false);
  // Once the list is no longer sizeable the dragged height must be ignored, and the row count
  // decides again.
  Combo->Properties()->SetDropDownSizeable(false);
  Open();
  EXPECT_EQ(List()->GetHeight(), 8 * row);
}

TEST_F(TComboFixture, ReleaseBelowTheLastItemKeepsTheListOpen) {
  AddItems(3);
  Open();
  ASSERT_TRUE(Combo->IsPopupVisible());
  const Integer row = List()->GetItemHeight(0);
  // The list is stretched to six rows for three items, which leaves empty space below the last one
  // to click into.
  List()->SetBounds(List()->GetLeft(), List()->GetTop(), List()->GetWidth(), 6 * row);
  // The middle of row 4, counted from 0, where the last item is row 2. The release there picks
  // nothing, so the popup has to stay.
  ClickList(10, 4 * row + row / 2);
  EXPECT_TRUE(Combo->IsPopupVisible());
  std::vector<Integer> reasons;
  Combo->Properties()->OnPopupClosed = [&](TObject*, Integer Reason) { reasons.push_back(Reason); };
  ClickList(10, row + row / 2);
  EXPECT_FALSE(Combo->IsPopupVisible());
  EXPECT_EQ(Combo->GetText(), "Item 01");
  EXPECT_EQ(reasons, std::vector<Integer>{crEnter});
}

TEST_F(TComboFixture, DoubleClickStepsARevertableCombo) {
  for (const char* s : {"A", "B", "C"}) Combo->Properties()->GetItems()->Add(s);
  Combo->SetItemIndex(2);
  ASSERT_EQ(Combo->GetText(), "C");
  SetCursorPos(0, 0);
  Combo->DblClick();
  EXPECT_EQ(Combo->GetText(), "C") << "not revertable";
  Combo->Properties()->SetRevertable(true);
  // The combo stands on the last item, so the step wraps round from index 2 to 0.
  Combo->DblClick();
  EXPECT_EQ(Combo->GetText(), "A");
}

TEST_F(TComboFixture, FixedListDrawsTheItemInTheEditArea) {
  for (const char* s : {"A", "B", "C"}) Combo->Properties()->GetItems()->Add(s);
  struct TCall {
    TuiCustomComboBox* Control;
    Integer Index;
    TOwnerDrawState State;
  };
  std::vector<TCall> calls;
  Combo->Properties()->OnDrawItem = [&](TuiCustomComboBox* AControl, TuiCanvas*, Integer AIndex, const TRect&,
                                        TOwnerDrawState AState) { calls.push_back({AControl, AIndex, AState}); };
  // The list stays closed in this test, so the recorded calls come from painting the edit area,
  // which the odComboBoxEdit flag confirms.
  Combo->Properties()->SetDropDownListStyle(lsFixedList);
  Combo->SetItemIndex(1);
  Combo->UpdateMouseState(false);
  Combo->Invalidate();
  Pump(30);
  // Checked with ASSERT because calling back() on an empty vector is undefined.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().Control, Combo);
  EXPECT_EQ(calls.back().Index, 1);
  EXPECT_TRUE(calls.back().State.Contains(odComboBoxEdit));
}

TEST_F(TComboFixture, ClickInTheTextOpensOnlyAFixedList) {
  AddItems(3);
  const TPoint text = Combo->ClientToScreen(TPoint{20, Combo->GetHeight() / 2});
  const struct {
    TuiEditDropDownListStyle Style;
    bool Opens;
  } cases[] = {{lsEditList, false}, {lsFixedList, true}};
  for (const auto& c : cases) {
    Combo->Properties()->SetDropDownListStyle(c.Style);
    Combo->SetFocus();
    Pump(20);
    ClickAt(text);
    EXPECT_EQ(Combo->IsPopupVisible(), c.Opens) << c.Style;
    // Closes the list between the cases, so that an open popup is not carried over into the next
    // one.
    Combo->DropDown(false);
  }
}

TEST_F(TComboFixture, PastingOpensTheListAtTheMatchingItem) {
  for (const char* s : {"Apple", "Banana", "Cherry"}) Combo->Properties()->GetItems()->Add(s);
  Combo->Properties()->SetImmediateDropDown(true);
  Integer clicks = 0;
  Combo->OnClick = [&](TObject*) { ++clicks; };
  Combo->SetFocus();
  Pump(10);
  // Replaces whatever the system clipboard held before the test.
  Clipboard()->SetAsText("Ban");
  SendMessageA(Combo->GetHandle(), WM_PASTE, 0, 0);
  Pump(30);
  ASSERT_TRUE(Combo->IsPopupVisible());
  // The pasted text is not completed to "Banana"; the match shows only as the item selected in the
  // list, index 1.
  EXPECT_EQ(Combo->GetText(), "Ban");
  EXPECT_EQ(Combo->GetLookupItemIndex(), 1);
  EXPECT_EQ(clicks, 1);
  Combo->DropDown(false);
}

// A press on the editor that opened the list, dragged into the list and
// released there, picks the item under the pointer.
TEST_F(TComboFixture, DraggingFromTheEditorIntoTheListPicks) {
  AddItems(5);
  Combo->SetFocus();
  Pump(10);
  Open();
  ASSERT_TRUE(Combo->IsPopupVisible());
  const Integer row = List()->GetItemHeight(0);
  const TPoint screen = List()->ClientToScreen(TPoint{10, 2 * row + row / 2});
  const TPoint at = Combo->ScreenToClient(screen);
  // The left button is reported as held, but the editor has not captured the mouse, so this move
  // must not select anything. The same move after SetCapture does.
  Combo->MouseMove(TShiftState{ssLeft}, at.X, at.Y);
  EXPECT_NE(List()->GetItemIndex(), 2) << "the editor does not hold the mouse";
  ::SetCapture(Combo->GetHandle());
  Combo->MouseMove(TShiftState{ssLeft}, at.X, at.Y);
  EXPECT_EQ(List()->GetItemIndex(), 2);
  EXPECT_TRUE(Combo->IsPopupVisible());
  // The release goes to the list's window, so the screen point has to be converted into the list's
  // own coordinates.
  const TPoint p = List()->ScreenToClient(screen);
  SendMessageA(List()->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
  Pump();
  EXPECT_FALSE(Combo->IsPopupVisible());
  EXPECT_EQ(Combo->GetText(), "Item 02");
}

// With both scroll bars shown, a resize of the open list repaints the corner
// between them.
TEST_F(TComboFixture, ResizingTheOpenListRepaintsTheGripCorner) {
  AddItems(20);
  // Eighty wide letters with automatic width off force the horizontal bar, and the twenty items
  // already bring the vertical one. The corner exists only when both are shown.
  Combo->Properties()->GetItems()->Add(String(80, 'W'));
  Combo->Properties()->SetDropDownAutoWidth(false);
  Open();
  ASSERT_TRUE(Combo->IsPopupVisible());
  TRect grip = List()->GetSizeGripRect();
  ASSERT_FALSE(IsRectEmpty(AsRECT(&grip))) << "both bars shown";
  std::vector<TRect> painted;
  TuiCustomEditListBox* list = List();
  list->WindowProc = [&](TMessage& M) {
    // In WM_NCPAINT a WParam of 1 means the whole frame; larger values are region handles, whose
    // bounding boxes are collected here. The message is passed on afterwards so that the list
    // still paints.
    if (M.Msg == WM_NCPAINT && M.WParam > 1) {
      RECT box;
      if (GetRgnBox(reinterpret_cast<HRGN>(M.WParam), &box) != ERROR)
        painted.push_back(TRect{box.left, box.top, box.right, box.bottom});
    }
    list->WndProc(M);
  };
  list->SetBounds(list->GetLeft(), list->GetTop(), list->GetWidth(), list->GetHeight() - 3);
  // The hook is removed before the vector it writes to goes out of scope.
  list->WindowProc = nullptr;
  // The corner moved up with the bottom edge, so its new position has to be fetched before
  // searching for it.
  grip = list->GetSizeGripRect();
  EXPECT_NE(std::find(painted.begin(), painted.end(), grip), painted.end());
}

// The popup takes the editor's reading order and the list its popup's;
// right-to-left items are drawn from the right.
TEST_F(TComboFixture, TheListFollowsTheEditorsBiDiMode) {
  AddItems(3);
  SetCursorPos(0, 0);
  // The columns of row 0 that differ from its first pixel.
  auto ink = [&](Integer& First, Integer& Last) {
    HWND w = List()->GetHandle();
    ::UpdateWindow(w);
    HDC dc = ::GetDC(w);
    // This pixel of the row's left edge serves as the background colour. The scan stops at the
    // first differing pixel of a column, sets First once and moves Last along; a row without text
    // leaves both at -1.
    const COLORREF back = ::GetPixel(dc, 0, 1);
    First = -1;
    Last = -1;
    for (Integer x = 0; x < List()->GetClientWidth(); ++x)
      for (Integer y = 0; y < List()->GetItemHeight(0); ++y)
        if (::GetPixel(dc, x, y) != back) {
          if (First < 0) First = x;
          Last = x;
          break;
        }
    ::ReleaseDC(w, dc);
  };
  Integer first = 0, last = 0;
  Combo->SetBiDiMode(bdRightToLeft);
  Open();
  ASSERT_TRUE(Combo->IsPopupVisible());
  EXPECT_EQ(Popup()->GetBiDiMode(), bdRightToLeft);
  EXPECT_EQ(List()->GetBiDiMode(), bdRightToLeft);
  ink(first, last);
  EXPECT_GT(first, List()->GetClientWidth() / 2);
  Combo->DropDown(false);
  Pump();

  Combo->SetBiDiMode(bdLeftToRight);
  // The popup is closed here, so it has to take over the new mode at once and not just when it
  // opens.
  EXPECT_EQ(Popup()->GetBiDiMode(), bdLeftToRight);
  Open();
  ink(first, last);
  // Without this check an empty row would pass, since -1 is also less than half the width.
  EXPECT_GE(first, 0);
  EXPECT_LT(last, List()->GetClientWidth() / 2);
}

}  // namespace
