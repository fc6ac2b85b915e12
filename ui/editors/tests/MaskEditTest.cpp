/*
 * Tests the mask edit as a real control: messages go to the window of its inner edit, and the
 * results are read back from that window or from the control. Tests that type show the form and
 * focus the edit first, while those on property rules and validation need only the handles the
 * fixture creates. The last test watches the messages themselves through a Windows hook, which
 * shares two globals with it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/FormatSettings.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiMaskEdit.h"

using namespace editors_test;

namespace {

// A mask edit with a window, on a form that is not shown.
struct TMaskFixture {
  TShownForm Form;
  TuiMaskEdit* Edit;
  TMaskFixture() {
    Edit = new TuiMaskEdit(Form.Form);
    Edit->SetParent(Form.Form);
    // Handles are created from the form inwards, so Inner() has a window to address even in tests
    // that never show the form.
    Form.Form->HandleNeeded();
    Edit->HandleNeeded();
    Edit->GetInnerEdit()->GetControl()->HandleNeeded();
  }
  TuiMaskEditProperties* Props() { return Edit->Properties(); }
  HWND Inner() { return Edit->GetInnerEdit()->GetControl()->GetHandle(); }
  // Characters as the inner edit receives them.
  void Type(const String& Chars) {
    // SendMessage returns only after the character is handled, so the text can be checked at once.
    // The cast to BYTE keeps characters above 127 from being sign-extended.
    for (char C : Chars) ::SendMessageA(Inner(), WM_CHAR, static_cast<BYTE>(C), 0);
  }
  void Key(Word Key) { ::SendMessageA(Inner(), WM_KEYDOWN, Key, 0); }
  // What the inner edit shows.
  String Shown() {
    // Text beyond 63 characters would be cut off, as the last byte holds the terminator.
    char Buffer[64] = {};
    ::GetWindowTextA(Inner(), Buffer, sizeof Buffer);
    return Buffer;
  }
};

}  // namespace

TEST(MaskEditTest, KindChangesAndBadExpressions) {
  TMaskFixture f;
  f.Props()->SetEditMask("00-00");
  EXPECT_TRUE(f.Props()->IsMasked());
  f.Props()->SetMaskKind(emkRegExpr);
  EXPECT_EQ(f.Props()->GetEditMask(), "");  // a classic mask means nothing as an expression
  f.Props()->SetEditMask("\\d+");
  f.Props()->SetMaskKind(emkRegExprEx);
  // Between the two expression kinds the mask survives the change.
  EXPECT_EQ(f.Props()->GetEditMask(), "\\d+");
  EXPECT_EQ(f.Edit->GetMode()->ModeKind(), emkRegExprEx);
  try {
    f.Props()->SetEditMask("(ab))(c");
    FAIL();
  } catch (const EuiMaskEditError& E) {
    EXPECT_STREQ(E.what(), "Regular expression errors:\r\nLine1, Char5: Illegal ')'");
  }
  // The failed assignment leaves the earlier mask in force.
  EXPECT_EQ(f.Props()->GetEditMask(), "\\d+");
}

TEST(MaskEditTest, CaseAndLengthRules) {
  TMaskFixture f;
  f.Props()->SetCaseInsensitive(false);
  f.Props()->SetCharCase(ecUpperCase);
  EXPECT_TRUE(f.Props()->GetCaseInsensitive());
  // While a character case is set, the option cannot be switched off again.
  f.Props()->SetCaseInsensitive(false);
  EXPECT_TRUE(f.Props()->GetCaseInsensitive());
  f.Props()->SetEditMask("00-00");
  f.Props()->SetMaxLength(10);
  // A mask fixes the length by itself, so the limit reads 0.
  EXPECT_EQ(f.Props()->GetMaxLength(), 0);
}

TEST(MaskEditTest, ClassicMaskTyping) {
  TMaskFixture f;
  f.Props()->SetEditMask("00-00");
  f.Form.Show();
  f.Edit->SetFocus();
  EXPECT_EQ(f.Shown(), "__-__");
  f.Edit->SetSelStart(0);
  f.Type("1234");
  EXPECT_EQ(f.Shown(), "12-34");
  f.Edit->SetSelStart(4);
  f.Type("\b");
  // Backspace at 4 blanks the 3 in place; the 4 does not move left.
  EXPECT_EQ(f.Shown(), "12-_4");
  f.Key(VK_HOME);
  EXPECT_EQ(f.Edit->GetSelStart(), 0);
}

TEST(MaskEditTest, IncompleteTextFailsValidation) {
  TMaskFixture f;
  f.Props()->SetEditMask("00-00");
  TVariant Display(String("12-3_"));
  String ErrorText;
  // Starts as false, so a true result can only come from the validation.
  bool Error = false;
  f.Props()->ValidateDisplayValue(Display, ErrorText, f.Edit, Error);
  EXPECT_TRUE(Error);
  EXPECT_EQ(ErrorText, "The edit value is invalid");
}

TEST(MaskEditTest, CompletingExpressionTyping) {
  const TFormatSettings Saved = FormatSettings();
  FormatSettings().DateSeparator = '.';
  {
    // The inner block destroys the fixture before the global settings are put back.
    TMaskFixture f;
    f.Props()->SetMaskKind(emkRegExprEx);
    f.Props()->SetEditMask("\\d\\d/\\d\\d");
    f.Form.Show();
  f.Edit->SetFocus();
    f.Type("123");
    EXPECT_EQ(f.Edit->GetText(), "12.3");
  }
  FormatSettings() = Saved;
}

TEST(MaskEditTest, ClickKeepsOneCharacterHighlighted) {
  TMaskFixture f;
  f.Props()->SetEditMask("00-00");
  f.Form.Show();
  f.Edit->SetFocus();
  f.Edit->SetSelStart(3);
  // Emptied by hand before each mouse event, so a length of 1 afterwards is the work of the
  // handler.
  f.Edit->SetSelLength(0);
  f.Edit->MouseDown(mbLeft, TShiftState{ssLeft}, 5, 5);
  EXPECT_EQ(f.Edit->GetSelLength(), 1);
  // A drag counts as Shift only while it moves.
  f.Edit->SetSelLength(0);
  f.Edit->MouseMove(TShiftState{ssLeft}, 6, 5);
  EXPECT_EQ(f.Edit->GetSelLength(), 1);
  EXPECT_FALSE(f.Edit->GetShiftFlag());
  // Without a mask the selection is the user's.
  f.Props()->SetEditMask("");
  f.Edit->SetSelLength(0);
  f.Edit->MouseDown(mbLeft, TShiftState{ssLeft}, 5, 5);
  EXPECT_EQ(f.Edit->GetSelLength(), 0);
}

// Entering and double clicks ready the expression for a whole selection:
// what is typed then replaces all of it.
TEST(MaskEditTest, WholeSelectionAfterEnteringOrDoubleClickIsReplaced) {
  TMaskFixture f;
  f.Props()->SetMaskKind(emkRegExprEx);
  // The first letter decides the branch and the other two are then forced, so one typed letter
  // completes the text.
  f.Props()->SetEditMask("abc|xyz");
  auto* other = new TuiMaskEdit(f.Form.Form);
  other->SetParent(f.Form.Form);
  f.Form.Show();
  // Focus starts elsewhere, so that focusing f.Edit below really enters it.
  other->SetFocus();
  f.Edit->SetEditValue(TVariant("xyz"));
  f.Edit->SetFocus();
  EXPECT_EQ(f.Edit->GetText(), "xyz");
  f.Edit->SelectAllText();
  // Taken as a continuation of "xyz" this letter would not fit; it is accepted because it replaces
  // the whole selection.
  f.Type("a");
  EXPECT_EQ(f.Edit->GetText(), "abc");
  f.Edit->DblClick();
  f.Edit->SelectAllText();
  f.Type("x");
  EXPECT_EQ(f.Edit->GetText(), "xyz");
}

// The WM_SETREDRAW messages the inner edit receives, seen by a hook.
std::vector<WPARAM> gRedraws;
// A hook procedure receives no context pointer, so the window to watch and the record are globals.
HWND gRedrawTarget = nullptr;
LRESULT CALLBACK RecordRedraw(int Code, WPARAM WParam, LPARAM LParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(LParam);
  // LParam points to a CWPSTRUCT only for HC_ACTION, so the code is tested before the pointer is
  // used.
  if (Code == HC_ACTION && message->hwnd == gRedrawTarget && message->message == WM_SETREDRAW)
    gRedraws.push_back(message->wParam);
  return CallNextHookEx(nullptr, Code, WParam, LParam);
}

TEST(MaskEditTest, ActivationByAKeyHoldsTheRedrawOfAMaskedInnerEdit) {
  TMaskFixture f;
  f.Props()->SetEditMask("00-00");
  f.Form.Show();
  // Cleared after Show, so that only the redraws of the activation are counted.
  gRedraws.clear();
  gRedrawTarget = f.Inner();
  // WH_CALLWNDPROC sees messages sent to this thread's windows before their window procedures do;
  // posted messages do not pass here.
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, RecordRedraw, nullptr, GetCurrentThreadId());
  TuiCustomEditData* data = nullptr;
  f.Edit->ActivateByKey('7', data);
  UnhookWindowsHookEx(hook);
  // Redrawing is switched off once and on once, in that order.
  EXPECT_EQ(gRedraws, (std::vector<WPARAM>{0, 1}));
  // The default handling of WM_SETREDRAW takes away the visible style and gives it back, so a
  // missing second message would show here.
  EXPECT_TRUE(IsWindowVisible(f.Inner()));
  EXPECT_EQ(f.Shown(), "7_-__");
  // The test owns whatever the activation stored; deleting a null pointer is harmless.
  delete data;
}
