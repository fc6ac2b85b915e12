#include <gtest/gtest.h>

#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarQuickCustomization.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"

using namespace bars_test;

namespace {

// The share of a window's pixels on screen that are black, in percent.
Integer BlackShare(HWND Wnd) {
  RECT r;
  GetWindowRect(Wnd, &r);
  HDC screen = GetDC(nullptr);
  Integer black = 0, all = 0;
  for (Integer y = r.top; y < r.bottom; ++y)
    for (Integer x = r.left; x < r.right; ++x, ++all)
      if (GetPixel(screen, x, y) == 0) ++black;
  ReleaseDC(nullptr, screen);
  return all == 0 ? 100 : black * 100 / all;
}

}  // namespace

// A new window (a floating toolbar, the quick-customization window) shows
// its items over the bar's background, never over its bare surface: only
// the texts are black.
TEST(BarFloatingPaint, ItemsOfNewWindowsStandOnTheBarsBackground) {
  for (TgxBarManagerStyle style : {bmsStandard, bmsEnhanced, bmsFlat, bmsOffice11, bmsXP}) {
    SCOPED_TRACE(style);
    TBarUnitUser unit;
    TForm* form = NewForm<TForm>(nullptr);
    form->SetBounds(100, 100, 500, 400);
    auto* manager = new TgxBarManager(form);
    manager->SetStyle(style);
    TgxBar* bar = manager->GetBars()->Add();
    bar->SetCaption("Tools");
    for (const char* caption : {"One", "Two"}) {
      auto* b = new TgxBarButton(form);
      b->SetCaption(caption);
      bar->GetItemLinks()->AddItem(b);
    }
    form->Show();
    bar->SetFloatLeft(200);
    bar->SetFloatTop(200);
    bar->SetDockingStyle(dsNone);
    bar->SetVisible(true);
    Pump();
    HWND floating = bar->GetControl()->GetHandle();
    UpdateWindow(floating);
    EXPECT_LT(BlackShare(floating), 5);
    bar->GetControl()->SetMarkState(2);
    Pump();
    TgxBarControl* quick = bar->GetControl()->GetQuickPopup();
    ASSERT_NE(quick, nullptr);
    UpdateWindow(quick->GetHandle());
    EXPECT_LT(BlackShare(quick->GetHandle()), 5);
    TMenuCloser::CloseOpenMenus();
    FreeObject(manager);
    FreeObject(form);
  }
}
