// Labels, edits, panels, group boxes, images and buttons on real windows;
// the message-box, beep and monitor seams; focus bookkeeping when a focused
// control goes before its form.
#include <windows.h>

#include <gtest/gtest.h>

#include "Application.h"
#include "Button.h"
#include "Buttons.h"
#include "CheckBox.h"
#include "Edit.h"
#include "ExtCtrls.h"
#include "GroupBox.h"
#include "Label.h"
#include "Memo.h"
#include "RadioGroup.h"
#include "SpeedButton.h"
#include "Messages.h"
#include "TestSeams.h"
#include "TestSeams.h"

namespace {

// Holds a form for one test. Freeing it takes the controls it owns along, and the messages left in
// the queue are handled before the next test starts.
struct TFormGuard {
  TForm* form = NewForm<TForm>(nullptr);
  TFormGuard() { form->SetBounds(20, 20, 400, 300); }
  ~TFormGuard() {
    FreeObject(form);
    Application->ProcessMessages();
  }
};

// The owner frees the control and the parent contains it. They are separate arguments because many
// controls here sit in a panel but belong to the form.
template <typename T>
T* Add(TWinControl* Parent, TComponent* Owner) {
  T* c = new T(Owner);
  c->SetParent(Parent);
  return c;
}

// Sends the characters straight to the window, so the control needs no focus. The cast to Byte
// keeps characters above 127 from turning into huge values through sign extension.
void Type(TWinControl* C, const String& Text) {
  for (char ch : Text) SendMessageA(C->GetHandle(), WM_CHAR, static_cast<Byte>(ch), 1);
}

TEST(StdControls, AFocusedControlFreedBeforeItsFormLeavesNoTrace) {
  TFormGuard g;
  auto* button = Add<TButton>(g.form, g.form);
  g.form->Show();
  g.form->FocusControl(button);
  Application->ProcessMessages();
  ASSERT_EQ(Screen->GetActiveControl(), button);
  // As after a modal form returned: hidden, its button still the screen's.
  g.form->Hide();
  // Kept just to compare addresses after the button is gone; it must not be dereferenced.
  TControl* freed = button;
  FreeObject(button);
  EXPECT_NE(Screen->GetActiveControl(), freed);
  EXPECT_TRUE(Screen->GetActiveControl() == nullptr || Screen->GetActiveControl() == g.form);
}

TEST(StdControls, LabelSizesToItsTextAndWrapsWithinItsWidth) {
  TFormGuard g;
  auto* label = Add<TLabel>(g.form, g.form);
  label->SetCaption("One line");
  const Integer oneLine = label->GetHeight();
  // Without wrapping the label takes its width from the text.
  EXPECT_EQ(label->GetWidth(), label->MeasureText(0).cx);
  label->SetCaption("One line\rTwo lines");
  EXPECT_GT(label->GetHeight(), oneLine);
  label->SetCaption("many words that will never fit in a narrow label at all");
  label->SetWidth(80);
  // With wrapping on, the label keeps the width it was given and grows in height instead.
  label->SetWordWrap(true);
  EXPECT_EQ(label->GetWidth(), 80);
  EXPECT_GT(label->GetHeight(), 2 * oneLine);
  EXPECT_FALSE(label->GetTransparent());
  label->SetTransparent(true);
  // What lies behind a transparent label shows through, so it may no longer claim to cover its
  // whole area.
  EXPECT_FALSE(label->GetControlStyle().Contains(csOpaque));
}

TEST(StdControls, EditLimitsReadOnlyPasswordColourAndChange) {
  TFormGuard g;
  auto* edit = Add<TEdit>(g.form, g.form);
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  edit->SetMaxLength(3);
  Type(edit, "abcdef");
  EXPECT_EQ(edit->GetText(), "abc");
  EXPECT_GT(changes, 0);
  edit->SetReadOnly(true);
  Type(edit, "x");
  EXPECT_EQ(edit->GetText(), "abc");
  edit->SetPasswordChar('*');
  EXPECT_EQ(SendMessageA(edit->GetHandle(), EM_GETPASSWORDCHAR, 0, 0), '*');
  edit->SetColor(clYellow);
  HDC dc = GetDC(edit->GetHandle());
  // A read-only edit asks its parent for colours with WM_CTLCOLORSTATIC, not with WM_CTLCOLOREDIT.
  // The test sends that message itself and looks at the brush that comes back.
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageA(g.form->GetHandle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit->GetHandle())));
  ReleaseDC(edit->GetHandle(), dc);
  LOGBRUSH lb{};
  ASSERT_TRUE(GetObjectA(brush, sizeof lb, &lb));
  EXPECT_EQ(lb.lbColor, ColorToRGB(clYellow)) << "a read-only edit keeps its colour";
}

