#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Messages.h"
#include "platform/gui/SystemSeams.h"
#include "platform/gui/TestSeams.h"
#include "platform/gui/ToolBar.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "ui/bars/gxBarAccessibilityBase.h"
#include "ui/bars/gxBarAddGroupItemsEd.h"
#include "ui/bars/gxBarButtons.h"
#include "ui/bars/gxBarComponents.h"
#include "ui/bars/gxBarEditItems.h"
#include "ui/bars/gxBarItemEd.h"
#include "ui/bars/gxBarItemLinks.h"
#include "ui/bars/gxBarItemRegistry.h"
#include "ui/bars/gxBarPopupMenu.h"
#include "ui/bars/gxBarPopupMenuEd.h"
#include "ui/bars/gxBarCategories.h"
#include "ui/bars/gxBarCustForm.h"
#include "ui/bars/gxBarCustFormPainters.h"
#include "ui/bars/gxBarCustomCustomizationForm.h"
#include "ui/bars/gxBarManager.h"
#include "ui/bars/gxBarOffice11Painter.h"
#include "ui/foundation/gxThemes.h"
#include "ui/bars/gxBarNameEd.h"
#include "ui/bars/gxBarSubItems.h"
#include "ui/bars/gxBarSubMenu.h"
#include "ui/bars/gxBarToolbarWindow.h"
#include "ui/bars/gxBarToolbars.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/KeyTipTestSupport.h"

using namespace bars_test;

namespace {

// Message boxes, beeps and modal dialogs answered while the object lives.
struct TSeams {
  std::vector<std::string> Boxes;
  std::vector<UINT> BoxFlags;
  Integer BoxAnswer = IDOK;
  Integer Beeps = 0;
  std::function<TModalResult(TCustomForm*)> Modal;

  TSeams() {
    SetMessageBoxHook([this](const String& Text, const String&, UINT Flags) {
      Boxes.push_back(Text);
      BoxFlags.push_back(Flags);
      return BoxAnswer;
    });
    SetBeepHook([this](UINT) { ++Beeps; });
    SetModalAnswerHook([this](TCustomForm* F) { return Modal ? Modal(F) : mrCancel; });
  }
  ~TSeams() {
    SetMessageBoxHook(nullptr);
    SetBeepHook(nullptr);
    SetModalAnswerHook(nullptr);
  }
};

struct TFormFixture {
  TBarUnitUser Unit;
  TSeams Seams;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  std::vector<std::string> Events;

  TFormFixture() {
    Form->SetBounds(100, 100, 500, 360);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    Form->Show();
    Pump();
    Manager->OnShowCustomizingForm = [this](TObject*) { Events.push_back("show"); };
    Manager->OnHideCustomizingForm = [this](TObject*) { Events.push_back("hide"); };
  }
  ~TFormFixture() {
    Manager->SetCustomizing(false);
    Pump();
    FreeObject(Manager);
    FreeObject(Form);
  }

  TgxBar* AddBar(const String& Caption, bool Visible = true) {
    TgxBar* bar = Manager->GetBars()->Add();
    bar->SetCaption(Caption);
    bar->SetVisible(Visible);
    return bar;
  }
  TgxBarButton* AddButton(const String& Caption, Integer Category) {
    auto* b = new TgxBarButton(Form);
    b->SetCaption(Caption);
    b->SetCategory(Category);
    return b;
  }
  TgxBarCustomizationForm* Open() {
    Manager->SetCustomizing(true);
    Pump();
    return dynamic_cast<TgxBarCustomizationForm*>(GetCustomizationForm());
  }
  static std::vector<std::string> Rows(TStrings* Items) {
    std::vector<std::string> rows;
    for (Integer i = 0; i < Items->GetCount(); ++i) rows.push_back(Items->Get(i));
    return rows;
  }
  static std::vector<std::string> Rows(TListBox* List) { return Rows(List->GetItems()); }
};

using SV = std::vector<std::string>;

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
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE)) & ~DWORD(WS_VISIBLE), 0x84CC0000u);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(wnd, GWL_EXSTYLE)) & 0x101u, 0x101u);
  EXPECT_EQ(GetClassLongA(wnd, GCL_STYLE) & 0x820, 0x820);
  EXPECT_EQ(form->GetConstraints()->MinHeight, 344);

  // A second manager asking for the form gets nothing.
  TForm* other = NewForm<TForm>(nullptr);
  auto* otherManager = new TgxBarManager(other);
  otherManager->SetCustomizing(true);
  EXPECT_EQ(GetCustomizationForm(), form);
  EXPECT_FALSE(otherManager->IsCustomizing());
  f.Manager->SetCustomizing(true);
  EXPECT_EQ(GetCustomizationForm(), form);

  form->BClose->Click();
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
  EXPECT_FALSE(IsWindowEnabled(other->GetHandle()));
  f.Manager->SetCustomizing(false);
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
    for (size_t i = 0; i + 2 < Before.size() && i + 2 < Now.size(); ++i)
      if (i % width + 2 < width && Before[i] == Before[i + 2]) {
        ++pairs;
        if (Now[i] != Now[i + 2]) ++hatched;
      }
    return pairs == 0 ? 0.0 : static_cast<double>(hatched) / static_cast<double>(pairs);
  };
  const std::vector<COLORREF> before = ScreenPixels(wnd);
  const std::vector<COLORREF> ownBefore = ScreenPixels(ownWnd);

  f.Open();
  Pump();
  const std::vector<COLORREF> dimmed = ScreenPixels(wnd);
  ASSERT_EQ(dimmed.size(), before.size());
  // Frame and client in a fine checkerboard.
  EXPECT_GT(hatchedShare(wnd, before, dimmed), 0.9);
  EXPECT_NE(dimmed[0], before[0]) << "the frame";
  EXPECT_EQ(ScreenPixels(wnd), dimmed) << "a repaint does not dim twice";
  // The customized manager's own bars are not dimmed.
  EXPECT_LT(hatchedShare(ownWnd, ownBefore, ScreenPixels(ownWnd)), 0.1);

  f.Manager->SetCustomizing(false);
  Pump();
  EXPECT_EQ(ScreenPixels(wnd), before);
  FreeObject(otherManager);
  FreeObject(other);
}

TEST(BarCustomizationForm, MergedBarsAreUnmergedWhileItIsOpen) {
  TFormFixture f;
  TgxBar* target = f.AddBar("Target");
  TgxBar* source = f.AddBar("Source");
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
  static std::vector<std::pair<WPARAM, LPARAM>> seen;
  static WNDPROC previous;
  seen.clear();
  HWND owner = f.Form->GetHandle();
  previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(owner, GWLP_WNDPROC));
  SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND W, UINT M, WPARAM P, LPARAM L) -> LRESULT {
    if (M == WM_ACTIVATE) seen.emplace_back(P, L);
    return CallWindowProcA(previous, W, M, P, L);
  }));
  HWND other = GetDesktopWindow();
  SendMessageA(form->GetHandle(), WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(other));
  // Not when the other window is the manager's form itself.
  SendMessageA(form->GetHandle(), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(owner));
  SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, WPARAM(WA_ACTIVE));
  EXPECT_EQ(seen[0].second, reinterpret_cast<LPARAM>(other));
}

TEST(BarCustomizationForm, WheelScrollsAListOnlyWhileNoListHasTheFocus) {
  TFormFixture f;
  for (Integer i = 0; i < 40; ++i) f.AddBar("Bar " + IntToStr(i), false);
  TgxBarCustomizationForm* form = f.Open();
  TListBox* list = form->lbBarsList;
  list->SetTopIndex(0);
  RECT r{};
  GetWindowRect(list->GetHandle(), &r);
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  form->FocusControl(form->BBarNew);
  SendMessageA(form->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), at);
  EXPECT_GT(list->GetTopIndex(), 0);
  const Integer top = list->GetTopIndex();
  form->FocusControl(list);
  SendMessageA(form->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), at);
  EXPECT_EQ(list->GetTopIndex(), top);
}

