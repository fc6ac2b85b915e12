/*
 * Puts test answers in place of modal forms, message boxes and beeps, and feeds window messages to
 * controls as a user would. The constructor points the hooks at the driver's own queues, and the
 * destructor hands them over to guards that fail the test. Input helpers put a message in the
 * queue or send it, then run the application's loop, so its effects are there when they return.
 * The picture helpers measure controls in screen coordinates and write bitmaps beside the build
 * trees.
 */
#include "console/tests/ConsoleDriver.h"

#include <windows.h>

#include <memory>

#include <gtest/gtest.h>

#include "console/tests/PinnedPicture.h"
#include "Application.h"
#include "Bitmap.h"
#include "Button.h"
#include "CheckBox.h"
#include "TestSeams.h"
#include "ToolBar.h"
#include "platform/rtl/Strings.h"

namespace console_test {

// The hooks hold a pointer to this driver, so the destructor must replace them before it is gone.
// Keep one driver alive at a time: a second one takes the hooks over and leaves the guards behind,
// not the first one's answers.
TConsoleDriver::TConsoleDriver() {
  SetModalAnswerHook([this](TCustomForm* Form) -> TModalResult {
    ++FModalsShown;
    if (FSteps.empty()) {
      ++FUnexpected;
      return mrCancel;
    }
    // The step leaves the queue before it runs. It may click a button that opens another modal
    // form, which enters this hook again and must find the next step at the front.
    TModalStep step = std::move(FSteps.front());
    FSteps.pop_front();
    return step(Form);
  });
  SetMessageBoxHook([this](const String& Text, const String& Caption, UINT Flags) -> Integer {
    // Recorded before the answer is chosen, so a box that gets the default IDOK is still seen by
    // the test.
    FBoxes.push_back({Text, Caption, Flags});
    if (FBoxAnswers.empty()) return IDOK;
    Integer answer = FBoxAnswers.front();
    FBoxAnswers.pop_front();
    return answer;
  });
  SetBeepHook([this](UINT) { ++FBeeps; });
}

TConsoleDriver::~TConsoleDriver() { InstallGuards(); }

// These hooks capture nothing, so they can stay in place after any driver has ended. They still
// return an answer, which lets the test go on to its end instead of waiting for a user.
void TConsoleDriver::InstallGuards() {
  SetModalAnswerHook([](TCustomForm* Form) {
    ADD_FAILURE() << "unexpected modal form " << Form->GetName();
    return mrCancel;
  });
  SetMessageBoxHook([](const String& Text, const String&, UINT) {
    ADD_FAILURE() << "unexpected message box: " << Text;
    return IDOK;
  });
  SetBeepHook([](UINT) {});
}

// Searches depth first: a child's own components are tried before its next sibling, so with equal
// names the first in that order wins. Case is ignored, and Root itself is not compared.
TComponent* TConsoleDriver::Find(TComponent* Root, const String& Name) {
  if (!Root) return nullptr;
  for (Integer i = 0; i < Root->GetComponentCount(); ++i) {
    TComponent* c = Root->GetComponent(i);
    if (CompareText(c->GetName(), Name) == 0) return c;
    if (TComponent* deeper = Find(c, Name)) return deeper;
  }
  return nullptr;
}

void TConsoleDriver::Click(TControl* Control) {
  // Buttons and check boxes through their windows, so that a check box toggles.
  if (auto* button = dynamic_cast<TWinControl*>(Control);
      button && button->HandleAllocated() &&
      (dynamic_cast<TButton*>(Control) || dynamic_cast<TCustomCheckBox*>(Control))) {
    // BM_CLICK is sent, so the click handler has run when this returns; the loop after it serves
    // what the handler posted.
    SendMessageA(button->GetHandle(), BM_CLICK, 0, 0);
    Application->ProcessMessages();
    return;
  }
  // Controls without a window, and windowed ones that are neither button nor check box, get the
  // direct call.
  Control->Click();
}

void TConsoleDriver::Click(TToolButton* Button) {
  // The bar tells its parent of the button's command, as a click on it does.
  TToolBar* bar = Button->GetToolBar();
  SendMessageA(GetParent(bar->GetHandle()), WM_COMMAND, MAKEWPARAM(Button->GetCommand(), BN_CLICKED),
               reinterpret_cast<LPARAM>(bar->GetHandle()));
  Application->ProcessMessages();
}

void TConsoleDriver::Show(TCustomForm* Form) {
  SetCursorPos(0, 0);
  Form->Show();
}

void TConsoleDriver::PressKey(TWinControl* Control, Word Key) {
  HWND h = Control->GetHandle();
  ::SetFocus(h);
  // Posted rather than sent, so that the message loop sees the key and can translate it or treat
  // it as a shortcut. The 1 is a repeat count of one.
  PostMessageA(h, WM_KEYDOWN, Key, 1);
  // Bits 30 and 31 are set in a key-up message: the key was down before and is now being released.
  PostMessageA(h, WM_KEYUP, Key, 0xC0000001);
  Application->ProcessMessages();
}

void TConsoleDriver::PressAltKey(TWinControl* Control, char Letter) {
  HWND h = Control->GetHandle();
  ::SetFocus(h);
  PostMessageA(h, WM_SYSCHAR, static_cast<Byte>(Letter), 0x20000001);  // bit 29: Alt is down
  Application->ProcessMessages();
}

// The button events carry no position, so they land where the pointer is. It has to be moved
// first, and the control must be on screen with nothing covering that point.
void TConsoleDriver::MouseClickAt(TWinControl* Control, const TPoint& Client) {
  const TPoint p = Control->ClientToScreen(Client);
  SetCursorPos(p.X, p.Y);
  Application->ProcessMessages();
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
  // Both reach the queue at once; they are served when none is left in it.
  for (int i = 0; i < 200 && HIWORD(GetQueueStatus(QS_MOUSEBUTTON)) != 0; ++i) {
    // The high word of GetQueueStatus tells what is in the queue now. The loop gives up after 200
    // rounds of 5 ms, about a second, so that a stuck message cannot hang the test.
    Application->ProcessMessages();
    Sleep(5);
  }
  Application->ProcessMessages();
}

void TConsoleDriver::TypeKeys(TWinControl* Control, const String& Text) {
  HWND h = Control->GetHandle();
  ::SetFocus(h);
  // One character is handled completely before the next is posted, so a key filter sees the text
  // its predecessors left. The cast to Byte keeps a character such as 0xF1 from being
  // sign-extended.
  for (char c : Text) {
    // The character arrives as the message loop would deliver it.
    PostMessageA(h, WM_CHAR, static_cast<Byte>(c), 1);
    Application->ProcessMessages();
  }
}

// Steps go behind those still waiting, so several calls add up to one sequence.
void TConsoleDriver::AnswerModals(std::vector<TModalStep> Steps) {
  for (auto& s : Steps) FSteps.push_back(std::move(s));
}

void TConsoleDriver::AnswerMessageBoxes(std::vector<Integer> Answers) {
  for (Integer a : Answers) FBoxAnswers.push_back(a);
}

namespace {

// The control's rectangle on the screen, from its window when it has one.
RECT ScreenRect(TControl* Control) {
  RECT r{};
  if (auto* windowed = dynamic_cast<TWinControl*>(Control); windowed && windowed->HandleAllocated()) {
    GetWindowRect(windowed->GetHandle(), &r);
    return r;
  }
  // A control without a window is placed by its parent, which must exist. With the parent's client
  // origin at 100 and Left at 10, a width of 30 gives 110 to 140.
  const TPoint origin = Control->GetParent()->GetClientOrigin();
  return RECT{origin.X + Control->GetLeft(), origin.Y + Control->GetTop(),
              origin.X + Control->GetLeft() + Control->GetWidth(), origin.Y + Control->GetTop() + Control->GetHeight()};
}

RECT ClientScreenRect(TWinControl* Control) {
  RECT r{};
  GetClientRect(Control->GetHandle(), &r);
  // The rectangle is mapped as two points, its top left and bottom right corners, hence the count
  // of 2.
  MapWindowPoints(Control->GetHandle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Touching edges count as inside: a control ending at 300 fits an area that ends at 300.
bool Inside(const RECT& Inner, const RECT& Outer) {
  return Inner.left >= Outer.left && Inner.top >= Outer.top && Inner.right <= Outer.right &&
         Inner.bottom <= Outer.bottom;
}

// Walks down the tree with FormClient unchanged. Both limits are needed, because a control can fit
// its parent while the parent itself reaches out of the form. A hidden control is skipped together
// with all it holds.
void CollectCutOff(TWinControl* Parent, const RECT& FormClient, std::vector<String>& Out) {
  const RECT parentClient = ClientScreenRect(Parent);
  for (Integer i = 0; i < Parent->GetControlCount(); ++i) {
    TControl* c = Parent->GetControl(i);
    if (!c->GetVisible()) continue;
    const RECT r = ScreenRect(c);
    if (!Inside(r, FormClient) || !Inside(r, parentClient))
      Out.push_back(c->GetName() + " (" + IntToStr(r.left) + "," + IntToStr(r.top) + ")-(" + IntToStr(r.right) +
                    "," + IntToStr(r.bottom) + ")");
    // A bar's buttons are no controls: each must show whole on its bar (a bar that wraps
    // holds every row).
    if (auto* bar = dynamic_cast<TToolBar*>(c); bar && bar->HandleAllocated()) {
      const TRect client = bar->GetClientRect();
      for (Integer b = 0; b < bar->GetButtonCount(); ++b) {
        const TRect br = bar->GetButton(b)->GetBoundsRect();
        // Button and bar rectangles are both in the bar's client coordinates, so no mapping is
        // needed. On a bar that does not wrap, a button whose top differs from the first one's has
        // slipped to another row and counts as cut off, even if it lies inside the bar.
        if (br.Left < client.Left || br.Right > client.Right || br.Top < client.Top || br.Bottom > client.Bottom ||
            (!bar->GetWrapable() && b > 0 && br.Top != bar->GetButton(0)->GetBoundsRect().Top))
          Out.push_back(bar->GetButton(b)->GetName() + " on " + bar->GetName());
      }
    }
    if (auto* windowed = dynamic_cast<TWinControl*>(c); windowed && windowed->HandleAllocated())
      CollectCutOff(windowed, FormClient, Out);
  }
}

}  // namespace

std::vector<String> TConsoleDriver::ControlsCutOff(TWinControl* Form) {
  std::vector<String> cut;
  CollectCutOff(Form, ClientScreenRect(Form), cut);
  return cut;
}

String TConsoleDriver::SaveFittingScreenshot(TWinControl* Form, const String& Name) {
  // These failures do not end the test, so the picture that shows the problem is still saved.
  for (const String& cut : ControlsCutOff(Form)) ADD_FAILURE() << Name << ": " << cut << " is cut off";
  return SaveScreenshot(Form, Name);
}

String TConsoleDriver::SaveScreenshot(TWinControl* Control, const String& Name) {
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  String dir = exe;
  // <build>/<tree>/console/x.exe -> <build>/screenshots/console
  for (int up = 0; up < 3; ++up) dir = dir.substr(0, dir.find_last_of("\\/"));
  dir += "\\screenshots";
  // CreateDirectoryA makes one level at a time, hence the two calls. A folder that already exists
  // makes it fail, which does no harm here.
  CreateDirectoryA(dir.c_str(), nullptr);
  dir += "\\console";
  CreateDirectoryA(dir.c_str(), nullptr);
  // What the screen shows of the window, frame included, when it is up;
  // otherwise what the controls paint. Either way what differs from run to
  // run is pinned, so that two runs save the same bytes.
  HWND wnd = Control->GetHandle();
  String path = dir + "\\" + Name + ".bmp";
  if (IsWindowVisible(wnd)) {
    PinnedPicture(wnd, Control)->SaveToFile(path);
    return path;
  }
  const Integer w = Control->GetWidth(), h = Control->GetHeight();
  TBitmap bmp(w, h, pf24bit);
  // The ground is filled first so that places no control paints have a fixed colour.
  bmp.GetCanvas()->GetBrush()->SetColor(clBtnFace);
  bmp.GetCanvas()->FillRect(TRect{0, 0, w, h});
  Control->PaintTo(bmp.GetCanvas()->GetHandle(), 0, 0);
  // Masking has to follow the painting, which would otherwise draw over it.
  MaskRunDependent(Control, bmp);
  bmp.SaveToFile(path);
  return path;
}

}  // namespace console_test

// Both pictures are drawn on equal white grounds, so transparent parts compare as white; a white
// pixel and a transparent one are therefore not told apart. A null icon or list answers false.
bool console_test::IconShowsImage(HICON Icon, TCustomImageList* Images, Integer Index) {
  if (!Icon || !Images) return false;
  const Integer w = Images->GetWidth(), h = Images->GetHeight();
  auto white = [&] {
    auto b = std::make_unique<TBitmap>(w, h, pf24bit);
    b->GetCanvas()->GetBrush()->SetColor(clWhite);
    b->GetCanvas()->FillRect(TRect{0, 0, w, h});
    return b;
  };
  auto fromIcon = white(), fromList = white();
  // The icon is stretched to the list's image size, so both bitmaps can be compared point by
  // point.
  DrawIconEx(fromIcon->GetCanvas()->GetHandle(), 0, 0, Icon, w, h, 0, nullptr, DI_NORMAL);
  Images->Draw(fromList->GetCanvas(), 0, 0, Index);
  for (Integer y = 0; y < h; ++y)
    for (Integer x = 0; x < w; ++x)
      if (fromIcon->GetCanvas()->GetPixels(x, y) != fromList->GetCanvas()->GetPixels(x, y)) return false;
  return true;
}