TEST(StdControls, EditBorderFollowsCtl3DAndMemoTakesLines) {
  TFormGuard g;
  auto* edit = Add<TEdit>(g.form, g.form);
  edit->SetText("kept");
  EXPECT_TRUE(GetWindowLongA(edit->GetHandle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  // The change has to reach the window's extended style without losing the text.
  edit->SetCtl3D(false);
  EXPECT_FALSE(GetWindowLongA(edit->GetHandle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_EQ(edit->GetText(), "kept");

  auto* memo = Add<TMemo>(g.form, g.form);
  memo->SetBounds(0, 40, 120, 80);
  // Enter arrives as a lone carriage return, and the memo stores it as a carriage return and line
  // feed.
  Type(memo, "one\rtwo");
  EXPECT_EQ(memo->GetLineCount(), 2);
  EXPECT_EQ(memo->GetText(), "one\r\ntwo");
  EXPECT_TRUE(GetWindowLongA(memo->GetHandle(), GWL_STYLE) & ES_MULTILINE);
  // Without this style a multiline edit wraps its lines at the window's width.
  EXPECT_FALSE(GetWindowLongA(memo->GetHandle(), GWL_STYLE) & ES_AUTOHSCROLL);
  memo->SetVerticalScrollBar(true);
  EXPECT_TRUE(GetWindowLongA(memo->GetHandle(), GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(memo->GetLineCount(), 2);
  // The alignment remakes the window and keeps the text.
  memo->SetAlignment(taCenter);
  EXPECT_TRUE(GetWindowLongA(memo->GetHandle(), GWL_STYLE) & ES_CENTER);
  memo->SetAlignment(taRightJustify);
  // Both alignment bits are masked, so a centre bit left over from the step before would fail the
  // comparison.
  EXPECT_EQ(GetWindowLongA(memo->GetHandle(), GWL_STYLE) & (ES_CENTER | ES_RIGHT), ES_RIGHT);
  EXPECT_EQ(memo->GetText(), "one\r\ntwo");
}

TEST(StdControls, PanelAndGroupBoxKeepTheirChildrenInside) {
  TFormGuard g;
  auto* panel = Add<TPanel>(g.form, g.form);
  panel->SetBounds(0, 0, 200, 100);
  panel->SetBevelOuter(bvRaised);
  panel->SetBevelInner(bvLowered);
  panel->SetBevelWidth(2);
  panel->SetBorderWidth(4);
  auto* inner = Add<TPanel>(panel, g.form);
  inner->SetAlign(alClient);
  // The outer bevel takes 2, the border 4 and the inner bevel 2, which makes 8 on each side. The
  // child starts at 8 and is 200 - 16 = 184 wide.
  EXPECT_EQ(inner->GetLeft(), 2 + 4 + 2);
  EXPECT_EQ(inner->GetWidth(), 200 - 2 * 8);
  auto* box = Add<TGroupBox>(g.form, g.form);
  box->SetBounds(0, 120, 200, 100);
  box->SetCaption("Group");
  auto* child = Add<TPanel>(box, g.form);
  child->SetAlign(alClient);
  EXPECT_GT(child->GetTop(), 1) << "below the caption";
}

TEST(StdControls, ImageStretchesItsPicture) {
  TFormGuard g;
  auto* image = Add<TImage>(g.form, g.form);
  image->SetBounds(0, 0, 40, 40);
  image->SetStretch(true);
  TBitmap red(4, 4, pf24bit);
  red.GetCanvas()->GetBrush()->SetColor(clRed);
  red.GetCanvas()->FillRect(TRect{0, 0, 4, 4});
  image->GetPicture()->Assign(&red);
  TBitmap shot(40, 40, pf24bit);
  // Paints the form and its controls into a bitmap, so the form need not be on the screen.
  g.form->PaintTo(shot.GetCanvas()->GetHandle(), 0, 0);
  // Unstretched, the 4 by 4 picture would not reach this pixel.
  EXPECT_EQ(ColorToRGB(shot.GetCanvas()->GetPixels(38, 38)), ColorToRGB(clRed));
}

// Each case names one pixel the shape must paint and one it must leave alone. The form is red, so
// a pixel still red was not touched. For the box the untouched pixel is the middle, which shows
// that it is not filled.
TEST(StdControls, BevelLinesPaintOnlyTheirSide) {
  struct {
    TBevelShape Shape;
    Integer X, Y;  // a pixel of the line
    Integer FarX, FarY;  // one the line does not touch
  } cases[] = {{bsTopLine, 10, 0, 10, 18}, {bsLeftLine, 0, 10, 18, 10}, {bsBox, 0, 10, 10, 10}};
  for (const auto& c : cases) {
    TFormGuard g;
    g.form->SetColor(clRed);
    auto* bevel = Add<TBevel>(g.form, g.form);
    bevel->SetBounds(0, 0, 20, 20);
    bevel->SetShape(c.Shape);
    TBitmap shot(20, 20, pf24bit);
    g.form->PaintTo(shot.GetCanvas()->GetHandle(), 0, 0);
    EXPECT_NE(ColorToRGB(shot.GetCanvas()->GetPixels(c.X, c.Y)), ColorToRGB(clRed)) << c.Shape;
    EXPECT_EQ(ColorToRGB(shot.GetCanvas()->GetPixels(c.FarX, c.FarY)), ColorToRGB(clRed)) << c.Shape;
  }
}

// The label and its edit sit in a panel, while the button and the other edit sit on the form, so
// the letter has to be found across parents. A plain letter works from a control that takes no
// text, and Alt with the letter works from an edit too.
TEST(StdControls, LabelAcceleratorFocusesItsControl) {
  TFormGuard g;
  auto* panel = Add<TPanel>(g.form, g.form);
  auto* label = Add<TLabel>(panel, g.form);
  label->SetCaption("&Name:");
  auto* edit = Add<TEdit>(panel, g.form);
  edit->SetTop(30);
  auto* other = Add<TEdit>(g.form, g.form);
  other->SetTop(200);
  auto* button = Add<TButton>(g.form, g.form);
  button->SetTop(240);
  label->SetFocusControl(edit);
  g.form->Show();
  auto focusOn = [&](TWinControl* C) {
    g.form->FocusControl(C);
    Application->ProcessMessages();
  };
  struct {
    TWinControl* From;
    UINT Msg;
    char Ch;
    bool Moves;
  } cases[] = {
      {button, CN_CHAR, 'n', true},       // a button types nothing
      {button, CN_SYSCHAR, 'N', true},    // Alt, either case
      {button, CN_CHAR, 'x', false},      // not the accelerator
      {other, CN_CHAR, 'n', false},       // an edit keeps its characters
      {other, CN_SYSCHAR, 'n', true},     // but not with Alt
  };
  for (const auto& c : cases) {
    // The case before may have left the focus on the label's edit, so each one sets its own start.
    focusOn(c.From);
    c.From->Perform(c.Msg, static_cast<WPARAM>(c.Ch), 0);
    Application->ProcessMessages();
    EXPECT_EQ(GetFocus(), (c.Moves ? edit : c.From)->GetHandle()) << c.Ch << " " << c.Msg;
  }
  label->SetEnabled(false);
  focusOn(button);
  button->Perform(CN_CHAR, 'n', 0);
  EXPECT_EQ(GetFocus(), button->GetHandle()) << "a disabled label";
  label->SetEnabled(true);
  // Freeing the edit must clear the label's link to it. The letter then has no target and the
  // focus stays on the button.
  FreeObject(edit);
  EXPECT_EQ(label->GetFocusControl(), nullptr);
  button->Perform(CN_CHAR, 'n', 0);
  EXPECT_EQ(GetFocus(), button->GetHandle());
}

// Each caption has its own letter, so a press can reach one control at most. Buttons are judged by
// click counts, the check box and the radio button by their state. The disabled and the hidden
// button must leave their counts as they were.
TEST(StdControls, ButtonLettersWorkFromAnyControlOfTheForm) {
  TFormGuard g;
  auto* panel = Add<TPanel>(g.form, g.form);
  panel->SetAlign(alClient);
  auto* edit = Add<TEdit>(panel, g.form);
  auto* box = Add<TCheckBox>(panel, g.form);
  box->SetTop(30);
  box->SetCaption("&Keep");
  auto* radio = Add<TRadioButton>(panel, g.form);
  radio->SetTop(60);
  radio->SetCaption("&Red");
  auto* go = Add<TButton>(panel, g.form);
  go->SetTop(90);
  go->SetCaption("&Go");
  auto* zoom = Add<TSpeedButton>(panel, g.form);
  zoom->SetTop(120);
  zoom->SetCaption("&Zoom");
  auto* halt = Add<TButton>(panel, g.form);
  halt->SetTop(150);
  halt->SetCaption("&Halt");
  halt->SetEnabled(false);
  int goes = 0, zooms = 0, halts = 0;
  go->OnClick = [&](TObject*) { ++goes; };
  zoom->OnClick = [&](TObject*) { ++zooms; };
  halt->OnClick = [&](TObject*) { ++halts; };
  g.form->Show();
  // Alt with the letter, as the system sends it to the focused control.
  auto alt = [&](TWinControl* From, char Ch) {
    g.form->FocusControl(From);
    // Posted, not sent, so that it passes through the application's message loop. In the last
    // argument bit 29 says that Alt is down and the low word is a repeat count of 1.
    PostMessageA(From->GetHandle(), WM_SYSCHAR, static_cast<Byte>(Ch), 0x20000001);
    Application->ProcessMessages();
  };
  alt(edit, 'g');
  EXPECT_EQ(goes, 1) << "from an edit";
  alt(box, 'G');
  EXPECT_EQ(goes, 2) << "from a check box, either case";
  alt(edit, 'z');
  EXPECT_EQ(zooms, 1);
  alt(edit, 'k');
  EXPECT_TRUE(box->GetChecked());
  EXPECT_EQ(GetFocus(), box->GetHandle()) << "a check box takes the focus and toggles";
  alt(edit, 'r');
  EXPECT_TRUE(radio->GetChecked());
  alt(edit, 'h');
  EXPECT_EQ(halts, 0) << "a disabled button";
  // The letter worked while the button was shown, so the count staying at 2 comes from hiding it.
  go->SetVisible(false);
  alt(edit, 'g');
  EXPECT_EQ(goes, 2) << "a hidden button";
  // Without Alt an edit keeps its characters.
  g.form->FocusControl(edit);
  PostMessageA(edit->GetHandle(), WM_CHAR, 'z', 1);
  Application->ProcessMessages();
  EXPECT_EQ(zooms, 1);
  EXPECT_EQ(edit->GetText(), "z");
}

TEST(StdControls, DefaultAndCancelButtonsAnswerEnterAndEscapeFromInsideAPanel) {
  // Each key gets a new form, so the result of one cannot carry over to the other.
  for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
    TFormGuard g;
    auto* panel = Add<TPanel>(g.form, g.form);
    panel->SetAlign(alBottom);
    auto* ok = Add<TBitBtn>(panel, g.form);
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    auto* cancel = Add<TButton>(panel, g.form);
    cancel->SetLeft(100);
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    // The hook acts for the user while the form is modal. It returns mrNone itself, so the result
    // of ShowModal has to come from the button the key reaches: mrOk for Enter and mrCancel for
    // Escape.
    SetModalAnswerHook([&](TCustomForm* f) {
      f->Perform(CM_DIALOGKEY, key, 0);
      return mrNone;
    });
    EXPECT_EQ(g.form->ShowModal(), key == VK_RETURN ? mrOk : mrCancel);
    // The same form is shown again. In the Enter pass its last result was mrOk, so mrCancel here
    // shows that the old result does not stick.
    SetModalAnswerHook([&](TCustomForm*) {
      SendMessageA(cancel->GetHandle(), BM_CLICK, 0, 0);
      return mrNone;
    });
    EXPECT_EQ(g.form->ShowModal(), mrCancel) << "a click closes with the button's result";
    // The hook refers to a variable of this loop pass, so it must be removed before that goes out
    // of scope.
    SetModalAnswerHook(nullptr);
  }
}

// Replaces message boxes, beeps and the monitor list in turn, and puts each back before the next.
// They are shared by the whole program, so one left in place would change later tests.
TEST(SystemSeams, MessageBoxesBeepsAndMonitors) {
  std::vector<String> texts;
  // Records the call and answers IDNO, which ShowMessageBox must hand back to its caller.
  SetMessageBoxHook([&](const String& Text, const String& Caption, UINT Flags) {
    texts.push_back(Caption + "|" + Text);
    return IDNO;
  });
  const String title = Application->GetTitle();
  // ShowMessage takes its caption from the application's title, hence "Prog|Hello" in the list.
  Application->SetTitle("Prog");
  ShowMessage("Hello");
  EXPECT_EQ(ShowMessageBox(nullptr, "Q", "C", MB_YESNO), IDNO);
  Application->SetTitle(title);
  SetMessageBoxHook(nullptr);
  EXPECT_EQ(texts, (std::vector<String>{"Prog|Hello", "C|Q"}));

  // Starts at 1 because MB_OK is 0, so a hook that was not called would be noticed.
  UINT beeped = 1;
  SetBeepHook([&](UINT Type) { beeped = Type; });
  SystemBeep(MB_OK);
  SetBeepHook(nullptr);
  EXPECT_EQ(beeped, UINT(MB_OK));

  // The primary monitor is listed second, so code that just took the first one would fail. It
  // spans 640 to 1664 and is 1024 wide.
  ForceMonitors(std::vector<TFakeMonitor>{{TRect{0, 0, 640, 480}, false}, {TRect{640, 0, 1664, 768}, true}});
  EXPECT_EQ(Screen->GetMonitorCount(), 2);
  EXPECT_EQ(Screen->GetPrimaryMonitor()->GetLeft(), 640);
  // The rectangle covers 40 columns of the first monitor, 600 to 640, and 260 of the second, 640
  // to 900.
  EXPECT_EQ(Screen->MonitorFromRect(TRect{600, 10, 900, 100})->GetWidth(), 1024) << "the one it overlaps most";
  EXPECT_EQ(Screen->MonitorFromPoint(TPoint{5000, 5}), Screen->GetMonitors(1)) << "the nearest";
  // An empty value brings back the real monitors, of which there must be at least one with a
  // width.
  ForceMonitors(std::nullopt);
  EXPECT_GE(Screen->GetMonitorCount(), 1);
  EXPECT_NE(Screen->GetMonitors(0)->GetWidth(), 0);
}

}  // namespace