// ---------------------------------------------------------------- synchronisation and rows

TEST(BarCustomizationForm, RegistersTheListMessagesAndCoalescesRefreshes) {
  TFormFixture f;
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
  form->LAllCommands->WindowProc = [&](TMessage& M) {
    if (M.Msg == gxWM_LB_SYNCHRONIZE && M.WParam == 0) ++refills;
    previous(M);
  };
  for (int i = 0; i < 3; ++i)
    PostMessageA(form->GetHandle(), WM_GXBAR_REFRESHLIST, reinterpret_cast<WPARAM>(form->LAllCommands), 0);
  Pump();
  EXPECT_EQ(refills, 1);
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
  EXPECT_EQ(selection->GetSelection(), std::vector<TObject*>({first}));
  EXPECT_EQ(form->lbBarsList->GetItemIndex(), 0);

  form->lbBarsList->SetItemIndex(1);
  form->PushListSelection(form->lbBarsList);
  EXPECT_EQ(selection->GetSelection(), std::vector<TObject*>({second}));

  selection->SelectObject(first, 2);
  EXPECT_EQ(form->lbBarsList->GetItemIndex(), 0);
}

// Rows over plain objects in a multi-select list of the open form.
struct TRowsFixture : TFormFixture {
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
    Owner.IndexOf = [this](TObject* O) {
      return static_cast<Integer>(std::find(Order.begin(), Order.end(), O) - Order.begin());
    };
    Owner.Move = [this](Integer Cur, Integer New) {
      TObject* o = Order[static_cast<size_t>(Cur)];
      Order.erase(Order.begin() + Cur);
      Order.insert(Order.begin() + New, o);
    };
    Owner.Count = [this] { return static_cast<Integer>(Order.size()); };
    Fill();
  }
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
  f.Fill();
  f.Select({0, 3});  // B and C: C goes to 4, B right before it
  f.Form2->MoveSelectedRows(f.List, f.Owner, 1);
  EXPECT_EQ(f.Names(), "DAEBC");
}

TEST(BarCustomizationForm, DeletingRowsSelectsTheNeighbour) {
  TRowsFixture f(4);
  std::vector<std::string> removed;
  auto remover = [&](TObject* O) {
    removed.push_back(f.Name(O));
    f.List->GetItems()->Delete(f.List->GetItems()->IndexOfObject(O));
  };
  f.Select({3});
  f.List->SetItemIndex(3);
  f.Form2->DeleteSelectedRows(f.List, false, remover);
  EXPECT_EQ(removed, SV({"D"}));
  EXPECT_EQ(TgxBarCustomCustomizationForm::SelectedObjects(f.List), std::vector<TObject*>({f.Order[2]}));

  f.Select({0});
  f.List->SetItemIndex(0);
  f.Form2->DeleteSelectedRows(f.List, false, remover);
  EXPECT_EQ(TgxBarCustomCustomizationForm::SelectedObjects(f.List), std::vector<TObject*>({f.Order[1]}));

  f.Select({0, 1});
  f.Form2->DeleteSelectedRows(f.List, false, remover);
  EXPECT_EQ(removed, SV({"D", "A", "C", "B"}));
  EXPECT_TRUE(TgxBarCustomCustomizationForm::SelectedObjects(f.List).empty());
}

// ---------------------------------------------------------------- toolbars page

