#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gxBarControl.h"
#include "gxBarEditControls.h"
#include "gxBarEditItems.h"
#include "gxBarHooks.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Application.h"
#include "Forms.h"
#include "WindowHook.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/EditBarFixture.h"
#include "ui/bars/testsupport/MDIFrame.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "ui/foundation/testsupport/MessagePump.h"
#include "ui/foundation/testsupport/PaintSurface.h"
#include "uiStyles.h"

using namespace bars_test;

namespace {

TEST(BarEditControls, ComboOpensByKeysAndButton) {
  TEditBarFixture f;
  TgxBarComboControl* c = f.ComboControl();
  ASSERT_NE(c, nullptr);
  ClickAt(f.BoxCenter(c));
  ASSERT_TRUE(c->GetFocused());
  HWND list = f.Combo->GetListBox()->HandleAllocated() ? f.Combo->GetListBox()->GetHandle() : nullptr;
  EXPECT_FALSE(c->GetDroppedDown());

  // Alt+Down and F4 toggle it.
  SendKey(VK_MENU, false);
  TapKey(VK_DOWN);
  SendKey(VK_MENU, true);
  // The keys come through the input queue and can land after the pump that follows them.
  const auto droppedDown = [c](bool Down) { return PumpUntil([c, Down] { return c->GetDroppedDown() == Down; }); };
  ASSERT_TRUE(droppedDown(true));
  list = f.Combo->GetListBox()->GetHandle();
  EXPECT_TRUE(IsWindowVisible(list));
  const LONG ex = GetWindowLongA(list, GWL_EXSTYLE);
  EXPECT_NE(ex & WS_EX_TOPMOST, 0);
  EXPECT_NE(ex & WS_EX_TOOLWINDOW, 0);
  EXPECT_EQ(GetFocus(), c->GetInnerWindow());
  TapKey(VK_F4);
  EXPECT_TRUE(droppedDown(false));
  TapKey(VK_F4);
  EXPECT_TRUE(droppedDown(true));
  TapKey(VK_F4);
  ASSERT_TRUE(droppedDown(false));

  // A click on the button opens; another closes on its release.
  c->CalcParts();
  TRect button{};
  {
    c->CalcParts();
    TRect edit;
    c->GetEditRect(edit);
    button = TRect{edit.Right - 8, edit.Top + 4, edit.Right - 3, edit.Bottom - 4};
  }
  const TPoint onButton = f.ScreenOf(c, TPoint{button.Left + 2, (button.Top + button.Bottom) / 2});
  ClickAt(onButton);
  EXPECT_TRUE(droppedDown(true));
  ClickAt(onButton);
  EXPECT_TRUE(droppedDown(false));

  // A read-only combo never drops down.
  f.Combo->SetReadOnly(true);
  TapKey(VK_F4);
  EXPECT_FALSE(c->GetDroppedDown());
}

TEST(BarEditControls, KeysReachAProgramsDropDownWindowOnlyWhenTheItemAccepts) {
  TEditBarFixture f;
  auto* combo = new TCustomgxBarCombo(f.Form);
  combo->SetWidth(80);
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  std::vector<WPARAM> keys;
  TWindowProcHook watch([&](TMessage& M) {
    if (M.Msg == WM_KEYDOWN) keys.push_back(M.WParam);
    M.Result = watch.CallPrevious(M);
  });
  ASSERT_TRUE(watch.Hook(window));
  combo->OnGetDropDownWindow = [&](TObject*, HWND& W) { W = window; };
  f.Bar->GetItemLinks()->AddItem(combo);
  Pump();
  auto open = [&] {
    auto* c = dynamic_cast<TCustomgxBarComboControl*>(f.Bar->GetItemLinks()->GetLink(2)->GetControl());
    if (c == nullptr) return static_cast<TCustomgxBarComboControl*>(nullptr);
    ClickAt(f.BoxCenter(c));
    TapKey(VK_F4);
    return c->GetDroppedDown() ? c : nullptr;
  };
  TCustomgxBarComboControl* c = open();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  TapKey('A');
  TapKey(VK_RETURN);
  EXPECT_EQ(keys, (std::vector<WPARAM>{'A'}));
  // Enter went to the edit: stored, closed up.
  EXPECT_FALSE(c->GetDroppedDown());
  EXPECT_FALSE(IsWindowVisible(window));

  combo->OnCheckKeyForDropDownWindow = [](TObject*, LPARAM Key, TShiftState, bool& Accept) {
    if (Key == VK_RETURN) Accept = true;
  };
  keys.clear();
  c = open();
  ASSERT_NE(c, nullptr);
  TapKey(VK_RETURN);
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_RETURN}));
  EXPECT_TRUE(c->GetDroppedDown());
  TapKey(VK_F4);
  watch.Unhook();
  DestroyWindow(window);
}

