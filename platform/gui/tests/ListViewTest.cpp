// The report view over the system list view: what the window shows comes
// from the items, and the user's selection reaches them.
#include "ListView.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "Forms.h"
#include "ImageList.h"
#include "Menus.h"

namespace {

// A form with a three-column list, made as a local in each test and freed with it. The form starts
// hidden, so a test can fill the list before showing it. The helpers ask the system's list window
// by message and not the TListView object, so they check what has really reached the window.
struct TListViewFixture {
  TForm* Form;
  TListView* List;
  TListViewFixture() {
    Form = NewForm<TForm>(nullptr);
    Form->SetBounds(0, 0, 420, 300);
    List = new TListView(Form);
    List->SetParent(Form);
    List->SetBounds(10, 10, 380, 220);
    List->SetViewStyle(vsReport);
    List->SetRowSelect(true);
    for (const char* c : {"User", "Address", "Since"}) {
      TListColumn* column = List->GetColumns()->Add();
      column->SetCaption(c);
      column->SetWidth(110);
    }
  }
  ~TListViewFixture() { FreeObject(Form); }
  // Sub-items count from 0 here but from 1 in the window: Address is sub-item 0 of the item and
  // column 1 of the window, "today" is 1 and column 2.
  TListItem* Add(const String& Caption, const String& Address, Integer Image) {
    TListItem* item = List->GetItems()->Add();
    item->SetCaption(Caption);
    item->GetSubItems()->Add(Address);
    item->GetSubItems()->Add("today");
    item->SetImageIndex(Image);
    return item;
  }
  // Asked for anew each time and not stored, because the window can be made again with another
  // handle.
  HWND Wnd() { return List->GetHandle(); }
  String Text(int Item, int Sub) {
    char buf[128] = {};
    LVITEMA lv{};
    // For this message the row goes in wParam, and the structure names the column and the buffer.
    lv.iSubItem = Sub;
    lv.pszText = buf;
    lv.cchTextMax = sizeof buf;
    SendMessageA(Wnd(), LVM_GETITEMTEXTA, WPARAM(Item), reinterpret_cast<LPARAM>(&lv));
    return buf;
  }
  int Image(int Item) {
    LVITEMA lv{};
    lv.mask = LVIF_IMAGE;
    lv.iItem = Item;
    SendMessageA(Wnd(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&lv));
    return lv.iImage;
  }
  LPARAM RowPoint(int Item) {
    RECT r{};
    // On the way in, left says which part of the row is wanted; the call then overwrites it with
    // the rectangle. A label with left 20, top 24 and bottom 42 gives the point (25, 33).
    r.left = LVIR_LABEL;
    SendMessageA(Wnd(), LVM_GETITEMRECT, WPARAM(Item), reinterpret_cast<LPARAM>(&r));
    return MAKELPARAM(r.left + 5, (r.top + r.bottom) / 2);
  }
  // Both messages are sent, so they have been handled by the time this returns and the caller can
  // check the result at once.
  void ClickRow(int Item) {
    const LPARAM at = RowPoint(Item);
    SendMessageA(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(Wnd(), WM_LBUTTONUP, 0, at);
  }
  // The list's right button waits in a loop of its own for the release, which must be queued
  // already: a release sent afterwards would leave it waiting for whatever message comes next.
  void RightClickRow(int Item) {
    const LPARAM at = RowPoint(Item);
    PostMessageA(Wnd(), WM_RBUTTONUP, 0, at);
    SendMessageA(Wnd(), WM_RBUTTONDOWN, MK_RBUTTON, at);
  }
};

TEST(ListView, TheWindowShowsColumnsCaptionsSubItemsAndImages) {
  TListViewFixture f;
  TListItem* first = f.Add("Admin", "127.0.0.1", 1);
  int session = 42;
  // The item is given the address of a local, which therefore has to outlive the uses of the data
  // in this test.
  first->SetData(&session);
  f.Form->Show();  // items made before the window reach it
  f.Add("Guest", "Disconnected (10.0.0.2)", 0);
  EXPECT_EQ(SendMessageA(f.Wnd(), LVM_GETITEMCOUNT, 0, 0), 2);
  char head[32] = {};
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT;
  col.pszText = head;
  col.cchTextMax = sizeof head;
  SendMessageA(f.Wnd(), LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
  EXPECT_STREQ(head, "Address");
  EXPECT_EQ(f.List->GetColumns()->GetItem(2)->GetWidth(), 110);
  EXPECT_EQ(f.Text(0, 0), "Admin");
  EXPECT_EQ(f.Text(0, 1), "127.0.0.1");
  EXPECT_EQ(f.Text(1, 1), "Disconnected (10.0.0.2)");
  EXPECT_EQ(f.Text(1, 2), "today");
  EXPECT_EQ(f.Image(0), 1);
  EXPECT_EQ(f.Image(1), 0);
  // Later changes show too.
  first->GetSubItems()->Put(0, "127.0.0.9");
  first->SetImageIndex(2);
  EXPECT_EQ(f.Text(0, 1), "127.0.0.9");
  EXPECT_EQ(f.Image(0), 2);
  EXPECT_EQ(*static_cast<int*>(f.List->GetItems()->GetItem(0)->GetData()), 42);
  // The small images are the window's.
  TImageList images(16, 16, f.Form);
  f.List->SetSmallImages(&images);
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageA(f.Wnd(), LVM_GETIMAGELIST, LVSIL_SMALL, 0)), images.GetHandle());
  f.List->GetItems()->Delete(0);
  // Guest moves up to row 0 once the first item is deleted.
  EXPECT_EQ(f.Text(0, 0), "Guest");
}

TEST(ListView, SelectionInCodeAndByTheUser) {
  TListViewFixture f;
  for (int i = 0; i < 3; ++i) f.Add("User" + std::to_string(i), "10.0.0." + std::to_string(i), 1);
  f.List->SetItemIndex(1);  // before the window
  f.Form->Show();
  // Starting at -1 searches from the first row, so the answer is the first selected one.
  EXPECT_EQ(SendMessageA(f.Wnd(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 1);
  int clicks = 0;
  std::vector<std::pair<Integer, bool>> events;
  f.List->OnClick = [&](TObject*) { ++clicks; };
  // Set after the form is shown, so the selection made in code beforehand is not among the events.
  f.List->OnSelectItem = [&](TObject*, TListItem* Item, bool Selected) { events.push_back({Item->GetIndex(), Selected}); };
  f.ClickRow(2);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(f.List->GetItemIndex(), 2);
  EXPECT_EQ(f.List->GetSelected(), f.List->GetItems()->GetItem(2));
  EXPECT_EQ(f.List->GetSelCount(), 1);
  // The row that loses the selection is reported before the one that gains it.
  EXPECT_EQ(events, (std::vector<std::pair<Integer, bool>>{{1, false}, {2, true}}));
  f.List->GetItems()->Clear();
  EXPECT_EQ(f.List->GetSelected(), nullptr);
  EXPECT_EQ(f.List->GetItemIndex(), -1);
  // A window made again keeps what the items hold.
  f.Add("Again", "1.2.3.4", 0)->SetSelected(true);
  // Every query after this fetches the handle again through Wnd, so it speaks to the window in use
  // now.
  f.List->SetHideSelection(false);
  EXPECT_EQ(SendMessageA(f.Wnd(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 0);
  EXPECT_EQ(f.Text(0, 1), "1.2.3.4");
}

TEST(ListView, RightClickOpensThePopupMenu) {
  TListViewFixture f;
  f.Add("Admin", "127.0.0.1", 1);
  auto* menu = new TPopupMenu(f.Form);
  auto* item = new TMenuItem(f.Form);
  item->Caption = "Remove";
  menu->GetItems()->Add(item);
  f.List->SetPopupMenu(menu);
  int opened = 0;
  // Stays 0 if the menu never opens, and then there is no timer to stop.
  UINT_PTR closer = 0;
  menu->OnPopup = [&](TObject*) {
    ++opened;
    // Ends the menu's loop; repeated until the menu is gone, since a loop that has not started yet
    // (a busy machine) ignores it.
    closer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
  };
  f.Form->Show();
  f.RightClickRow(0);
  if (closer != 0) KillTimer(nullptr, closer);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(menu->GetPopupComponent(), f.List);
}

}  // namespace

// An owner-data list over a vector of names: it knows only their count.
class TNamesList : public TListView {
 public:
  explicit TNamesList(TComponent* AOwner) : TListView(AOwner) { SetOwnerData(true); }
  std::vector<String> Names;
  Integer Fetches = 0;
  // Fills the item handed in from its index. at() throws for an index beyond Names, so the count
  // given to the list must not exceed the number of names.
  bool OwnerDataFetch(TListItem* Item) override {
    ++Fetches;
    const Integer i = Item->GetIndex();
    Item->SetCaption(Names.at(size_t(i)));
    Item->GetSubItems()->Add("#" + Names.at(size_t(i)));
    Item->SetImageIndex(i);
    return true;
  }
  // Looks at each name at most once, going round from Start. With three names, Start 1 and the
  // prefix "al" it tries 1, 2 and 0 and returns 0. Without Wrap it stops as soon as the index
  // falls below Start and returns -1. With no names the loop does not run, so there is no division
  // by zero.
  Integer OwnerDataFind(TItemFind Find, const String& Text, Integer Start, bool Wrap) override {
    const auto n = Integer(Names.size());
    for (Integer k = 0; k < n; ++k) {
      const Integer i = (Start + k) % n;
      if (!Wrap && i < Start) break;
      // rfind with position 0 can match only at the beginning, which makes it a prefix test.
      if (Find == ifPartialString ? Names[size_t(i)].rfind(Text, 0) == 0 : Names[size_t(i)] == Text) return i;
    }
    return -1;
  }
};

TEST(ListView, OwnerDataAsksForEachItemAndFindsThroughTheOwner) {
  TListViewFixture f;
  auto* list = new TNamesList(f.Form);
  list->SetParent(f.Form);
  list->SetViewStyle(vsReport);
  list->GetColumns()->Add()->SetCaption("Name");
  list->GetColumns()->Add()->SetCaption("Tag");
  list->Names = {"alpha", "beta", "gamma"};
  // The names are in place before the count is announced, since the window may ask for items from
  // then on.
  list->GetItems()->SetCount(3);
  f.Form->Show();
  HWND wnd = list->GetHandle();
  EXPECT_EQ(SendMessageA(wnd, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(list->GetItems()->GetCount(), 3);
  char buf[32] = {};
  LVITEMA lv{};
  lv.iSubItem = 1;
  lv.pszText = buf;
  lv.cchTextMax = sizeof buf;
  // Row 2, column 1: the text comes from OwnerDataFetch, which puts "#" before the name.
  SendMessageA(wnd, LVM_GETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&lv));
  EXPECT_STREQ(buf, "#gamma");
  EXPECT_GT(list->Fetches, 0);

  LVFINDINFOA find{};
  find.flags = LVFI_PARTIAL | LVFI_STRING | LVFI_WRAP;
  find.psz = "al";
  // The search starts from row 1 and "alpha" is row 0, so it can be found only by wrapping.
  EXPECT_EQ(SendMessageA(wnd, LVM_FINDITEMA, WPARAM(1), reinterpret_cast<LPARAM>(&find)), 0) << "wraps to the start";

  list->SelectIndex(1);
  EXPECT_EQ(list->GetSelectedIndices(), (std::vector<Integer>{1}));
  EXPECT_EQ(list->GetItemFocused(), 1);
  // An index of -1 clears the selection.
  list->SelectIndex(-1);
  EXPECT_TRUE(list->GetSelectedIndices().empty());

  list->Names.pop_back();
  // Names and count have to shrink together. Until this call the list still counts three, and a
  // fetch of row 2 would throw.
  list->GetItems()->SetCount(2);
  EXPECT_EQ(SendMessageA(wnd, LVM_GETITEMCOUNT, 0, 0), 2);
}
