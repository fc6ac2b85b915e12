/*
 * Takes an MDI frame and its child forms through real window messages and compares what the forms
 * report with what the system says. The one test first shows that a child gets no window without
 * an MDI main form, then makes the frame the main form, shows two children and moves activation
 * and the maximized state. The application's main form outlives the test, so it is saved first and
 * put back before the frame is freed.
 */
#include <gtest/gtest.h>

#include "Application.h"
#include "ExtCtrls.h"
#include "Forms.h"

namespace {

void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

TEST(MdiForms, FrameClientChildrenAndMaximizeState) {
  TCustomForm* savedMain = Application->GetMainForm();
  TForm* frame = NewForm<TForm>(nullptr);
  frame->SetFormStyle(fsMDIForm);
  frame->SetBounds(10, 10, 500, 400);
  auto* top = new TPanel(frame);
  top->SetParent(frame);
  top->SetAlign(alTop);
  top->SetHeight(30);
  // A child needs an MDI frame as the main form.
  TForm* orphan = NewForm<TForm>(nullptr);
  orphan->SetFormStyle(fsMDIChild);
  EXPECT_THROW(orphan->HandleNeeded(), EInvalidOperation);
  FreeObject(orphan);

  Application->SetMainForm(frame);
  frame->Show();
  Pump();
  HWND client = frame->GetClientHandle();
  ASSERT_NE(client, nullptr);
  char name[32] = {};
  GetClassNameA(client, name, sizeof(name));
  EXPECT_STREQ(name, "MDIClient");
  RECT r;
  GetWindowRect(client, &r);
  POINT p{r.left, r.top};
  ScreenToClient(frame->GetHandle(), &p);
  // The client's corner is turned into frame client coordinates, so y is the height the top panel
  // takes up.
  EXPECT_EQ(p.y, 30);  // below the aligned panel

  TForm* a = NewForm<TForm>(nullptr);
  a->SetFormStyle(fsMDIChild);
  a->SetBounds(0, 0, 200, 150);
  a->Show();
  TForm* b = NewForm<TForm>(nullptr);
  b->SetFormStyle(fsMDIChild);
  b->SetBounds(20, 20, 200, 150);
  b->Show();
  Pump();
  EXPECT_EQ(GetParent(a->GetHandle()), client);
  EXPECT_TRUE(GetWindowLongA(a->GetHandle(), GWL_EXSTYLE) & WS_EX_MDICHILD);
  EXPECT_EQ(frame->GetActiveMDIChild(), b);
  // The child shown last, b, is active at this point, so the message has to change something.
  SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a->GetHandle()), 0);
  EXPECT_EQ(frame->GetActiveMDIChild(), a);
  a->SetWindowState(wsMaximized);
  Pump();
  EXPECT_EQ(a->GetWindowState(), wsMaximized);
  BOOL maximized = FALSE;
  SendMessageA(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized));
  EXPECT_TRUE(maximized);
  a->SetWindowState(wsNormal);
  EXPECT_EQ(a->GetWindowState(), wsNormal);
  // The child keeps its system menu.
  EXPECT_TRUE(GetWindowLongA(a->GetHandle(), GWL_STYLE) & WS_SYSMENU);

  FreeObject(a);
  FreeObject(b);
  Application->SetMainForm(savedMain);
  FreeObject(frame);
}

}  // namespace