TEST(BarCustomizationForm, ToolbarsPageTogglesAddsAndDeletesBars) {
  TFormFixture f;
  TgxBar* shown = f.AddBar("Shown");
  f.AddBar("Hidden")->SetHidden(true);
  TgxBar* fixed = f.AddBar("Fixed");
  fixed->SetAllowClose(false);
  TgxBarCustomizationForm* form = f.Open();
  TListBox* list = form->lbBarsList;
  EXPECT_EQ(TFormFixture::Rows(list), SV({"Shown", "Fixed"}));

  list->SetItemIndex(0);
  Word space = VK_SPACE;
  list->OnKeyDown(list, space, TShiftState{});
  EXPECT_FALSE(shown->GetVisible());
  // A click in the check square toggles; a double click there does not.
  const TRect r = list->ItemRect(0);
  list->OnMouseDown(list, mbLeft, TShiftState{}, r.Left + 3, r.Top + 3);
  EXPECT_TRUE(shown->GetVisible());
  list->OnMouseDown(list, mbLeft, TShiftState{ssDouble}, r.Left + 60, r.Top + 3);
  EXPECT_FALSE(shown->GetVisible());
  form->ToggleBarVisible(1);
  EXPECT_EQ(f.Seams.Beeps, 1);

  // Insert asks for a name; a name another bar has keeps the dialog open.
  std::vector<std::string> captions;
  f.Seams.Modal = [&](TCustomForm* F) {
    auto* dialog = dynamic_cast<TgxBarNameEd*>(F);
    captions.push_back(dialog->GetCaption());
    dialog->EName->SetText("Fixed");
    dialog->SetModalResult(mrOk);
    EXPECT_FALSE(dialog->CloseQuery());
    dialog->EName->SetText("Mine");
    return mrOk;
  };
  Word ins = VK_INSERT;
  list->OnKeyDown(list, ins, TShiftState{});
  EXPECT_EQ(captions, SV({"Add Toolbar"}));
  EXPECT_EQ(f.Seams.Boxes, SV({"A toolbar named 'Fixed' already exists. Type another name."}));
  EXPECT_EQ(f.Seams.BoxFlags.back(), UINT(MB_ICONHAND));
  EXPECT_EQ(TFormFixture::Rows(list), SV({"Shown", "Fixed", "Mine"}));

  list->SetItemIndex(2);
  form->PushListSelection(list);
  f.Seams.BoxAnswer = IDCANCEL;
  Word del = VK_DELETE;
  list->OnKeyDown(list, del, TShiftState{});
  EXPECT_EQ(f.Seams.Boxes.back(), "Are you sure you want to delete the 'Mine' toolbar?");
  EXPECT_EQ(f.Seams.BoxFlags.back(), UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
  EXPECT_EQ(f.Manager->GetBars()->GetCount(), 4);
  f.Seams.BoxAnswer = IDOK;
  list->OnKeyDown(list, del, TShiftState{});
  EXPECT_EQ(f.Manager->GetBars()->GetCount(), 3);
  EXPECT_EQ(TFormFixture::Rows(list), SV({"Shown", "Fixed"}));
  EXPECT_EQ(list->GetItemIndex(), 1);
}

TEST(BarCustomizationForm, HiddenBarsAreRowsAtDesignTime) {
  TFormFixture f;
  f.AddBar("Shown");
  f.AddBar("Hidden")->SetHidden(true);
  f.Manager->SetDesigning(true);
  TgxBarCustomizationForm* form = f.Open();
  EXPECT_EQ(TFormFixture::Rows(form->lbBarsList), SV({"Shown", "Hidden"}));
  EXPECT_TRUE(form->lbBarsList->GetMultiSelect());
  EXPECT_TRUE(form->tsCommands->GetTabVisible());
  EXPECT_TRUE(form->tsGroups->GetTabVisible());
  f.Manager->SetCustomizing(false);
  f.Manager->SetDesigning(false);
}

TEST(BarCustomizationForm, RenameAndResetFollowThePredefinedState) {
  TFormFixture f;
  TgxBar* own = f.AddBar("Own");
  TgxBar* predefined = f.AddBar("Predefined");
  predefined->SetPredefined(true);
  TgxBarCustomizationForm* form = f.Open();
  EXPECT_FALSE(form->BBarReset->GetVisible());  // the layout was not read from the form
  form->lbBarsList->SetItemIndex(0);
  form->PushListSelection(form->lbBarsList);
  EXPECT_TRUE(form->aRenameToolBar->GetEnabled());
  EXPECT_FALSE(form->aResetToolBar->GetEnabled());
  form->lbBarsList->SetItemIndex(1);
  form->PushListSelection(form->lbBarsList);
  EXPECT_FALSE(form->aRenameToolBar->GetEnabled());
  EXPECT_TRUE(form->aResetToolBar->GetEnabled());
  predefined->AllowReset = false;
  form->lbBarsList->Perform(gxWM_LB_UPDATEEVENTS);
  EXPECT_FALSE(form->aResetToolBar->GetEnabled());
  (void)own;
}

// ---------------------------------------------------------------- name dialog

TEST(BarNameDialog, CaptionsByKindAndModeAndTheEmptyName) {
  TBarUnitUser unit;
  TSeams seams;
  struct {
    Integer Kind, Mode;
    const char* Caption;
    const char* Label;
  } cases[] = {{0, 0, "Add Toolbar", "&Toolbar name:"},     {0, 1, "Rename Toolbar", "&Toolbar name:"},
               {1, 0, "Add Category", "&Category name:"},   {1, 1, "Insert Category", "&Category name:"},
               {1, 2, "Rename Category", "&Category name:"}};
  for (const auto& c : cases) {
    bool okEnabled = true, okAfterTyping = false;
    String caption, label;
    seams.Modal = [&](TCustomForm* F) {
      auto* d = dynamic_cast<TgxBarNameEd*>(F);
      caption = d->GetCaption();
      label = d->LName->GetCaption();
      EXPECT_EQ(d->GetClientWidth(), 266);
      EXPECT_EQ(d->GetClientHeight(), 87);
      okEnabled = d->BOK->GetEnabled();
      d->EName->SetText("x");
      okAfterTyping = d->BOK->GetEnabled();
      return mrOk;
    };
    String name;
    EXPECT_TRUE(ShowBarNameDialog(name, c.Kind, c.Mode, nullptr, nullptr));
    EXPECT_EQ(name, "x");
    EXPECT_EQ(caption, c.Caption);
    EXPECT_EQ(label, c.Label);
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(okAfterTyping);
  }
  seams.Modal = [](TCustomForm*) { return mrCancel; };
  String kept = "old";
  EXPECT_FALSE(ShowBarNameDialog(kept, 0, 0, nullptr, nullptr));
  EXPECT_EQ(kept, "old");
}

TEST(BarNameDialog, OwnCaptionAndOtherCaseAreAccepted) {
  TFormFixture f;
  TgxBar* edit = f.AddBar("Edit");
  f.AddBar("View");
  struct {
    const char* Entered;
    bool Accepted;
  } cases[] = {{"Edit", true}, {"view", true}, {"View", false}};
  for (const auto& c : cases) {
    bool accepted = false;
    f.Seams.Modal = [&](TCustomForm* F) {
      auto* d = dynamic_cast<TgxBarNameEd*>(F);
      d->EName->SetText(c.Entered);
      d->SetModalResult(mrOk);
      accepted = d->CloseQuery();
      return mrCancel;
    };
    f.Manager->RenameToolBar(edit);
    EXPECT_EQ(accepted, c.Accepted) << c.Entered;
  }
}

// ---------------------------------------------------------------- categories and commands

struct TCategoriesFixture : TFormFixture {
  TgxBarCustomizationForm* F = nullptr;
  TCategoriesFixture() {
    Manager->GetCategories()->Put(0, "File");
    Manager->GetCategories()->Add("Edit");
    AddButton("&Open", 0);
    AddButton("Save", 0);
    AddButton("Cut", 1);
  }
  void Answer(const String& Name) {
    Seams.Modal = [Name](TCustomForm* Form) {
      dynamic_cast<TgxBarNameEd*>(Form)->EName->SetText(Name);
      return mrOk;
    };
  }
  SV Categories() {
    SV s;
    for (Integer i = 0; i < Manager->GetCategories()->GetCount(); ++i) s.push_back(Manager->GetCategories()->Get(i));
    return s;
  }
};

TEST(BarCustomizationForm, CategoriesAreAddedInsertedRenamedAndDeleted) {
  TCategoriesFixture f;
  f.F = f.Open();
  TListBox* list = f.F->lbCategories;
  EXPECT_EQ(TFormFixture::Rows(list), SV({"File", "Edit"}));
  EXPECT_EQ(TFormFixture::Rows(f.F->lbItems), SV({"&Open", "Save"}));

  f.Answer("Tools");
  f.F->CategoriesAddClick();
  EXPECT_EQ(f.Categories(), SV({"File", "Edit", "Tools"}));
  EXPECT_EQ(list->GetItemIndex(), 2);

  list->SetItemIndex(1);
  f.Answer("Format");
  f.F->CategoriesInsertClick();
  EXPECT_EQ(f.Categories(), SV({"File", "Format", "Edit", "Tools"}));
  EXPECT_EQ(list->GetItemIndex(), 1);

  f.Answer("Layout");
  f.F->CategoriesRenameClick();
  EXPECT_EQ(TFormFixture::Rows(list), SV({"File", "Layout", "Edit", "Tools"}));
  EXPECT_EQ(list->GetItemIndex(), 1);

  list->SetItemIndex(3);
  f.F->RefillCommands();
  f.F->CategoriesDeleteClick();
  EXPECT_EQ(f.Seams.Boxes.back(), "Are you sure you want to delete the 'Tools' category?");
  EXPECT_EQ(TFormFixture::Rows(list), SV({"File", "Layout", "Edit"}));
  EXPECT_EQ(list->GetItemIndex(), 2);  // the one before the deleted last row
  list->SetItemIndex(1);
  f.F->CategoriesDeleteClick();
  EXPECT_EQ(TFormFixture::Rows(list), SV({"File", "Edit"}));
  EXPECT_EQ(list->GetItemIndex(), 1);  // the row now at the same index
}

TEST(BarCustomizationForm, TheOnlyCategoryRowIsNotDeleted) {
  TCategoriesFixture f;
  f.Manager->SetCategoryVisible(1, false);
  f.F = f.Open();
  EXPECT_EQ(TFormFixture::Rows(f.F->lbCategories), SV({"File"}));
  EXPECT_FALSE(f.F->CanDeleteCategory());
  f.F->CategoriesDeleteClick();
  EXPECT_TRUE(f.Seams.Boxes.empty());
  EXPECT_EQ(f.Categories(), SV({"File", "Edit"}));
}

TEST(BarCustomizationForm, CategoryVisibilityAndItemsVisible) {
  TCategoriesFixture f;
  f.Manager->SetDesigning(true);
  f.F = f.Open();
  f.F->lbCategories->SetItemIndex(1);
  f.F->CategoriesVisibleClick(false);
  EXPECT_FALSE(f.Manager->GetCategoryVisible(1));
  f.F->CategoriesItemsVisibleChange(ivInCustomizing);
  EXPECT_EQ(f.Manager->GetCategoryItemsVisible(1), ivInCustomizing);
  f.Manager->SetCustomizing(false);
  f.Manager->SetDesigning(false);
}

TEST(BarCustomizationForm, CommandsFollowTheCategoryAndClearAsks) {
  TCategoriesFixture f;
  f.F = f.Open();
  f.F->lbCategories->SetItemIndex(1);
  f.F->lbCategories->OnClick(f.F->lbCategories);
  EXPECT_EQ(TFormFixture::Rows(f.F->lbItems), SV({"Cut"}));
  EXPECT_EQ(f.F->lbItems->GetItemHeight(), 22);

  f.Seams.BoxAnswer = IDCANCEL;
  f.F->aClearItemList->Execute();
  EXPECT_EQ(f.Seams.Boxes.back(), "Are you sure you want to delete all commands in the 'Edit' category?");
  EXPECT_EQ(TFormFixture::Rows(f.F->lbItems), SV({"Cut"}));
  f.Seams.BoxAnswer = IDOK;
  f.F->aClearItemList->Execute();
  EXPECT_TRUE(TFormFixture::Rows(f.F->lbItems).empty());
  EXPECT_EQ(f.Manager->GetItemCount(), 2);
}

TEST(BarCustomizationForm, ADraggedCommandStartsACustomizationDragOfItsItem) {
  TCategoriesFixture f;
  f.F = f.Open();
  f.F->ShowCommandsPage();
  Pump();
  struct : TBarServicesStandIn {
    bool Drag = false;
    std::vector<TgxBarItem*> Dragged;
    bool DetectDrag(HWND, POINT) override { return Drag; }
    void StartItemDrag(TgxBarManager*, TgxBarItem* Item) override { Dragged.push_back(Item); }
  } services;
  bool& drag = services.Drag;
  const std::vector<TgxBarItem*>& dragged = services.Dragged;
  TListBox* list = f.F->lbItems;
  const TRect row1 = list->ItemRect(1);
  list->SetItemIndex(1);
  list->OnMouseDown(list, mbLeft, TShiftState{}, row1.Left + 30, row1.Top + 5);
  EXPECT_TRUE(dragged.empty());
  drag = true;
  list->OnMouseDown(list, mbLeft, TShiftState{}, row1.Left + 30, row1.Top + 5);
  EXPECT_EQ(dragged, std::vector<TgxBarItem*>({f.Manager->GetItem(1)}));
}

TEST(BarCustomizationForm, DescriptionFollowsTheCurrentCommand) {
  TCategoriesFixture f;
  f.Manager->GetItem(1)->SetDescription("Writes the file");
  f.F = f.Open();
  f.F->lbItems->SetItemIndex(1);
  f.F->PushListSelection(f.F->lbItems);
  EXPECT_EQ(f.F->DescriptionLabel->GetCaption(), "Writes the file");
  f.F->lbItems->SetItemIndex(0);
  f.F->PushListSelection(f.F->lbItems);
  EXPECT_EQ(f.F->DescriptionLabel->GetCaption(), "");
}

// The list frames its focused row itself after the row is drawn; only the
// painter's frame may show (the flat look draws none: the selected row's
// edge stays one colour).
TEST(BarCustomizationForm, TheFocusedCommandShowsNoFocusRectangleOfTheList) {
  TCategoriesFixture f;
  f.Manager->SetStyle(bmsFlat);
  f.F = f.Open();
  f.F->ShowCommandsPage();
  Pump();
  f.F->FocusControl(f.F->lbItems);
  f.F->lbItems->SetItemIndex(0);
  f.F->lbItems->Invalidate();
  Pump();
  ASSERT_EQ(GetFocus(), f.F->lbItems->GetHandle());
  RECT row{};
  SendMessageA(f.F->lbItems->GetHandle(), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  MapWindowPoints(f.F->lbItems->GetHandle(), nullptr, reinterpret_cast<POINT*>(&row), 2);
  HDC screen = GetDC(nullptr);
  std::vector<COLORREF> top, bottom;
  for (int x = row.left; x < row.right; ++x) {
    top.push_back(GetPixel(screen, x, row.top));
    bottom.push_back(GetPixel(screen, x, row.bottom - 1));
  }
  ReleaseDC(nullptr, screen);
  for (const auto* edge : {&top, &bottom})
    EXPECT_EQ(std::count(edge->begin(), edge->end(), edge->front()), static_cast<long>(edge->size()));
}

// ---------------------------------------------------------------- options page

TEST(BarCustomizationForm, OptionsPanelFollowsTheStyle) {
  struct {
    TgxBarManagerStyle Style;
    bool Standard;
  } cases[] = {{bmsStandard, true}, {bmsEnhanced, false}, {bmsFlat, false}, {bmsOffice11, false}};
  for (const auto& c : cases) {
    TFormFixture f;
    f.Manager->SetStyle(c.Style);
    TgxBarCustomizationForm* form = f.Open();
    EXPECT_EQ(form->StandardOptionsPanel->GetVisible(), c.Standard);
    EXPECT_EQ(form->EnhancedOptionsPanel->GetVisible(), !c.Standard);
    TComboBox* combo = c.Standard ? form->ComboBoxMenuAnimations : form->ComboBoxMenuAnimationsEx;
    ASSERT_EQ(combo->GetItems()->GetCount(), 5);
    EXPECT_EQ(combo->GetItems()->Get(0), "(None)");
    EXPECT_EQ(combo->GetItems()->Get(4), "Fade");
  }
}

TEST(BarCustomizationForm, AStyleChangeTurnsTheOptionsPanel) {
  TFormFixture f;
  TgxBarCustomizationForm* form = f.Open();
  ASSERT_TRUE(form->StandardOptionsPanel->GetVisible());
  f.Manager->SetStyle(bmsFlat);
  EXPECT_FALSE(form->StandardOptionsPanel->GetVisible());
  EXPECT_EQ(form->lbItems->GetColor(), clWindow);
}

TEST(BarCustomizationForm, OptionCheckBoxesWriteTheManagerAtOnce) {
  TFormFixture f;
  f.Manager->SetStyle(bmsEnhanced);
  TgxBarCustomizationForm* form = f.Open();
  ASSERT_TRUE(form->CBShowFullMenusAfterDelay->GetEnabled());
  form->CBMenusShowRecentItemsFirst->SetChecked(false);
  EXPECT_FALSE(f.Manager->GetMenusShowRecentItemsFirst());
  EXPECT_FALSE(form->CBShowFullMenusAfterDelay->GetEnabled());
  form->CBHint1Ex->SetChecked(!f.Manager->GetShowHint());
  EXPECT_EQ(f.Manager->GetShowHint(), form->CBHint1Ex->GetChecked());
  EXPECT_EQ(form->CBHint2Ex->GetEnabled(), form->CBHint1Ex->GetChecked());
  form->ComboBoxMenuAnimationsEx->SetItemIndex(4);
  form->ComboBoxMenuAnimationsEx->OnChange(form->ComboBoxMenuAnimationsEx);
  EXPECT_EQ(f.Manager->GetMenuAnimations(), maFade);
  form->CBLargeIconsEx->SetChecked(true);
  EXPECT_TRUE(f.Manager->GetImageOptions()->GetLargeIcons());
  EXPECT_TRUE(form->CBLargeIcons->GetChecked());

  form->BResetUsageData->Click();
  ASSERT_FALSE(f.Seams.Boxes.empty());
  EXPECT_EQ(f.Seams.Boxes.back().substr(0, 40), "This will delete the record of the comma");
}

TEST(BarCustomizationForm, KeyTipsTreeOnlyForARootWithItsOwnKeyTipWindows) {
  TFormFixture f;
  TTestKeyTipManager tips;
  std::vector<TgxBarHelperRef> keep;
  auto node = [&](TTestNode* Parent, bool Selectable) {
    auto* n = new TTestNode(Parent, TRect{0, 0, 10, 10}, String(), Selectable);
    keep.emplace_back(n);
    return n;
  };
  // root > a > b; root > (c, not selectable) > d: d moves up beside a.
  TTestNode* root = node(nullptr, false);
  TTestNode* a = node(root, true);
  node(a, true);
  TTestNode* c = node(root, false);
  node(c, true);
  HWND owner = f.Form->GetHandle();
  SetWindowRootAccessibleHook([&](HWND W) -> TgxBarAccessibilityHelper* { return W == owner ? root : nullptr; });
  TScopeExit unhook([] { SetWindowRootAccessibleHook(nullptr); });
  const String name = root->ClassType()->ClassName();

  TgxBarCustomizationForm* form = f.Open();
  EXPECT_FALSE(form->TabSheet1->GetTabVisible());
  EXPECT_EQ(form->tvKeyTips->GetItems()->GetCount(), 0) << "the root has no key tip windows of its own";
  f.Manager->SetCustomizing(false);

  root->KeyTipManager = &tips;
  form = f.Open();
  TTreeNodes* nodes = form->tvKeyTips->GetItems();
  ASSERT_EQ(nodes->TopLevel().size(), 2u);
  EXPECT_EQ(nodes->TopLevel()[0]->GetText(), name);
  EXPECT_EQ(nodes->TopLevel()[0]->GetCount(), 1);
  EXPECT_EQ(nodes->TopLevel()[1]->GetCount(), 0);
  EXPECT_EQ(nodes->GetCount(), 3);
}

TEST(BarCustomizationForm, LabelAcceleratorsFocusTheirLists) {
  TFormFixture f;
  f.AddBar("Standard");
  TgxBarCustomizationForm* form = f.Open();
  struct {
    TTabSheet* Page;
    char Key;
    TListBox* List;
  } cases[] = {{form->tsToolbars, 'a', form->lbBarsList},
               {form->tsItems, 'g', form->lbCategories},
               {form->tsItems, 'd', form->lbItems}};
  for (const auto& c : cases) {
    form->PageControl->SetActivePage(c.Page);
    form->FocusControl(form->BClose);
    Pump();
    form->BClose->Perform(CN_SYSCHAR, static_cast<WPARAM>(c.Key), 0);
    Pump();
    EXPECT_EQ(GetFocus(), c.List->GetHandle()) << c.Key;
  }
}

TEST(BarCustomizationForm, ButtonsAndComboAreSizedToTheirTexts) {
  TFormFixture f;
  TgxBarCustomizationForm* form = f.Open();
  HDC dc = GetDC(nullptr);
  auto width = [dc](TFont* Font, const char* Text) {
    HGDIOBJ old = SelectObject(dc, Font->GetHandle());
    SIZE sz{};
    GetTextExtentPoint32A(dc, Text, static_cast<int>(strlen(Text)), &sz);
    SelectObject(dc, old);
    return static_cast<Integer>(sz.cx);
  };
  EXPECT_EQ(form->BClose->GetWidth(), width(form->BClose->GetFont(), "Close") + 49);
  Integer widest = 0;
  for (const char* s : {"(None)", "Random", "Unfold", "Slide", "Fade"})
    widest = std::max(widest, width(form->ComboBoxMenuAnimations->GetFont(), s));
  EXPECT_EQ(form->ComboBoxMenuAnimations->GetWidth(), widest + 54);
  ReleaseDC(nullptr, dc);
  EXPECT_FALSE(form->tsCommands->GetTabVisible());
  EXPECT_FALSE(form->TabSheet1->GetTabVisible());
}

// ---------------------------------------------------------------- run-time selection and painters

TEST(BarRunTimeSelection, KeepsOneBarAndOneItem) {
  TFormFixture f;
  TgxBar* one = f.AddBar("One");
  TgxBar* two = f.AddBar("Two");
  TgxBarButton* item = f.AddButton("Item", 0);
  TgxBarRunTimeSelectionController c;
  Integer changes = 0;
  c.OnSelectionChanged = [&](TgxBarRunTimeSelectionController*) { ++changes; };
  c.SelectObject(one, 2);
  c.SelectObject(two, 0);
  EXPECT_EQ(c.GetSelection(), std::vector<TObject*>({two}));
  c.SelectObject(item, 2);
  EXPECT_EQ(c.GetSelection(), std::vector<TObject*>({two, item}));
  const Integer before = changes;
  c.SelectObject(item, 2);
  EXPECT_EQ(changes, before);
  c.SelectObject(one, 1);
  EXPECT_EQ(c.GetSelection(), std::vector<TObject*>({two, item}));
  EXPECT_EQ(c.GetSelectionState(item), 1);
  EXPECT_EQ(c.GetSelectionState(one), 0);
  EXPECT_EQ(c.MakeUniqueName("gxBarButton"), "");
  EXPECT_TRUE(c.AllowsDeletion(one));
}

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
    const TgxBarCustomizationFormPainter* p = GetCustomizationFormPainter(f.Manager);
    EXPECT_STREQ(p->ClassName(), c.Painter);
    EXPECT_EQ(p->GetDropDownButtonWidth(), c.DropDown);
    EXPECT_EQ(p->GetEntryHeight(), 22);
  }
  TgxBarCustomizationFormXPPainter xp;
  EXPECT_EQ(xp.GetDropDownButtonWidth(), 13);

  TgxBarButton* plain = f.AddButton("Plain", 0);
  TgxBarButton* dropDown = f.AddButton("Drop", 0);
  dropDown->SetButtonStyle(bsDropDown);
  const TRect row{0, 0, 200, 22};
  TRect strip, text, arrow, strip2, text2, arrow2;
  const TgxBarCustomizationFormPainter* p = GetCustomizationFormPainter(f.Manager);
  p->CalcButtonRects(row, plain, strip, text, arrow);
  p->CalcButtonRects(row, dropDown, strip2, text2, arrow2);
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
  auto arrowPixels = [&](TgxBarItem* Item) {
    surface.Clear(kSurfaceFill);
    TCanvas canvas;
    canvas.SetHandle(surface.DC());
    canvas.GetFont()->SetName("Tahoma");
    DrawCommandListEntry(p, &canvas, TRect{0, 0, 200, 22}, false, Item);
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
std::vector<TThemedPart> gThemedParts;

struct TThemedPartsRecorder {
  FARPROC Old;
  TThemedPartsRecorder() {
    gThemedParts.clear();
    Old = SetUxThemeEntry(uxeDrawThemeBackground,
                          reinterpret_cast<FARPROC>(+[](HTHEME T, HDC, int P, int S, const RECT* R, const RECT*) -> HRESULT {
                            gThemedParts.push_back({T, P, S, TRect{R->left, R->top, R->right, R->bottom}});
                            return S_OK;
                          }));
  }
  ~TThemedPartsRecorder() { SetUxThemeEntry(uxeDrawThemeBackground, Old); }
};

void DrawRow(const TgxBarCustomizationFormPainter* P, TPaintSurface& S, TgxBarItem* Item, bool Selected) {
  S.Clear(kSurfaceFill);
  TCanvas canvas;
  canvas.SetHandle(S.DC());
  DrawCommandListEntry(P, &canvas, TRect{0, 0, S.Width(), 22}, Selected, Item);
  canvas.SetHandle(nullptr);
}

TEST(BarCustomizationFormPainter, XPRowsDrawTheirThemedParts) {
  TFormFixture f;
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
  EXPECT_PIXEL(surface, 10, 10, p->GetBackgroundColor(true, dropDown));
  // An edit's caption box starts with a band square of the row's height.
  DrawRow(p, surface, edit, false);
  EXPECT_PIXEL(surface, 0, 10, light);
  EXPECT_PIXEL(surface, 21, 10, dark);
  EXPECT_PIXEL(surface, 23, 10, p->GetBackgroundColor(false, edit));
}

}  // namespace

namespace {

// ---------------------------------------------------------------- item add dialog

TEST(BarItemAddEditor, FirstCategoryForAnIndexOutsideAndANewNameAfterAFailure) {
  TFormFixture f;
  f.Manager->GetCategories()->Put(0, "File");
  f.Manager->GetCategories()->Add("Edit");
  struct {
    Integer Index;
    Integer Expected;
  } cases[] = {{-1, 0}, {2, 0}, {1, 1}};
  for (const auto& c : cases) {
    Integer selected = -2;
    f.Seams.Modal = [&](TCustomForm* F) {
      selected = dynamic_cast<TgxBarItemAddEditor*>(F)->ComboBox2->GetItemIndex();
      EXPECT_EQ(F->GetCaption(), "Add New Halvory Item");
      EXPECT_EQ(F->GetClientWidth(), 263);
      EXPECT_EQ(F->GetClientHeight(), 150);
      return mrCancel;
    };
    EXPECT_EQ(ShowItemAddEditor(f.Manager, c.Index), nullptr);
    EXPECT_EQ(selected, c.Expected) << c.Index;
  }

  TgxBarButton* taken = f.AddButton("Taken", 0);
  taken->SetName("Taken");
  const Integer before = f.Manager->GetItemCount();
  SV types;
  String offered;
  f.Seams.Modal = [&](TCustomForm* F) {
    auto* d = dynamic_cast<TgxBarItemAddEditor*>(F);
    for (Integer i = 0; i < d->ComboBox1->GetItems()->GetCount(); ++i) types.push_back(d->ComboBox1->GetItems()->Get(i));
    offered = d->Edit1->GetText();
    d->Edit1->SetText("Taken");
    d->BOk->Click();
    EXPECT_EQ(d->GetModalResult(), mrNone);
    EXPECT_EQ(d->Edit1->GetText(), offered);
    EXPECT_EQ(f.Manager->GetItemCount(), before);
    d->Edit1->SetText("Fresh");
    d->ComboBox2->SetItemIndex(1);
    d->BOk->Click();
    return mrNone;
  };
  TgxBarItem* item = ShowItemAddEditor(f.Manager, 0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetName(), "Fresh");
  EXPECT_EQ(item->GetCategory(), 1);
  EXPECT_EQ(item->GetCaption(), "New Item");
  TgxBarItemList* registry = GetItemClassRegistry();
  ASSERT_EQ(static_cast<Integer>(types.size()), registry->GetOfferedItemClassCount());
  for (Integer i = 0; i < registry->GetOfferedItemClassCount(); ++i)
    EXPECT_EQ(types[static_cast<size_t>(i)], registry->GetOfferedItemClass(i)->ClassName());
}

// ---------------------------------------------------------------- group item picker

TEST(BarGroupItemPicker, OffersOtherGroupsAndCategorisedItems) {
  TFormFixture f;
  f.Manager->GetCategories()->Put(0, "File");
  TgxBarButton* open = f.AddButton("Open", 0);
  TgxBarGroup* group = f.Manager->AddGroup();
  SV rows;
  f.Seams.Modal = [&](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmAddGroupItems*>(F);
    rows = TFormFixture::Rows(d->lbGroupItems);
    EXPECT_EQ(d->GetWidth(), 364);
    EXPECT_EQ(d->GetHeight(), 400);
    d->lbGroupItems->SetSelected(0, true);  // a header only
    return mrOk;
  };
  std::vector<TComponent*> chosen;
  EXPECT_TRUE(ShowGroupItemPicker(group, chosen));
  EXPECT_EQ(rows, SV({"~File", "Open"}));
  EXPECT_EQ(chosen, std::vector<TComponent*>({nullptr}));
  for (TComponent* c : chosen) group->Add(dynamic_cast<TgxBarComponent*>(c));
  EXPECT_EQ(group->GetCount(), 0);

  TgxBarGroup* other = f.Manager->AddGroup();
  other->SetName("Other");
  f.Seams.Modal = [&](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmAddGroupItems*>(F);
    rows = TFormFixture::Rows(d->lbGroupItems);
    d->lbGroupItems->SetSelected(1, true);
    d->lbGroupItems->SetSelected(3, true);
    return mrOk;
  };
  chosen.clear();
  EXPECT_TRUE(ShowGroupItemPicker(group, chosen));
  EXPECT_EQ(rows, SV({"~< Groups >", "Other", "~File", "Open"}));
  EXPECT_EQ(chosen, std::vector<TComponent*>({other, open}));
}

// ---------------------------------------------------------------- design-time pages

// A designer that keeps a plain selection.
struct TTestDesigner : IgxBarDesigner {
  std::vector<TObject*> Selection;
  Integer Names = 0;
  String UniqueName(const String& Base) override { return Base + IntToStr(++Names); }
  void GetSelectedObjects(std::vector<TObject*>& List) override {
    List.insert(List.end(), Selection.begin(), Selection.end());
  }
  bool IsObjectSelected(TObject* O) override {
    return std::find(Selection.begin(), Selection.end(), O) != Selection.end();
  }
  void SelectObject(TObject* O, Integer) override { Selection = {O}; }
  void ReplaceSelection(const std::vector<TObject*>& List) override { Selection = List; }
};

struct TDesignFixture : TFormFixture {
  TTestDesigner Designer;
  TgxBarCustomizationForm* F = nullptr;
  TDesignFixture() {
    Manager->SetDesigner(&Designer);
    Manager->SetDesigning(true);
    Manager->GetCategories()->Put(0, "File");
  }
  ~TDesignFixture() {
    Manager->SetCustomizing(false);
    Manager->SetDesigning(false);
    Manager->SetDesigner(nullptr);
  }
};

TEST(BarCustomizationForm, AllCommandsListCategorisedItemsWithTheirLinkCounts) {
  TDesignFixture f;
  TgxBarButton* open = f.AddButton("Open", 0);
  open->SetName("Open");
  f.AddButton("Loose", -1);
  auto* container = new TgxBarContainerItem(f.Form);
  container->SetCategory(0);
  TgxBar* bar = f.AddBar("Bar");
  for (int i = 0; i < 3; ++i) bar->GetItemLinks()->AddItem(open);
  f.F = f.Open();
  ASSERT_NE(f.F, nullptr);
  TListBox* list = f.F->LAllCommands;
  EXPECT_EQ(TgxBarCustomCustomizationForm::RowObject(list, 0), open);
  EXPECT_EQ(list->GetItems()->GetCount(), 1);  // the container publishes no short cut
  f.F->CBShowCommandsWithShortCut->SetChecked(false);
  EXPECT_EQ(list->GetItems()->GetCount(), 2);

  const Integer* widths = f.F->GetAllCommandsColumnWidths();
  TCanvas* c = list->GetCanvas();
  c->SetFont(list->GetFont());
  EXPECT_EQ(widths[2], c->TextWidth("3 link(s)"));
  EXPECT_EQ(list->GetScrollWidth(), widths[0] + widths[1] + widths[2] + widths[3] + 40);
}

TEST(BarCustomizationForm, GroupsAreAddedMovedAndLoseOnlyTheirMembers) {
  TDesignFixture f;
  TgxBarButton* open = f.AddButton("Open", 0);
  TgxBarButton* save = f.AddButton("Save", 0);
  f.F = f.Open();
  f.F->aAddGroup->Execute();
  f.F->aAddGroup->Execute();
  ASSERT_EQ(f.Manager->GetGroupCount(), 2);
  TgxBarGroup* first = f.Manager->GetGroup(0);
  TgxBarGroup* second = f.Manager->GetGroup(1);
  EXPECT_EQ(f.Designer.Selection, std::vector<TObject*>({second}));
  f.F->lbGroups->ClearSelection();
  f.F->lbGroups->SetSelected(1, true);
  f.F->lbGroups->Perform(gxWM_LB_UPDATEEVENTS);
  f.F->aMoveUpGroup->Execute();
  EXPECT_EQ(f.Manager->GetGroup(0), second);

  first->Add(open);
  first->Add(save);
  f.F->lbGroups->ClearSelection();
  f.F->lbGroups->SetSelected(f.F->lbGroups->GetItems()->IndexOfObject(first), true);
  f.F->lbGroups->Perform(gxWM_LB_UPDATEEVENTS);
  EXPECT_EQ(TFormFixture::Rows(f.F->lbGroupItems).size(), 2u);
  f.F->lbGroupItems->SetSelected(0, true);
  f.F->lbGroupItems->Perform(gxWM_LB_UPDATEEVENTS);
  f.F->aDeleteGroupItem->Execute();
  EXPECT_EQ(first->GetCount(), 1);
  EXPECT_EQ(first->GetItem(0), save);
  EXPECT_EQ(f.Manager->GetItemCount(), 2);  // the item itself stays
}

TEST(BarCustomizationForm, GroupToolBarsShowAndRunTheGroupActions) {
  TDesignFixture f;
  f.F = f.Open();
  f.F->PageControl->SetActivePage(f.F->tsGroups);
  Pump();
  // Six distinct pictures: add, delete, up, down, add item, delete item.
  ASSERT_EQ(f.F->imgGroups->GetCount(), 6);
  std::vector<std::vector<COLORREF>> pictures;
  for (Integer i = 0; i < 6; ++i) {
    TBitmap b(16, 16, pf24bit);
    ASSERT_TRUE(f.F->imgGroups->GetBitmap(i, &b));
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) pixels.push_back(GetPixel(b.GetCanvas()->GetHandle(), x, y));
    EXPECT_EQ(std::find(pictures.begin(), pictures.end(), pixels), pictures.end()) << i;
    pictures.push_back(pixels);
  }
  struct {
    TToolBar* Bar;
    std::vector<Integer> Images;
  } bars[] = {{f.F->tbGroups, {0, 1, -1, 2, 3}}, {f.F->tbGroupItems, {0, 1, -1, 2, 3}}};
  for (const auto& b : bars) {
    EXPECT_EQ(b.Bar->GetImages(), f.F->imgGroups);
    ASSERT_EQ(b.Bar->GetButtonCount(), 5);
    for (Integer i = 0; i < 5; ++i) {
      EXPECT_EQ(b.Bar->GetButton(i)->GetStyle() == tbsSeparator, b.Images[static_cast<size_t>(i)] < 0);
      if (b.Images[static_cast<size_t>(i)] >= 0)
        EXPECT_EQ(b.Bar->GetButton(i)->GetImageIndex(), b.Images[static_cast<size_t>(i)]);
    }
  }
  EXPECT_EQ(f.F->tbGroups->GetButton(0)->GetHint(), "Add Group (Ins)");
  // A click on the add button adds a group; the group item buttons follow the current group.
  auto click = [&](TToolBar* Bar, Integer Index) {
    SendMessageA(Bar->GetParent()->GetHandle(), WM_COMMAND, MAKEWPARAM(Bar->GetButton(Index)->GetCommand(), BN_CLICKED),
                 reinterpret_cast<LPARAM>(Bar->GetHandle()));
  };
  f.F->lbGroups->ClearSelection();
  f.F->lbGroups->Perform(gxWM_LB_UPDATEEVENTS);
  EXPECT_FALSE(f.F->tbGroupItems->GetButton(0)->GetEnabled());
  click(f.F->tbGroups, 0);
  ASSERT_EQ(f.Manager->GetGroupCount(), 1);
  f.F->lbGroups->SetSelected(0, true);
  f.F->lbGroups->Perform(gxWM_LB_UPDATEEVENTS);
  EXPECT_TRUE(f.F->tbGroupItems->GetButton(0)->GetEnabled());
  EXPECT_TRUE(f.F->tbGroups->GetButton(1)->GetEnabled());
  click(f.F->tbGroups, 1);
  EXPECT_EQ(f.Manager->GetGroupCount(), 0);
}

TEST(BarCustomizationForm, CategoryAndCommandButtonsHavePictures) {
  TDesignFixture f;
  f.F = f.Open();
  for (TgxBarButton* b : {f.F->CategoriesAdd, f.F->CategoriesDelete, f.F->CommandsAdd, f.F->CommandsDelete,
                          f.F->CommandsMoveUp, f.F->CommandsMoveDown}) {
    ASSERT_NE(b->GetGlyph(), nullptr) << b->GetName();
    EXPECT_FALSE(b->GetGlyph()->GetEmpty()) << b->GetName();
  }
}

TEST(BarCustomizationForm, CommandsDropOnCategoriesAndCategoriesAreDraggedAtDesignTime) {
  TDesignFixture f;
  f.Manager->GetCategories()->Add("Edit");
  f.Manager->GetCategories()->Add("View");
  TgxBarButton* open = f.AddButton("Open", 0);
  f.F = f.Open();
  f.F->ShowCommandsPage();
  Pump();
  TListBox* list = f.F->lbCategories;
  const TRect row1 = list->ItemRect(1);
  const TPoint over = list->ClientToScreen(TPoint{row1.Left + 5, row1.Top + 2});
  const TPoint below = list->ClientToScreen(TPoint{5, list->GetClientHeight() - 2});
  EXPECT_TRUE(f.F->DragItemOverCategories(open, over));
  EXPECT_EQ(list->GetItemIndex(), 1);
  EXPECT_FALSE(f.F->DragItemOverCategories(open, below));
  EXPECT_EQ(list->GetItemIndex(), 0);
  f.F->DropItemOnCategories(open, over);
  EXPECT_EQ(open->GetCategory(), 1);
  EXPECT_EQ(TFormFixture::Rows(f.F->lbItems), SV({"Open"}));

  // The category row itself moves while it is dragged over another row.
  list->OnMouseDown(list, mbLeft, TShiftState{}, row1.Left + 5, row1.Top + 2);
  const TRect row2 = list->ItemRect(2);
  bool accept = false;
  list->OnDragOver(list, list, row2.Left + 5, row2.Top + 2, dsDragMove, accept);
  EXPECT_TRUE(accept);
  EXPECT_EQ(TFormFixture::Rows(list), SV({"File", "View", "Edit"}));
  EXPECT_EQ(open->GetCategory(), 2);
  list->EndDrag(false);
}

TEST(BarCustomizationForm, ModifyButtonsAtDesignTimeOnly) {
  TDesignFixture f;
  f.F = f.Open();
  ASSERT_NE(f.F->CategoriesPopupButton, nullptr);
  EXPECT_EQ(f.F->CategoriesPopupButton->GetCaption(), "... modify");
  EXPECT_EQ(f.F->CategoriesPopupButton->GetLeft(),
            f.F->LabelCategories->GetLeft() + f.F->LabelCategories->GetWidth() + 5);
  EXPECT_EQ(f.F->CategoriesPopupButtonPlace, nullptr);
  EXPECT_EQ(f.F->CategoriesPopupButton->GetDropDownMenu(), f.F->CategoriesPopupMenu);
  EXPECT_EQ(f.F->CommandsPopupButton->GetDropDownMenu(), f.F->CommandsPopupMenu);
}

TEST(BarCustomizationForm, ModifyMenusFollowTheCurrentRows) {
  TDesignFixture f;
  f.Manager->GetCategories()->Add("Edit");
  f.Manager->SetCategoryVisible(1, false);
  f.F = f.Open();
  ASSERT_NE(f.F->CategoriesPopupMenu, nullptr);
  SV captions;
  for (Integer i = 0; i < f.F->CategoriesPopupMenu->GetItemLinks()->GetCount(); ++i)
    captions.push_back(f.F->CategoriesPopupMenu->GetItemLinks()->GetLink(i)->GetItem()->GetCaption());
  EXPECT_EQ(captions, SV({"Add...", "Insert...", "Rename...", "Visible", "Items Visible:", "Delete"}));
  TgxBarCombo* itemsVisible = f.F->CategoriesItemsVisible;
  EXPECT_EQ(itemsVisible->GetWidth(), 100);
  EXPECT_EQ(TFormFixture::Rows(itemsVisible->GetItems()), SV({"Never", "InCustomizing", "Always"}));
  f.F->lbCategories->SetItemIndex(-1);
  f.F->CategoriesPopupMenuPopup();
  EXPECT_FALSE(itemsVisible->GetEnabled());
  f.Manager->SetCategoryItemsVisible(1, ivNever);
  f.F->lbCategories->SetItemIndex(1);
  f.F->CategoriesPopupMenuPopup();
  EXPECT_TRUE(f.F->CategoriesVisible->GetEnabled());
  EXPECT_FALSE(f.F->CategoriesVisible->GetDown());
  EXPECT_TRUE(f.F->CategoriesDelete->GetEnabled());
  EXPECT_TRUE(itemsVisible->GetEnabled());
  EXPECT_EQ(itemsVisible->GetItemIndex(), 0);
  EXPECT_EQ(f.Manager->GetCategoryItemsVisible(1), ivNever) << "showing the value writes nothing";
  itemsVisible->SetItemIndex(2);
  EXPECT_EQ(f.Manager->GetCategoryItemsVisible(1), ivAlways);
  f.F->CategoriesVisible->SetDown(true);
  f.F->CategoriesVisible->OnClick(f.F->CategoriesVisible);
  EXPECT_TRUE(f.Manager->GetCategoryVisible(1));

  f.F->RefillCommands();
  f.F->CommandsPopupMenuPopup();
  EXPECT_EQ(f.F->CommandsDelete->GetEnabled(), f.F->aDeleteItem->GetEnabled());
  EXPECT_EQ(f.F->CommandsAdd->GetEnabled(), f.F->aAddItem->GetEnabled());
}

TEST(BarCheckableButton, AClickOnTheButtonThatClosedItsMenuLeavesItUp) {
  TFormFixture f;
  auto* button = new TCheckableButton(f.Form);
  button->SetParent(f.Form);
  button->SetBounds(10, 10, 80, 20);
  auto* menu = new TgxBarPopupMenu(f.Form);
  struct : TBarServicesStandIn {
    Integer Pops = 0;
    void PopupModifyMenu(TgxBarPopupMenu*, TPoint, Integer) override { ++Pops; }
  } services;
  const Integer& pops = services.Pops;
  button->SetDropDownMenu(menu);
  button->SetDown(true);
  EXPECT_EQ(pops, 1);
  // The menu closes because of a click on the button itself.
  const TPoint p = f.Form->ClientToScreen(TPoint{20, 15});
  SetCursorPos(p.X, p.Y);
  INPUT down{};
  down.type = INPUT_MOUSE;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &down, sizeof down);
  menu->OnCloseUp(menu);
  EXPECT_FALSE(button->GetDown());
  button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
  EXPECT_FALSE(button->GetDown());
  EXPECT_EQ(pops, 1);
  INPUT up{};
  up.type = INPUT_MOUSE;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &up, sizeof up);
  Pump();
  button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
  EXPECT_TRUE(button->GetDown());
  EXPECT_EQ(pops, 2);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- sub-menu editor

