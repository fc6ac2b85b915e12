/*
 * Exercises the customization form as a window and as a set of synchronised lists. The first tests
 * open it through a manager and watch what happens around it: other managers are refused, their
 * forms disabled and their bars dimmed, merged bars are split, and closing undoes this. Window
 * messages are then sent straight to the form to check hit testing, activation and the wheel. The
 * last part follows the selection between list and controller, and moves and deletes rows of plain
 * objects through callbacks. Effects that arrive by posted messages or repainting need a Pump
 * before they are checked.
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
#include "gxBarNameEd.h"
#include "gxBarPopupMenu.h"
#include "gxBarPopupMenuEd.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Application.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Messages.h"
#include "ToolBar.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/CustomizationFormFixture.h"
#include "ui/bars/testsupport/KeyTipTestSupport.h"

using namespace bars_test;

namespace {

// ---------------------------------------------------------------- opening and closing

TEST(BarCustomizationForm, OpensOnceAndClosesWithItsCloseButton) {
  TFormFixture f;
  f.AddBar("Standard");
  TgxBarCustomizationForm* form = f.Open();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(f.Events, SV({"show"}));
  EXPECT_TRUE(f.Manager->IsCustomizing());
  EXPECT_EQ(form->GetCaption(), "Customize");
  EXPECT_EQ(form->GetWidth(), 374);
  EXPECT_EQ(form->GetHeight(), 344);
  HWND wnd = form->GetHandle();
  // WS_VISIBLE is masked out, so this exact comparison does not depend on whether the window is
  // showing. The next two checks test only the named bits and let others be set.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE)) & ~DWORD(WS_VISIBLE), 0x84CC0000u);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(wnd, GWL_EXSTYLE)) & 0x101u, 0x101u);
  EXPECT_EQ(GetClassLongA(wnd, GCL_STYLE) & 0x820, 0x820);
  EXPECT_EQ(form->GetConstraints()->MinHeight, 344);

  // A second manager asking for the form gets nothing.
  TForm* other = NewForm<TForm>(nullptr);
  auto* otherManager = new TgxBarManager(other);
  // The request is refused without an error: the second manager simply stays out of customizing,
  // and the open form remains with the first.
  otherManager->SetCustomizing(true);
  EXPECT_EQ(GetCustomizationForm(), form);
  EXPECT_FALSE(otherManager->IsCustomizing());
  // Asking again from the manager that has the form keeps the same instance. The event list at the
  // end confirms it, with a single "show".
  f.Manager->SetCustomizing(true);
  EXPECT_EQ(GetCustomizationForm(), form);

  form->BClose->Click();
  // The close button's effect is checked after the waiting messages have run, unlike switching
  // customizing off, which the next test checks at once.
  Pump();
  EXPECT_EQ(GetCustomizationForm(), nullptr);
  EXPECT_FALSE(f.Manager->IsCustomizing());
  EXPECT_EQ(f.Events, SV({"show", "hide"}));
  FreeObject(otherManager);
  FreeObject(other);
}

TEST(BarCustomizationForm, SwitchingCustomizingOffFreesItAndOtherFormsComeBack) {
  TFormFixture f;
  TForm* other = NewForm<TForm>(nullptr);
  other->SetBounds(10, 10, 200, 100);
  auto* otherManager = new TgxBarManager(other);
  other->Show();
  Pump();
  f.Open();
  ASSERT_TRUE(CustomizationFormExists());
  // While the form is open, the other manager's form cannot take input.
  EXPECT_FALSE(IsWindowEnabled(other->GetHandle()));
  f.Manager->SetCustomizing(false);
  // No Pump comes before this check: the form must be gone by the time SetCustomizing returns.
  EXPECT_FALSE(CustomizationFormExists());
  EXPECT_TRUE(IsWindowEnabled(other->GetHandle()));
  EXPECT_EQ(f.Events, SV({"show", "hide"}));
  FreeObject(otherManager);
  FreeObject(other);
}

TEST(BarCustomizationForm, OtherManagersBarsAreDimmedWhileItShows) {
  TFormFixture f;
  // The other form takes the activation; the own floating bar must stay.
  f.Manager->SetHideFloatingBarsWhenInactive(false);
  TgxBar* own = f.AddBar("Own");
  own->SetDockingStyle(dsNone);
  own->SetFloatLeft(20);
  own->SetFloatTop(760);
  TForm* other = NewForm<TForm>(nullptr);
  other->SetBounds(10, 520, 300, 120);
  auto* otherManager = new TgxBarManager(other);
  otherManager->SetStyle(bmsStandard);
  other->Show();
  TgxBar* bar = otherManager->GetBars()->Add();
  bar->SetCaption("Other");
  bar->SetDockingStyle(dsTop);
  auto* button = new TgxBarButton(other);
  button->SetCaption("A rather wide button");
  bar->GetItemLinks()->AddItem(button);
  bar->SetVisible(true);
  own->GetItemLinks()->AddItem(f.AddButton("Another wide button", 0));
  own->SetVisible(true);
  Pump();
  HWND wnd = bar->GetControl()->GetHandle();
  HWND ownWnd = own->GetControl()->GetHandle();
  // The share of pixel pairs two columns apart that were alike and differ now.
  auto hatchedShare = [](HWND W, const std::vector<COLORREF>& Before, const std::vector<COLORREF>& Now) {
    RECT r{};
    GetWindowRect(W, &r);
    const size_t width = static_cast<size_t>(r.right - r.left);
    size_t pairs = 0, hatched = 0;
    // The first condition keeps both pixels of a pair on one line: with a width of 100, i = 98
    // gives 100 and is skipped, since i + 2 would start the next line. Pairs that already
    // differed, such as those at text edges, say nothing about dimming and are left out. In a
    // checkerboard with cells two pixels wide, pixels two columns apart fall into opposite cells,
    // so nearly every pair that was alike now differs.
    for (size_t i = 0; i + 2 < Before.size() && i + 2 < Now.size(); ++i)
      if (i % width + 2 < width && Before[i] == Before[i + 2]) {
        ++pairs;
        if (Now[i] != Now[i + 2]) ++hatched;
      }
    return pairs == 0 ? 0.0 : static_cast<double>(hatched) / static_cast<double>(pairs);
  };
  // Both pictures must be taken before the form opens, as they are the reference for the dimmed
  // state and for the restored one.
  const std::vector<COLORREF> before = ScreenPixels(wnd);
  const std::vector<COLORREF> ownBefore = ScreenPixels(ownWnd);

  f.Open();
  Pump();
  const std::vector<COLORREF> dimmed = ScreenPixels(wnd);
  // The pictures are compared index by index, which means something only if the bar kept its size.
  ASSERT_EQ(dimmed.size(), before.size());
  // Frame and client in a fine checkerboard.
  EXPECT_GT(hatchedShare(wnd, before, dimmed), 0.9);
  EXPECT_NE(dimmed[0], before[0]) << "the frame";
  EXPECT_EQ(ScreenPixels(wnd), dimmed) << "a repaint does not dim twice";
  // The customized manager's own bars are not dimmed.
  EXPECT_LT(hatchedShare(ownWnd, ownBefore, ScreenPixels(ownWnd)), 0.1);

  f.Manager->SetCustomizing(false);
  Pump();
  // The match must be exact here: no trace of the hatching may stay once customizing ends.
  EXPECT_EQ(ScreenPixels(wnd), before);
  FreeObject(otherManager);
  FreeObject(other);
}

TEST(BarCustomizationForm, MergedBarsAreUnmergedWhileItIsOpen) {
  TFormFixture f;
  TgxBar* target = f.AddBar("Target");
  TgxBar* source = f.AddBar("Source");
  // Opening the form takes the merge apart and closing it restores the same pair, so the source's
  // target has to be remembered in between.
  target->Merge(source);
  ASSERT_EQ(source->GetMergedWith(), target);
  f.Open();
  EXPECT_EQ(source->GetMergedWith(), nullptr);
  f.Manager->SetCustomizing(false);
  EXPECT_EQ(source->GetMergedWith(), target);
}

TEST(BarCustomizationForm, ResizesOnlyVerticallyAndFollowsTheManagersForm) {
  TFormFixture f;
  TgxBarCustomizationForm* form = f.Open();
  HWND wnd = form->GetHandle();
  RECT r{};
  GetWindowRect(wnd, &r);
  const Integer midY = (r.top + r.bottom) / 2;
  // The points lie just inside the window's edges. The left and right borders count as client
  // area, so they offer no sideways sizing, and the two corners answer as plain bottom and top
  // instead of as diagonals.
  struct {
    POINT P;
    LRESULT Expected;
  } cases[] = {{{r.left + 1, midY}, HTCLIENT},
               {{r.right - 2, midY}, HTCLIENT},
               {{r.left + 1, r.bottom - 2}, HTBOTTOM},
               {{r.right - 2, r.top + 1}, HTTOP}};
  for (const auto& c : cases)
    EXPECT_EQ(SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(c.P.x, c.P.y)), c.Expected) << c.P.x << "," << c.P.y;

  // Through the manager's window hook, the sub-menu editor with it.
  auto* sub = new TgxBarSubItem(f.Form);
  ShowSubMenuEditor(sub->GetItemLinks());
  Pump();
  ASSERT_NE(GetSubMenuEditor(), nullptr);
  HWND editor = GetSubMenuEditor()->GetHandle();
  // Neither the form nor the editor is touched directly; hiding and showing the manager's form has
  // to carry both along.
  f.Form->Hide();
  Pump();
  EXPECT_FALSE(IsWindowVisible(wnd));
  EXPECT_FALSE(IsWindowVisible(editor));
  f.Form->Show();
  Pump();
  EXPECT_TRUE(IsWindowVisible(wnd));
  EXPECT_TRUE(IsWindowVisible(editor));
  // A move changes neither.
  SetWindowPos(f.Form->GetHandle(), nullptr, 120, 110, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Pump();
  EXPECT_TRUE(IsWindowVisible(wnd));
}

TEST(BarCustomizationForm, ActivationIsPassedOnToTheManagersForm) {
  TFormFixture f;
  TgxBarCustomizationForm* form = f.Open();
  // Static because the replacement window procedure is a lambda without captures, as a WNDPROC
  // must be a plain function. Statics outlive the test body, so the list is cleared before use.
  static std::vector<std::pair<WPARAM, LPARAM>> seen;
  static WNDPROC previous;
  seen.clear();
  HWND owner = f.Form->GetHandle();
  previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(owner, GWLP_WNDPROC));
  SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND W, UINT M, WPARAM P, LPARAM L) -> LRESULT {
    if (M == WM_ACTIVATE) seen.emplace_back(P, L);
    return CallWindowProcA(previous, W, M, P, L);
  }));
  // Any window other than the manager's form will do here; its handle must arrive unchanged in the
  // forwarded message.
  HWND other = GetDesktopWindow();
  SendMessageA(form->GetHandle(), WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(other));
  // Not when the other window is the manager's form itself.
  SendMessageA(form->GetHandle(), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(owner));
  // The old procedure goes back before the ASSERT, which returns from the test on failure and
  // would otherwise leave the form with the replacement.
  SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, WPARAM(WA_ACTIVE));
  EXPECT_EQ(seen[0].second, reinterpret_cast<LPARAM>(other));
}

TEST(BarCustomizationForm, WheelScrollsAListOnlyWhileNoListHasTheFocus) {
  TFormFixture f;
  // Forty rows are meant to overfill the list, as a list that shows all its rows has nothing to
  // scroll.
  for (Integer i = 0; i < 40; ++i) f.AddBar("Bar " + IntToStr(i), false);
  TgxBarCustomizationForm* form = f.Open();
  TListBox* list = form->lbBarsList;
  list->SetTopIndex(0);
  RECT r{};
  GetWindowRect(list->GetHandle(), &r);
  // WM_MOUSEWHEEL carries screen coordinates, so the middle of the list is taken from its window
  // rectangle without conversion.
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  form->FocusControl(form->BBarNew);
  // The wheel step sits in the high word of WPARAM, and a negative step scrolls down. The message
  // goes to the form, with a button focused, and the form has to find the list under the pointer.
  SendMessageA(form->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), at);
  EXPECT_GT(list->GetTopIndex(), 0);
  const Integer top = list->GetTopIndex();
  form->FocusControl(list);
  // With the list focused the same message to the form must change nothing. Windows sends wheel
  // messages to the focused window, so the list gets its own.
  SendMessageA(form->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), at);
  EXPECT_EQ(list->GetTopIndex(), top);
}

// ---------------------------------------------------------------- synchronisation and rows

TEST(BarCustomizationForm, RegistersTheListMessagesAndCoalescesRefreshes) {
  TFormFixture f;
  // RegisterWindowMessage returns the same number for the same string throughout a session, so
  // equal values prove that the messages were registered under these names.
  EXPECT_EQ(gxWM_LB_SYNCHRONIZE, RegisterWindowMessageA("gxWM_LB_SYNCHRONIZE"));
  EXPECT_EQ(gxWM_LB_SYNCHRONIZESELECTION, RegisterWindowMessageA("gxWM_LB_SYNCHRONIZESELECTION"));
  EXPECT_EQ(gxWM_LB_UPDATEEVENTS, RegisterWindowMessageA("gxWM_LB_UPDATEEVENTS"));
  EXPECT_EQ(WM_GXBAR_REFRESHLIST, 0x8068u);

  f.Manager->SetDesigning(true);
  f.Manager->GetCategories()->Add("File");
  TgxBarCustomizationForm* form = f.Open();
  ASSERT_NE(form, nullptr);
  Integer refills = 0;
  TWndMethod previous = form->LAllCommands->WindowProc;
  // Wraps the list's message handler to count refill requests, those with a WParam of 0, and
  // passes every message on so that the list works as usual.
  form->LAllCommands->WindowProc = [&](TMessage& M) {
    if (M.Msg == gxWM_LB_SYNCHRONIZE && M.WParam == 0) ++refills;
    previous(M);
  };
  // Posted rather than sent, so all three requests are already waiting when the first is handled.
  // They must end in a single refill.
  for (int i = 0; i < 3; ++i)
    PostMessageA(form->GetHandle(), WM_GXBAR_REFRESHLIST, reinterpret_cast<WPARAM>(form->LAllCommands), 0);
  Pump();
  EXPECT_EQ(refills, 1);
  // The wrapper refers to local variables of this test, so it is taken out before the form is
  // closed.
  form->LAllCommands->WindowProc = previous;
  f.Manager->SetCustomizing(false);
  f.Manager->SetDesigning(false);
}

TEST(BarCustomizationForm, ClickPushesTheSelectionAndTheDesignerPullsIt) {
  TFormFixture f;
  TgxBar* first = f.AddBar("One");
  TgxBar* second = f.AddBar("Two");
  TgxBarCustomizationForm* form = f.Open();
  TgxBarRunTimeSelectionController* selection = form->GetRunTimeSelection();
  ASSERT_NE(selection, nullptr);
  // The first bar is selected as soon as the form opens, in the controller as well as in the list.
  EXPECT_EQ(selection->GetSelection(), std::vector<TObject*>({first}));
  EXPECT_EQ(form->lbBarsList->GetItemIndex(), 0);

  form->lbBarsList->SetItemIndex(1);
  // Setting the item index from code moves only the row; this call carries the list's selection
  // over to the controller, as a click would.
  form->PushListSelection(form->lbBarsList);
  EXPECT_EQ(selection->GetSelection(), std::vector<TObject*>({second}));

  // The opposite direction: the selection changes in the controller, and the list follows without
  // a call to the form.
  selection->SelectObject(first, 2);
  EXPECT_EQ(form->lbBarsList->GetItemIndex(), 0);
}

// Rows over plain objects in a multi-select list of the open form.
struct TRowsFixture : TFormFixture {
  // Owns the objects and keeps them in order of creation, which gives each its letter. Order holds
  // the same objects in their current sequence, so a letter stays with its object however the rows
  // move.
  std::vector<std::unique_ptr<TObject>> Objects;
  std::vector<TObject*> Order;
  TListBox* List = nullptr;
  TgxBarCustomizationForm* Form2 = nullptr;
  TgxBarOwningList Owner;

  explicit TRowsFixture(Integer Count) {
    Form2 = Open();
    List = new TListBox(Form2);
    List->SetParent(Form2);
    List->SetMultiSelect(true);
    for (Integer i = 0; i < Count; ++i) {
      Objects.push_back(std::make_unique<TObject>());
      Order.push_back(Objects.back().get());
    }
    // An object that is not in Order yields the count, not -1, because std::find then returns the
    // end.
    Owner.IndexOf = [this](TObject* O) {
      return static_cast<Integer>(std::find(Order.begin(), Order.end(), O) - Order.begin());
    };
    // New is the index the object has afterwards, as it is inserted once the old place is closed.
    // Moving 1 to 3 in ABCDE gives ACDE and then ACDBE.
    Owner.Move = [this](Integer Cur, Integer New) {
      TObject* o = Order[static_cast<size_t>(Cur)];
      Order.erase(Order.begin() + Cur);
      Order.insert(Order.begin() + New, o);
    };
    Owner.Count = [this] { return static_cast<Integer>(Order.size()); };
    Fill();
  }
  // Rebuilds the rows from Order, which itself is left as it is, so earlier moves stay in effect.
  void Fill() {
    List->GetItems()->Clear();
    for (TObject* o : Order) List->GetItems()->AddObject(Name(o), o);
  }
  std::string Name(TObject* O) {
    for (size_t i = 0; i < Objects.size(); ++i)
      if (Objects[i].get() == O) return std::string(1, static_cast<char>('A' + i));
    return "?";
  }
  std::string Names() {
    std::string s;
    for (TObject* o : Order) s += Name(o);
    return s;
  }
  void Select(std::initializer_list<Integer> Rows) {
    List->ClearSelection();
    for (Integer r : Rows) List->SetSelected(r, true);
  }
};

TEST(BarCustomizationForm, MoveActionsAndMovesOfSelectedRows) {
  TRowsFixture f(5);
  auto* up = new TAction(f.Form2);
  auto* down = new TAction(f.Form2);
  // A block that already touches the top cannot go up, and one at the bottom cannot go down. Rows
  // 0 and 2 may still go up, because row 2 has room even though row 0 has none. With nothing
  // selected both actions are off.
  struct {
    std::initializer_list<Integer> Rows;
    bool Up, Down;
  } enabling[] = {{{}, false, false}, {{0, 1}, false, true}, {{3, 4}, true, false}, {{0, 2}, true, true}, {{1}, true, true}};
  for (const auto& c : enabling) {
    f.Select(c.Rows);
    f.Form2->UpdateListActions(f.List, nullptr, nullptr, down, up, nullptr);
    EXPECT_EQ(up->GetEnabled(), c.Up) << c.Rows.size();
    EXPECT_EQ(down->GetEnabled(), c.Down) << c.Rows.size();
  }

  f.Select({1, 3});  // B and D: B goes to 0, D right after it
  f.Form2->MoveSelectedRows(f.List, f.Owner, -1);
  EXPECT_EQ(f.Names(), "BDACE");
  // The rows now read BDACE, the result of the first move, and the indexes below refer to that
  // sequence.
  f.Fill();
  f.Select({0, 3});  // B and C: C goes to 4, B right before it
  f.Form2->MoveSelectedRows(f.List, f.Owner, 1);
  EXPECT_EQ(f.Names(), "DAEBC");
}

TEST(BarCustomizationForm, DeletingRowsSelectsTheNeighbour) {
  TRowsFixture f(4);
  std::vector<std::string> removed;
  // Removes the row from the list but not from Order, so Order stays ABCD for the whole test and
  // the expected objects can be looked up in it.
  auto remover = [&](TObject* O) {
    removed.push_back(f.Name(O));
    f.List->GetItems()->Delete(f.List->GetItems()->IndexOfObject(O));
  };
  f.Select({3});
  f.List->SetItemIndex(3);
  f.Form2->DeleteSelectedRows(f.List, false, remover);
  EXPECT_EQ(removed, SV({"D"}));
  // The last row has no successor, so the selection falls back to C above it. Deleting the first
  // row, further down, selects B, which moves up into its place.
  EXPECT_EQ(TgxBarCustomCustomizationForm::SelectedObjects(f.List), std::vector<TObject*>({f.Order[2]}));

  f.Select({0});
  f.List->SetItemIndex(0);
  f.Form2->DeleteSelectedRows(f.List, false, remover);
  EXPECT_EQ(TgxBarCustomCustomizationForm::SelectedObjects(f.List), std::vector<TObject*>({f.Order[1]}));

  f.Select({0, 1});
  f.Form2->DeleteSelectedRows(f.List, false, remover);
  // Of the remaining rows B and C, C goes first: deleting from the bottom up keeps the indexes of
  // the rows still to be deleted valid.
  EXPECT_EQ(removed, SV({"D", "A", "C", "B"}));
  EXPECT_TRUE(TgxBarCustomCustomizationForm::SelectedObjects(f.List).empty());
}

}  // namespace
