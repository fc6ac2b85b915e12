// The list box over the system's, and the action hooks of controls.
#include "StdCtrls.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "ActnList.h"
#include "Application.h"
#include "Bitmap.h"
#include "Forms.h"

namespace {

// The form is both owner and parent of the list box, so the destructor frees the form alone, and
// List must not be used after that.
struct TListFixture {
  TForm* Form;
  TListBox* List;
  TListFixture() {
    Form = NewForm<TForm>(nullptr);
    Form->SetBounds(0, 0, 300, 200);
    List = new TListBox(Form);
    List->SetBounds(10, 10, 150, 120);
    List->SetParent(Form);
  }
  ~TListFixture() { FreeObject(Form); }
};

TEST(ListBox, ItemsAndSelectionOutliveTheWindow) {
  TListFixture f;
  for (const char* s : {"one", "two", "three"}) f.List->GetItems()->Add(s);
  f.List->SetItemIndex(1);  // before the window exists
  f.List->HandleNeeded();
  EXPECT_EQ(SendMessageA(f.List->GetHandle(), LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(f.List->GetItemIndex(), 1);
  // Inserting gives zero, one, two, three; deleting index 3 drops "three". The count is back at 3
  // and "two" has moved to index 2, where the window is asked for it.
  f.List->GetItems()->Insert(0, "zero");
  f.List->GetItems()->Delete(3);
  EXPECT_EQ(SendMessageA(f.List->GetHandle(), LB_GETCOUNT, 0, 0), 3);
  char text[16] = {};
  SendMessageA(f.List->GetHandle(), LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "two");
  f.List->SetMultiSelect(true);  // a new window
  // Each item's text ends with a line break, the last one too.
  EXPECT_EQ(f.List->GetItems()->GetText(), "zero\r\none\r\ntwo\r\n");
  f.List->SetSelected(0, true);
  f.List->SetSelected(2, true);
  EXPECT_EQ(f.List->GetSelCount(), 2);
  f.List->SetExtendedSelect(false);
  EXPECT_TRUE(f.List->GetSelected(2)) << "kept across the new window";
  EXPECT_FALSE(f.List->GetSelected(1));
  // Three items make 2 the last valid index; one past it throws instead of answering false.
  EXPECT_THROW(f.List->GetSelected(3), EListError);
  f.List->GetItems()->Clear();
  EXPECT_EQ(SendMessageA(f.List->GetHandle(), LB_GETCOUNT, 0, 0), 0);
}

TEST(ListBox, PositionsTopIndexAndScrollWidth) {
  TListFixture f;
  for (int i = 0; i < 50; ++i) f.List->GetItems()->Add("Item " + std::to_string(i));
  f.List->HandleNeeded();
  const TRect r0 = f.List->ItemRect(0), r1 = f.List->ItemRect(1);
  // Rows touch without a gap, so a point one pixel below r1.Top lies inside item 1.
  EXPECT_EQ(r1.Top, r0.Bottom);
  EXPECT_EQ(f.List->ItemAtPos(TPoint{5, r1.Top + 1}, true), 1);
  f.List->SetTopIndex(10);
  EXPECT_EQ(f.List->GetTopIndex(), 10);
  // With item 10 scrolled to the top, a point in the first row must give 10, not 0: positions
  // count from the visible top. A point left of the list gives -1.
  EXPECT_EQ(f.List->ItemAtPos(TPoint{5, 1}, true), 10);
  EXPECT_EQ(f.List->ItemAtPos(TPoint{-5, 1}, true), -1);
  f.List->SetScrollWidth(400);
  EXPECT_EQ(f.List->GetScrollWidth(), 400);
  EXPECT_GT(f.List->GetItemHeight(), 0);
}

TEST(ListBox, SelectionChangeClicksAndOwnerDrawIsReflected) {
  TListFixture f;
  f.List->SetStyle(lbOwnerDrawVariable);
  Integer clicks = 0, measured = 0;
  std::vector<Integer> drawn;
  f.List->OnClick = [&](TObject*) { ++clicks; };
  // Heights differ by index so that a mix-up would show: item 1 gets 20 + 1 = 21, the height
  // ItemRect must report below.
  f.List->OnMeasureItem = [&](TWinControl*, Integer Index, Integer& Height) {
    ++measured;
    Height = 20 + Index;
  };
  f.List->OnDrawItem = [&](TWinControl*, Integer Index, TRect, TOwnerDrawState) { drawn.push_back(Index); };
  // The handlers are in place before the window and the items, because a list box with rows of
  // variable height asks for an item's height when the item is added.
  f.List->HandleNeeded();
  f.List->GetItems()->Add("a");
  f.List->GetItems()->Add("b");
  EXPECT_EQ(measured, 2) << "each item measured through its parent";
  EXPECT_EQ(f.List->ItemRect(1).Height(), 21);
  f.Form->Show();
  // UpdateWindow delivers the pending paint at once, so the drawing happens without a message
  // loop.
  UpdateWindow(f.List->GetHandle());
  EXPECT_FALSE(drawn.empty()) << "drawn through its parent";
  // A selection made by the user reaches Click through the parent's WM_COMMAND.
  const TRect r = f.List->ItemRect(1);
  // The press and the release go straight to the window in its client coordinates; r.Top + 2 falls
  // inside item 1.
  SendMessageA(f.List->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, r.Top + 2));
  SendMessageA(f.List->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(5, r.Top + 2));
  EXPECT_EQ(f.List->GetItemIndex(), 1);
  EXPECT_EQ(clicks, 1);
  // The handlers use this test's locals: gone before the form goes.
  f.List->OnDrawItem = nullptr;
  f.List->OnClick = nullptr;
  f.List->OnMeasureItem = nullptr;
}

TEST(ListBox, VirtualStyleAsksForItsData) {
  TListFixture f;
  f.List->SetStyle(lbVirtual);
  // A list box left in its default style refuses a count from outside.
  EXPECT_THROW(TListBox(nullptr).SetCount(5), EInvalidOperation);
  f.List->OnData = [](TWinControl*, Integer Index, String& Data) { Data = "Row " + std::to_string(Index); };
  f.List->SetCount(1000);
  f.List->HandleNeeded();
  EXPECT_EQ(SendMessageA(f.List->GetHandle(), LB_GETCOUNT, 0, 0), 1000);
  // No text was ever stored for row 7; it comes from OnData at the moment it is asked for.
  EXPECT_EQ(f.List->GetItems()->Get(7), "Row 7");
  // Adding to a virtual list neither throws nor changes the count that SetCount gave.
  f.List->GetItems()->Add("ignored");
  EXPECT_EQ(f.List->GetCount(), 1000);
}

// An action that works on list boxes only.
class TListAction : public TBasicAction {
 public:
  using TBasicAction::TBasicAction;
  Integer Executed = 0, Updated = 0;
  // The cast gives null for a null target as well as for other controls, so both are turned down.
  bool HandlesTarget(TObject* Target) override { return dynamic_cast<TListBox*>(Target) != nullptr; }
  void ExecuteTarget(TObject*) override { ++Executed; }
  void UpdateTarget(TObject*) override { ++Updated; }
};

TEST(ListBox, ControlsRunActionsMeantForThem) {
  TListFixture f;
  TListAction action(nullptr);
  EXPECT_TRUE(f.List->ExecuteAction(&action));
  EXPECT_TRUE(f.List->UpdateAction(&action));
  EXPECT_FALSE(f.Form->ExecuteAction(&action)) << "not a list box";
  EXPECT_FALSE(f.List->ExecuteAction(nullptr));
  // One run and one update in all: the calls refused above must not have reached the action.
  EXPECT_EQ(action.Executed, 1);
  EXPECT_EQ(action.Updated, 1);
}

}  // namespace