TEST(BarEditControls, ComboListSizeAndReleaseInTheList) {
  TEditBarFixture f;
  f.Combo->GetItems()->Clear();
  for (int i = 0; i < 12; ++i) f.Combo->GetItems()->Add("entry " + std::to_string(i));
  TgxBarComboControl* c = f.DropDownCombo();
  HWND list = f.Combo->GetListBox()->GetHandle();
  RECT r;
  GetWindowRect(list, &r);
  Integer row = 0;
  f.Combo->MeasureItem(0, row);
  EXPECT_EQ(r.bottom - r.top, 8 * row + 4);
  const Integer scroll = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(r.right - r.left, f.Combo->GetDropDownWidth());
  TRect edit;
  c->GetEditRect(edit);
  EXPECT_GE(r.right - r.left, edit.Width() - 4 + 4);
  f.Combo->SetDropDownWidth(50);
  EXPECT_EQ(f.Combo->GetDropDownWidth(), 50 + 4 + scroll);
  // Below the toolbar, at the edit box's left.
  TPoint p;
  c->GetDropDownPosition(p);
  EXPECT_EQ(r.left, p.X);
  EXPECT_EQ(r.top, p.Y);

  // The list draws as focused while the focus stays in the edit.
  bool focusedRow = false;
  f.Combo->OnDrawItem = [&](TObject*, Integer, const TRect&, TOwnerDrawState State) {
    focusedRow = focusedRow || State.Contains(odFocused);
  };
  InvalidateRect(list, nullptr, TRUE);
  UpdateWindow(list);
  EXPECT_TRUE(focusedRow);
  EXPECT_EQ(GetFocus(), c->GetInnerWindow());
  f.Combo->OnDrawItem = nullptr;

  // A release over an entry picks it and closes the bar's focus.
  f.ClickListEntry(3);
  EXPECT_EQ(f.Combo->GetItemIndex(), 3);
  EXPECT_EQ(f.Combo->GetText(), "entry 3");
  EXPECT_FALSE(f.ComboControl()->GetDroppedDown());
  EXPECT_FALSE(f.Toolbar()->GetActive());
}

TEST(BarEditControls, ComboBrowsesWithoutChangingItemIndex) {
  TEditBarFixture f;
  f.Combo->SetItemIndex(0);
  Integer changes = 0;
  f.Combo->OnChange = [&](TObject*) { ++changes; };
  TgxBarComboControl* c = f.ComboControl();
  ClickAt(f.BoxCenter(c));
  ASSERT_TRUE(c->GetFocused());
  HWND inner = c->GetInnerWindow();
  TapKey(VK_DOWN);
  TapKey(VK_DOWN);
  TapKey(VK_DOWN);  // held at the last entry
  EXPECT_EQ(c->GetLocalItemIndex(), 2);
  EXPECT_EQ(f.InnerText(inner), "large");
  EXPECT_EQ(f.Combo->GetItemIndex(), 0);
  TapKey(VK_UP);
  EXPECT_EQ(f.InnerText(inner), "medium");
  EXPECT_EQ(changes, 0);

  // The wheel browses a closed combo.
  SendMessageA(inner, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  EXPECT_EQ(c->GetLocalItemIndex(), 2);
  SendMessageA(inner, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(c->GetLocalItemIndex(), 1);

  // Enter confirms the browsed entry.
  TapKey(VK_RETURN);
  EXPECT_EQ(f.Combo->GetItemIndex(), 1);
  EXPECT_EQ(f.Combo->GetText(), "medium");
  EXPECT_EQ(changes, 1);

  // Edited after browsing: Enter takes the text, not the entry.
  ClickAt(f.BoxCenter(c));
  inner = c->GetInnerWindow();
  TapKey(VK_DOWN);
  SetWindowTextA(inner, "huge");
  TapKey(VK_RETURN);
  EXPECT_EQ(f.Combo->GetText(), "huge");
  EXPECT_EQ(f.Combo->GetItemIndex(), -1);
}

TEST(BarEditControls, WheelScrollsAnOpenList) {
  TEditBarFixture f;
  f.Combo->GetItems()->Clear();
  for (int i = 0; i < 20; ++i) f.Combo->GetItems()->Add("line " + std::to_string(i));
  TgxBarComboControl* c = f.DropDownCombo();
  const Integer local = c->GetLocalItemIndex();
  SendMessageA(c->GetInnerWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  Pump();
  EXPECT_EQ(f.Combo->GetListBox()->GetTopIndex(), 1);
  EXPECT_EQ(c->GetLocalItemIndex(), local);
}

}  // namespace
