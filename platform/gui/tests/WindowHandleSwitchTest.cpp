// A control gives its window away without destroying it and later adopts a
// kept window again; a kept child window can be detached from its parent.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "Forms.h"
#include "WinControl.h"

namespace {

// Records the messages that reach the control.
class TRecordingControl : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  using TWinControl::CreateParams;
  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_SIZING || Message.Msg == WM_GETMINMAXINFO || Message.Msg == WM_NCHITTEST ||
        Message.Msg == WM_NCCALCSIZE)
      Seen.push_back(Message.Msg);
    TCustomControl::WndProc(Message);
  }
  std::vector<UINT> Seen;
};

}  // namespace

TEST(WindowHandleSwitch, GiveAwayAdoptAndDetachAChildWindow) {
  TForm* form = NewForm<TForm>(nullptr);
  form->SetBounds(50, 50, 300, 200);
  form->Show();
  auto* control = new TRecordingControl(form);
  control->SetParent(form);
  control->SetBounds(10, 10, 80, 40);
  HWND first = control->GetHandle();
  ASSERT_TRUE(IsWindow(first));

  // Given away: the window lives on, the control has none and makes a new one.
  EXPECT_EQ(control->ReleaseWindowHandle(), first);
  EXPECT_FALSE(control->HandleAllocated());
  EXPECT_EQ(TWinControl::FindControl(first), nullptr);
  EXPECT_TRUE(IsWindow(first));
  SendMessageA(first, WM_NCHITTEST, 0, 0);  // reaches only the default handling
  HWND second = control->GetHandle();
  EXPECT_NE(second, first);

  // The kept child window leaves its parent and keeps existing.
  SetParent(first, nullptr);
  EXPECT_TRUE(IsWindow(first));
  EXPECT_EQ(GetAncestor(first, GA_PARENT), GetDesktopWindow());
  EXPECT_NE(GetWindowLongPtrA(first, GWL_STYLE) & WS_CHILD, 0);

  // Adopted back: messages reach the control again and freeing it destroys it.
  EXPECT_EQ(control->ReleaseWindowHandle(), second);
  control->AdoptWindowHandle(first);
  EXPECT_EQ(control->GetHandle(), first);
  EXPECT_EQ(TWinControl::FindControl(first), control);
  SetParent(first, form->GetHandle());
  control->Seen.clear();
  SendMessageA(first, WM_NCHITTEST, 0, MAKELPARAM(70, 70));
  MINMAXINFO info{};
  SendMessageA(first, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  RECT r{0, 0, 10, 10};
  SendMessageA(first, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&r));
  SetWindowPos(first, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  EXPECT_EQ(control->Seen, (std::vector<UINT>{WM_NCHITTEST, WM_GETMINMAXINFO, WM_SIZING, WM_NCCALCSIZE}));
  DestroyWindow(second);
  FreeObject(form);
  EXPECT_FALSE(IsWindow(first));
}