TEST(BarSubMenuEditor, CannotBeResizedAndClosesWithTheOwnerOfItsLinks) {
  TFormFixture f;
  auto* sub = new TgxBarSubItem(f.Form);
  sub->SetCaption("File");
  sub->GetItemLinks()->AddItem(f.AddButton("Open", 0));
  ShowSubMenuEditor(sub->GetItemLinks());
  Pump();
  TgxBarSubMenuEditor* editor = GetSubMenuEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(f.Manager->IsCustomizing());
  EXPECT_EQ(editor->GetCaption(), "Halvory SubMenu Editor");
  HWND wnd = editor->GetHandle();
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE)) & ~DWORD(WS_VISIBLE), 0x84C80000u);
  MINMAXINFO info{};
  SendMessageA(wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.y, info.ptMaxTrackSize.y);

  editor->FormActivate();
  TgxBarSubMenuControl* menu = editor->GetSubMenuControl();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(editor->GetWidth(), menu->GetWidth());
  RECT e{};
  GetWindowRect(wnd, &e);
  MoveWindow(wnd, 150, 120, e.right - e.left, e.bottom - e.top, TRUE);
  RECT r{};
  GetWindowRect(menu->GetHandle(), &r);
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 120 + (e.bottom - e.top));

  FreeObject(sub);
  Pump();
  EXPECT_EQ(GetSubMenuEditor(), nullptr);
}

