// The masked edit's address mask, the combo box's edit reaching the combo's
// key and focus events, the check box's states and the tool bar's buttons,
// wrapping and custom drawing, on real windows.
#include <windows.h>

#include <gtest/gtest.h>

#include "Application.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "Edit.h"
#include "HintWindow.h"
#include "MaskEdit.h"
#include "ActnList.h"
#include "ToolBar.h"
#include "platform/os/testsupport/WaitUntil.h"

namespace {

// Semicolons split the mask: the pattern, then 1 to keep the points in the text, then a space as
// the blank. Four groups of three and three points make 15 positions.
constexpr const char* kAddressMask = "!999.999.999.999;1; ";

// Gives each test its own form and frees it at the end, even when an ASSERT leaves the test early.
// The controls go with the form that owns them.
struct TFormGuard {
  TForm* form = NewForm<TForm>(nullptr);
  TFormGuard() { form->SetBounds(20, 20, 400, 300); }
  ~TFormGuard() {
    FreeObject(form);
    // Handles messages still waiting after the form is gone, so they do not reach the next test.
    Application->ProcessMessages();
  }
};

template <typename T>
T* Add(TWinControl* Parent) {
  // The parent is also the owner, so callers keep a plain pointer and do not have to free the
  // control.
  T* c = new T(Parent);
  c->SetParent(Parent);
  return c;
}

void Type(HWND Wnd, const String& Text) {
  // SendMessage returns after the character has been handled, so checks can follow at once. The
  // cast to Byte keeps characters above 127 from being sign-extended into a different WPARAM.
  for (char ch : Text) SendMessageA(Wnd, WM_CHAR, static_cast<Byte>(ch), 1);
}

TEST(EntryControls, AddressMaskKeepsItsPointsAndMovesToTheNextGroup) {
  TFormGuard g;
  auto* edit = Add<TMaskEdit>(g.form);
  edit->SetEditMask(kAddressMask);
  g.form->Show();
  EXPECT_EQ(edit->GetEditText(), "   .   .   .   ");
  EXPECT_EQ(edit->GetMaxLength(), 15);
  edit->SetSelStart(0);
  struct TCase {
    const char* Keys;
    const char* EditText;
    Integer Caret;
  };
  // Typed one after another: a point closes a group, a full group moves on by itself,
  // letters and a point with no group left are refused, backspace blanks the position before.
  const TCase cases[] = {
      {"192", "192.   .   .   ", 4},   {"1.", "192.1  .   .   ", 8},  {"a", "192.1  .   .   ", 8},
      {"10.", "192.1  .10 .   ", 12},  {"7", "192.1  .10 .7  ", 13}, {"\b", "192.1  .10 .   ", 12},
      {"\b", "192.1  .10 .   ", 10},  {"\b", "192.1  .1  .   ", 9},  {"0.255", "192.1  .10 .255", 15},
      {".", "192.1  .10 .255", 15},
  };
  // Each case goes on from the text and caret the one before left, so their order matters. After
  // "192" the caret skips the point at 3 and stands at 4. The second backspace starts at 12, steps
  // over the point at 11 and blanks position 10, which was blank already; the third removes the 0
  // at 9.
  for (const TCase& c : cases) {
    Type(edit->GetHandle(), c.Keys);
    EXPECT_EQ(edit->GetEditText(), c.EditText) << c.Keys;
    EXPECT_EQ(edit->GetSelStart(), c.Caret) << c.Keys;
  }
  // The literals are kept in Text, the blanks are spaces.
  EXPECT_EQ(edit->GetText(), "192.1  .10 .255");
  edit->SetText("10.0.0.1");
  // The points in the given text line up the groups, so short groups are filled with blanks behind
  // their digits.
  EXPECT_EQ(edit->GetEditText(), "10 .0  .0  .1  ");
  edit->SetText("127.000.000.001");
  EXPECT_EQ(edit->GetEditText(), "127.000.000.001");
  // Typing over a selection blanks it first.
  edit->SetSelStart(4);
  edit->SetSelLength(3);
  Type(edit->GetHandle(), "5");
  // The selected 000 is blanked as a whole before the 5 goes into its first position.
  EXPECT_EQ(edit->GetEditText(), "127.5  .000.001");
  // A key handler of the form's runs first and may refuse the key.
  edit->OnKeyPress = [](TObject*, char& Key) {
    // A key set to 0 is dropped. With the caret at 8, an accepted 9 would have changed the third
    // group.
    if (Key == '9') Key = 0;
  };
  edit->SetSelStart(8);
  Type(edit->GetHandle(), "9");
  EXPECT_EQ(edit->GetEditText(), "127.5  .000.001");
  // Without a mask it is a plain edit.
  edit->SetEditMask("");
  edit->SetText("abc");
  EXPECT_EQ(edit->GetText(), "abc");
}

TEST(EntryControls, ComboBoxEditReachesTheCombosKeyAndFocusEvents) {
  TFormGuard g;
  auto* other = Add<TEdit>(g.form);
  auto* combo = Add<TComboBox>(g.form);
  combo->SetTop(40);
  combo->GetItems()->SetText("one\r\ntwo\r\nthree");
  Integer enters = 0, exits = 0, changes = 0;
  combo->OnEnter = [&](TObject*) { ++enters; };
  combo->OnExit = [&](TObject*) { ++exits; };
  combo->OnChange = [&](TObject*) { ++changes; };
  combo->OnKeyPress = [](TObject*, char& Key) {
    if (Key < '0' || Key > '9') Key = 0;
  };
  g.form->Show();
  // The typing below is sent to this inner window, so the test cannot go on without it.
  ASSERT_NE(combo->GetEditHandle(), nullptr);
  combo->SetFocus();
  Application->ProcessMessages();
  // The keyboard focus is in the inner edit, yet the combo counts as focused and reports a single
  // enter.
  EXPECT_TRUE(combo->Focused());
  EXPECT_EQ(enters, 1);
  Type(combo->GetEditHandle(), "1a2");
  EXPECT_EQ(combo->GetText(), "12");
  EXPECT_EQ(combo->GetSelStart(), 2);
  // The handler turns the letter into 0, so "1a2" leaves two characters and two changes.
  EXPECT_EQ(changes, 2);
  other->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(combo->Focused());

  combo->SetItemIndex(1);
  EXPECT_EQ(combo->GetText(), "two");
  // The list survives a new window.
  combo->SetStyle(csDropDownList);
  EXPECT_EQ(combo->GetItemIndex(), 1);
  EXPECT_EQ(combo->GetText(), "two");
  // A drop-down list has no edit part, so the handle is null after the change of style.
  EXPECT_EQ(combo->GetEditHandle(), nullptr);
  combo->GetItems()->Add("four");
  // Asks the window and not the item list: the three items were carried over and the fourth was
  // added to the new window.
  EXPECT_EQ(SendMessageA(combo->GetHandle(), CB_GETCOUNT, 0, 0), 4);
}

TEST(EntryControls, CheckBoxStatesAndClicks) {
  TFormGuard g;
  auto* box = Add<TCheckBox>(g.form);
  box->SetCaption("Box");
  Integer clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  g.form->Show();
  SendMessageA(box->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(box->GetChecked());
  // The native control must agree with the property, so both are read.
  EXPECT_EQ(SendMessageA(box->GetHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  SendMessageA(box->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_EQ(box->GetState(), cbUnchecked);
  box->SetAllowGrayed(true);
  SendMessageA(box->GetHandle(), BM_CLICK, 0, 0);
  // With the third state allowed, a click on an unchecked box goes to grayed before it reaches
  // checked.
  EXPECT_EQ(box->GetState(), cbGrayed);
  EXPECT_EQ(clicks, 3);
  box->SetChecked(true);
  // Setting the state from code raises OnClick as well, so handlers must expect calls that no user
  // caused.
  EXPECT_EQ(clicks, 4);
}

TEST(EntryControls, ToolButtonFollowsAndRunsItsAction) {
  TFormGuard g;
  auto* bar = Add<TToolBar>(g.form);
  g.form->Show();
  auto* action = new TAction(g.form);
  action->SetCaption("Add");
  action->SetHint("Add (Ins)");
  action->SetImageIndex(3);
  Integer runs = 0;
  action->OnExecute = [&runs](TObject*) { ++runs; };
  auto* b = new TToolButton(g.form);
  b->SetToolBar(bar);
  // The button takes over the values the action has at this moment; later changes arrive through
  // the link between them.
  b->SetAction(action);
  EXPECT_EQ(b->GetHint(), "Add (Ins)");
  EXPECT_EQ(b->GetImageIndex(), 3);
  // Sends what a native tool bar sends to its parent when a button is pressed. The form has to
  // pass it on to the bar, which finds the button by its command number.
  SendMessageA(g.form->GetHandle(), WM_COMMAND, MAKEWPARAM(b->GetCommand(), BN_CLICKED),
               reinterpret_cast<LPARAM>(bar->GetHandle()));
  EXPECT_EQ(runs, 1);
  action->SetEnabled(false);
  EXPECT_FALSE(b->GetEnabled());
  // Checks that the disabled state also reached the native button and not just the property.
  EXPECT_FALSE(SendMessageA(bar->GetHandle(), TB_ISBUTTONENABLED, b->GetCommand(), 0));
  action->SetImageIndex(1);
  EXPECT_EQ(b->GetImageIndex(), 1);
  // An action freed first leaves the button alone.
  FreeObject(action);
  EXPECT_EQ(b->GetAction(), nullptr);
  b->Click();
  EXPECT_EQ(runs, 1);
}

TEST(EntryControls, ToolButtonHintsReachTheTooltipAndTheApplicationHint) {
  TFormGuard g;
  auto* bar = Add<TToolBar>(g.form);
  bar->SetShowCaptions(true);
  bar->SetHint("The bar");
  bar->SetShowHint(true);
  std::vector<TToolButton*> buttons;
  for (const char* hint : {"Open|Opens a file", "Save", ""}) {
    auto* b = new TToolButton(g.form);
    b->SetCaption("Button");
    b->SetHint(hint);
    b->SetToolBar(bar);
    buttons.push_back(b);
  }
  g.form->Show();
  g.form->BringToFront();
  Application->ProcessMessages();
  std::vector<String> heard;
  // The handler refers to a local vector, so it must be removed before that vector is destroyed.
  Application->OnHint = [&](TObject*) { heard.push_back(Application->GetHint()); };
  const Integer pause = Application->HintPause;
  // Shortens the wait before a tooltip appears, which keeps the test quick.
  Application->HintPause = 20;
  // Restores the application's global settings on every way out, including a failed ASSERT. It is
  // declared after the form and the vector, so it runs while both still exist.
  struct TRestore {
    Integer pause;
    ~TRestore() {
      Application->OnHint = nullptr;
      Application->HintPause = pause;
      Application->CancelHint();
    }
  } restore{pause};
  // Over each button its hint (the long part for the application, the short one
  // as the tooltip); a button without one gives the bar's.
  const char* expected[][2] = {{"Opens a file", "Open"}, {"Save", "Save"}, {"The bar", "The bar"}};
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    const TRect r = buttons[i]->GetBoundsRect();
    const TPoint p = bar->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    // Moves the real cursor to the middle of the button, since the hint is chosen by what lies
    // under it. DoMouseIdle is called directly because no message loop is running here.
    SetCursorPos(p.X, p.Y);
    Application->DoMouseIdle();
    ASSERT_FALSE(heard.empty());
    // For "Open|Opens a file" the application hears the part after the bar, while the tooltip
    // shows the part before it. "Save" has no bar and serves as both.
    EXPECT_EQ(heard.back(), expected[i][0]);
    THintWindow* tip = nullptr;
    // The tooltip comes later, after the pause, so messages are pumped until it shows the expected
    // text. The caption is part of the condition because the tip of the previous button may still
    // be visible.
    WaitUntil([&] {
      Application->ProcessMessages();
      tip = Application->GetHintWindow();
      return tip && tip->GetVisible() && tip->GetCaption() == expected[i][1];
    });
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->GetVisible());
    EXPECT_EQ(tip->GetCaption(), expected[i][1]);
  }
  // The same hint again is no news for the handler.
  const size_t count = heard.size();
  Application->DoMouseIdle();
  EXPECT_EQ(heard.size(), count);
}

TEST(EntryControls, ToolBarButtonsWrapAndPaintOverACustomBackground) {
  TFormGuard g;
  auto* bar = Add<TToolBar>(g.form);
  // An aligned bar would take its width from the form, and the sizes set below would not hold.
  bar->SetAlign(alNone);
  bar->SetShowCaptions(true);
  bar->SetWrapable(false);
  g.form->Show();
  std::vector<TToolButton*> buttons;
  Integer clicked = 0;
  for (const char* caption : {"Uno", "Dos", "Tres", "Cuatro", "Cinco", "Seis"}) {
    auto* b = new TToolButton(g.form);
    b->SetCaption(caption);
    b->OnClick = [&clicked](TObject*) { ++clicked; };
    b->SetToolBar(bar);
    buttons.push_back(b);
  }
  EXPECT_EQ(bar->GetButtonCount(), 6);
  bar->SetWidth(90);
  bar->SetHeight(200);
  // With wrapping off, the six buttons stay in one row even though 90 pixels are too few for them.
  EXPECT_EQ(bar->GetRowCount(), 1);
  bar->SetWrapable(true);
  EXPECT_GT(bar->GetRowCount(), 1);
  EXPECT_GT(buttons.back()->GetBoundsRect().Top, buttons.front()->GetBoundsRect().Top);

  // A new style or caption measures the button again.
  bar->SetWidth(400);
  const Integer plain = buttons[0]->GetWidth();
  buttons[0]->SetStyle(tbsDropDown);
  // The drop-down style adds room for its arrow, so the same caption needs a wider button.
  EXPECT_GT(buttons[0]->GetWidth(), plain);
  const Integer measured = buttons[0]->GetWidth();
  buttons[0]->SetCaption("Un texto mucho mas largo");
  EXPECT_GT(buttons[0]->GetWidth(), measured);
  buttons[0]->SetStyle(tbsButton);
  buttons[0]->SetStyle(tbsDropDown);
  // Changing the style there and back must measure the long caption again and not return to the
  // width of the short one.
  EXPECT_GT(buttons[0]->GetWidth(), measured);

  SendMessageA(g.form->GetHandle(), WM_COMMAND, MAKEWPARAM(buttons[2]->GetCommand(), BN_CLICKED),
               reinterpret_cast<LPARAM>(bar->GetHandle()));
  // All buttons share one counter, so 1 means that the command reached a single button.
  EXPECT_EQ(clicked, 1);

  Integer draws = 0;
  // Paints the whole background green and leaves DefaultDraw as it was given.
  bar->OnCustomDraw = [&](TToolBar* Sender, const TRect& R, bool& DefaultDraw) {
    ++draws;
    EXPECT_EQ(Sender, bar);
    EXPECT_EQ(R.Width(), bar->GetClientWidth());
    Sender->GetCanvas()->GetBrush()->SetColor(TColor(0x00FF00));
    Sender->GetCanvas()->FillRect(R);
  };
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's context: a new memory context holds a one-colour bitmap, and one
  // compatible with it would be monochrome and lose the green.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, bar->GetWidth(), bar->GetHeight());
  HGDIOBJ old = SelectObject(dc, bitmap);
  bar->PaintTo(dc, 0, 0);
  EXPECT_GE(draws, 1);
  // Two pixels in from the bottom right corner there is no button, so the handler's colour must
  // show.
  EXPECT_EQ(GetPixel(dc, bar->GetClientWidth() - 2, bar->GetClientHeight() - 2), RGB(0, 0xFF, 0));
  // The bitmap must be out of the context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);

  FreeObject(buttons[1]);
  // A freed button takes itself off the bar, so the count falls from six to five.
  EXPECT_EQ(bar->GetButtonCount(), 5);
}

}  // namespace

namespace {

TEST(EntryControls, AWrappingToolBarGrowsToItsRowsAndBackToItsHeight) {
  TFormGuard g;
  auto* bar = Add<TToolBar>(g.form);
  bar->SetAlign(alTop);
  bar->SetShowCaptions(true);
  // This is the height the bar must come back to once its buttons fit in one row again.
  bar->SetHeight(30);
  g.form->SetClientWidth(700);
  g.form->Show();
  std::vector<TToolButton*> buttons;
  for (const char* caption : {"Editar la configuracion", "Guardar", "Cancelar", "Activar el servidor"}) {
    auto* b = new TToolButton(g.form);
    b->SetCaption(caption);
    b->SetToolBar(bar);
    buttons.push_back(b);
  }
  Application->ProcessMessages();
  EXPECT_EQ(bar->GetRowCount(), 1);
  EXPECT_EQ(bar->GetHeight(), 30);

  // Narrower than its buttons: they wrap, each whole, and the bar holds every row.
  g.form->SetClientWidth(160);
  Application->ProcessMessages();
  EXPECT_GT(bar->GetRowCount(), 1);
  EXPECT_EQ(bar->GetWidth(), 160);
  for (TToolButton* b : buttons) {
    const TRect r = b->GetBoundsRect();
    // A button that ends below the client area would be cut off, so the bar has to grow with its
    // rows.
    EXPECT_LE(r.Bottom, bar->GetClientHeight()) << b->GetCaption();
  }
  EXPECT_GT(bar->GetHeight(), 30);

  g.form->SetClientWidth(700);
  Application->ProcessMessages();
  EXPECT_EQ(bar->GetRowCount(), 1);
  // The height returns to the 30 set at the start, so growing for more rows must not replace that
  // value.
  EXPECT_EQ(bar->GetHeight(), 30);
}

}  // namespace