TEST(BarSubMenuEditor, ClosesWhenCustomizingEnds) {
  TFormFixture f;
  auto* sub = new TgxBarSubItem(f.Form);
  ShowSubMenuEditor(sub->GetItemLinks());
  Pump();
  ASSERT_NE(GetSubMenuEditor(), nullptr);
  f.Manager->SetCustomizing(false);
  EXPECT_EQ(GetSubMenuEditor(), nullptr);
  EXPECT_FALSE(CustomizationFormExists());
}

}  // namespace

namespace {

// ---------------------------------------------------------------- screenshots (opt-in)

// ZDB_CUSTOMIZE_SHOTS names a folder; every page of the form is saved there
// as a bitmap, at run time and at design time.
TEST(BarCustomizationFormShots, SavesEveryPage) {
  const char* folder = std::getenv("ZDB_CUSTOMIZE_SHOTS");
  if (folder == nullptr) GTEST_SKIP() << "ZDB_CUSTOMIZE_SHOTS not set";
  TDesignFixture f;
  f.Manager->SetDesigning(false);
  f.Manager->SetDesigner(nullptr);
  f.Manager->SetStyle(bmsOffice11);
  f.Manager->GetCategories()->Add("Edit");
  f.AddBar("Standard");
  f.AddBar("Formatting", false);
  TgxBarButton* open = f.AddButton("&Open...", 0);
  open->SetDescription("Opens a file");
  f.AddButton("Save", 0)->SetButtonStyle(bsDropDown);
  (new TgxBarSubItem(f.Form))->SetCaption("Recent");
  f.Manager->GetItem(2)->SetCategory(0);
  auto shoot = [&](TgxBarCustomizationForm* form, TTabSheet* page, const char* name) {
    form->PageControl->SetActivePage(page);
    form->Update();
    Pump();
    RECT r{};
    GetWindowRect(form->GetHandle(), &r);
    TBitmap bmp(r.right - r.left, r.bottom - r.top, pf24bit);
    HDC screen = GetDC(nullptr);
    BitBlt(bmp.GetCanvas()->GetHandle(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    bmp.SaveToFile(String(folder) + "/customize-" + name + ".bmp");
  };
  TgxBarCustomizationForm* form = f.Open();
  shoot(form, form->tsToolbars, "toolbars");
  form->lbItems->SetItemIndex(0);
  form->PushListSelection(form->lbItems);
  shoot(form, form->tsItems, "commands");
  shoot(form, form->tsOptions, "options");
  f.Manager->SetCustomizing(false);
  f.Manager->SetStyle(bmsStandard);
  f.Manager->SetDesigner(&f.Designer);
  f.Manager->SetDesigning(true);
  f.Manager->AddGroup()->SetName("FileGroup");
  form = f.Open();
  shoot(form, form->tsOptions, "options-standard");
  shoot(form, form->tsCommands, "all-commands");
  form->lbGroups->SetSelected(0, true);
  form->lbGroups->Perform(gxWM_LB_UPDATEEVENTS);
  shoot(form, form->tsGroups, "groups");
}

}  // namespace
