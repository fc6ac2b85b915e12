#include <gtest/gtest.h>

#include <memory>

#include "Clipboard.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiTextEdit.h"
#include "uiTextEditLookupData.h"
#include "uiTextEditViewInfo.h"

using namespace editors_test;

namespace {

// Text properties with a chosen editing style.
class TStyledTextProperties : public TuiTextEditProperties {
  RTL_CLASS(TStyledTextProperties, TuiTextEditProperties)

 public:
  using TuiTextEditProperties::TuiTextEditProperties;
  TuiTextEditingStyle GetEditingStyle() override { return Style; }
  TuiTextEditingStyle Style = tesEdit;
};

class TStyledTextEdit : public TuiCustomTextEdit {
 public:
  explicit TStyledTextEdit(TComponent* AOwner) : TuiCustomTextEdit(AOwner, false, TStyledTextProperties::StaticClass()) {}
  TStyledTextProperties* Props() { return static_cast<TStyledTextProperties*>(GetOwnProperties()); }
};

// A text edit with a window, on a form that is not shown.
struct TFixture {
  TShownForm Form;
  TStyledTextEdit* Edit;
  TFixture() {
    Edit = new TStyledTextEdit(Form.Form);
    Edit->SetParent(Form.Form);
    Form.Form->HandleNeeded();
    Edit->HandleNeeded();
    Edit->GetInnerEdit()->GetControl()->HandleNeeded();
  }
  HWND Inner() { return Edit->GetInnerEdit()->GetControl()->GetHandle(); }
  void Select(Integer Start, Integer Length) {
    Edit->GetInnerTextEdit()->SetSelStart(Start);
    Edit->GetInnerTextEdit()->SetSelLength(Length);
  }
};

TEST(TextEditTest, ProgramTextReachesAReadOnlyEditor) {
  TFixture f;
  f.Edit->Props()->SetReadOnly(true);
  const String path = "C:\\Program Files\\Some Folder";
  EXPECT_EQ(f.Edit->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str())), 1);
  EXPECT_EQ(f.Edit->GetText(), path);
  char buffer[256] = {};
  ::GetWindowTextA(f.Inner(), buffer, sizeof buffer);
  EXPECT_EQ(String(buffer), path);
}

TEST(TextEditTest, RefusedTextChangesNothing) {
  TFixture f;
  f.Edit->Props()->Style = tesEditList;
  f.Edit->Props()->GetLookupItems()->Add("Apple");
  f.Edit->SetText("Apple");
  EXPECT_EQ(f.Edit->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("pear")), 0);
  EXPECT_EQ(f.Edit->GetText(), "Apple");
}

TEST(TextEditTest, GetTextRespectsTheBuffer) {
  TFixture f;
  f.Edit->SetText("hello");
  char one[1] = {'x'};
  EXPECT_EQ(f.Edit->Perform(WM_GETTEXT, 1, reinterpret_cast<LPARAM>(one)), 0);
  EXPECT_EQ(one[0], '\0');
  char three[3] = {};
  EXPECT_EQ(f.Edit->Perform(WM_GETTEXT, 3, reinterpret_cast<LPARAM>(three)), 2);
  EXPECT_STREQ(three, "he");
  EXPECT_EQ(f.Edit->Perform(WM_GETTEXTLENGTH), 5);
}

TEST(TextEditTest, MaxLengthTakesOnlyTheRoomLeft) {
  TFixture f;
  f.Edit->Props()->SetMaxLength(5);
  struct TCase {
    const char* Text;
    Integer SelStart, SelLength;
    const char* Inserted;
    bool Accepted;
    const char* Result;
    Integer Caret;
  };
  const TCase cases[] = {
      {"abc", 3, 0, "defg", true, "abcde", 5},
      {"abcde", 2, 0, "x", false, "", 0},      // full: refused, nothing after the caret is lost
      {"abcde", 1, 2, "xyz", true, "axyde", 3},  // the selection's room is reused
      {"abcdefg", 6, 0, "x", false, "", 0},    // already over the limit
  };
  for (const TCase& c : cases) {
    f.Edit->SetText(c.Text);
    f.Select(c.SelStart, c.SelLength);
    f.Edit->SetUserAction(true);
    String result;
    Integer caret = -1;
    const bool accepted = f.Edit->CheckNewText(c.Inserted, result, caret);
    f.Edit->SetUserAction(false);
    EXPECT_EQ(accepted, c.Accepted) << c.Text << " + " << c.Inserted;
    if (accepted) {
      EXPECT_EQ(result, c.Result) << c.Text;
      EXPECT_EQ(caret, c.Caret) << c.Text;
    }
  }
}

TEST(TextEditTest, PasswordEchoAndMargins) {
  TFixture f;
  f.Edit->Props()->SetEchoMode(eemPassword);
  String text = "secret";
  f.Edit->Props()->MaskPasswordText(text);
  EXPECT_EQ(text, "******");
  f.Edit->Props()->SetPasswordChar('#');
  text = "ab";
  f.Edit->Props()->MaskPasswordText(text);
  EXPECT_EQ(text, "##");
  EXPECT_NE(::GetWindowLongA(f.Inner(), GWL_STYLE) & ES_PASSWORD, 0);
  EXPECT_EQ(static_cast<char>(::SendMessageA(f.Inner(), EM_GETPASSWORDCHAR, 0, 0)), '#');
  const LRESULT margins = ::SendMessageA(f.Inner(), EM_GETMARGINS, 0, 0);
  EXPECT_EQ(LOWORD(margins), 0);
  EXPECT_EQ(HIWORD(margins), 1);
}

TEST(TextEditTest, RightAlignmentKeepsTheWindowLeftWhileEditing) {
  TFixture f;
  f.Edit->Props()->GetAlignment()->SetHorz(taRightJustify);
  EXPECT_EQ(::GetWindowLongA(f.Inner(), GWL_STYLE) & (ES_RIGHT | ES_CENTER), 0);
  f.Edit->Props()->SetUseLeftAlignmentOnEditing(false);
  EXPECT_NE(::GetWindowLongA(f.Inner(), GWL_STYLE) & ES_RIGHT, 0);
}

TEST(TextEditTest, TabNeverReachesTheNativeEdit) {
  TFixture f;
  f.Edit->SetText("ab");
  ::SendMessageA(f.Inner(), WM_CHAR, '\t', 0);
  EXPECT_EQ(f.Edit->GetText(), "ab");
  f.Edit->SetBeepOnEnter(false);
  ::SendMessageA(f.Inner(), WM_CHAR, '\r', 0);
  EXPECT_EQ(f.Edit->GetText(), "ab");
}

// Typing through the editor's key handling, as the inner edit offers it.
void Type(TuiCustomTextEdit* Edit, const char* Keys) {
  for (const char* k = Keys; *k != 0; ++k) {
    char key = *k;
    Edit->KeyPress(key);
    if (key != 0) ::SendMessageA(Edit->GetInnerEdit()->GetControl()->GetHandle(), WM_CHAR, static_cast<BYTE>(key), 0);
  }
}

TEST(TextEditTest, IncrementalCompletionFromTheLookupItems) {
  struct TCase {
    TuiTextEditingStyle Style;
    bool Incremental;
    const char* Expected;
    Integer SelStart, SelLength;
  };
  const TCase cases[] = {
      {tesEdit, true, "apple", 2, 3},
      {tesEditList, true, "Apple", 2, 3},
      {tesEdit, false, "ap", 2, 0},
  };
  for (const TCase& c : cases) {
    TFixture f;
    f.Edit->Props()->Style = c.Style;
    f.Edit->Props()->SetIncrementalSearch(c.Incremental);
    f.Edit->Props()->GetLookupItems()->Add("Apple");
    f.Edit->Props()->GetLookupItems()->Add("apricot");
    Type(f.Edit, "ap");
    EXPECT_EQ(f.Edit->GetText(), c.Expected) << c.Style << c.Incremental;
    EXPECT_EQ(f.Edit->GetInnerTextEdit()->GetSelStart(), c.SelStart) << c.Style;
    EXPECT_EQ(f.Edit->GetInnerTextEdit()->GetSelLength(), c.SelLength) << c.Style;
  }
}

TEST(TextEditTest, LookupMovesByPagesAndFindsByPrefix) {
  TFixture f;
  for (Integer i = 0; i < 20; ++i) f.Edit->Props()->GetLookupItems()->Add("item" + std::to_string(i));
  TuiCustomTextEditLookupData* lookup = f.Edit->GetLookupData();
  lookup->SetActiveKeyIndex(2);
  lookup->Go(ldPageForward, false);
  EXPECT_EQ(lookup->GetActiveKey(), 9);
  lookup->SetActiveKeyIndex(19);
  lookup->Go(ldPageForward, true);
  EXPECT_EQ(lookup->GetActiveKey(), 0);
  String text;
  lookup->GetDisplayText(-1, text);
  EXPECT_EQ(text, "");
  lookup->GetDisplayText(20, text);
  EXPECT_EQ(text, "");
  lookup->GetDisplayText(3, text);
  EXPECT_EQ(text, "item3");
  // A failed search clears the key in tesEdit and keeps it in tesFixedList.
  lookup->SetActiveKeyIndex(4);
  String search = "zz", tail;
  EXPECT_FALSE(lookup->LocateText(search, tail, false));
  EXPECT_EQ(lookup->GetActiveKey(), -1);
  f.Edit->Props()->Style = tesFixedList;
  lookup->SetActiveKeyIndex(4);
  EXPECT_FALSE(lookup->LocateText(search, tail, false));
  EXPECT_EQ(lookup->GetActiveKey(), 4);
}

TEST(TextEditTest, CutWhileUnfocusedRemovesTheSelectionThroughTheTextCheck) {
  TFixture f;
  f.Edit->SetText("hello world");
  f.Select(5, 6);
  f.Edit->CutSelectionToClipboard();
  EXPECT_EQ(f.Edit->GetText(), "hello");
  EXPECT_EQ(Clipboard()->GetAsText(), " world");
  // A paste is a user's change and goes through the same check.
  f.Edit->Props()->SetMaxLength(7);
  f.Select(5, 0);
  f.Edit->Perform(WM_PASTE);
  EXPECT_EQ(f.Edit->GetText(), "hello w");
}

TEST(TextEditTest, AutoSizedHeightIsOneRowPlusTheFrame) {
  TFixture f;
  f.Edit->GetStyle()->GetFont()->SetSize(8);
  f.Edit->SetBounds(0, 0, 100, 50);
  std::unique_ptr<TuiCustomEditViewData> data = f.Edit->CreateViewData();
  TuiScreenCanvas* canvas = GetScreenCanvas();
  TScopeExit release([canvas] { canvas->ReleaseDC(); });
  canvas->SetFont(f.Edit->GetStyle()->GetFont());
  const Integer textHeight = canvas->MeasureTextHeight("Zg");
  TSize frame{0, 0};
  data->GetFrameSize(frame);
  TRect client;
  data->GetEditClientExtent(client);
  EXPECT_EQ(f.Edit->GetHeight(), textHeight + frame.cy + client.Top + client.Bottom);
}

TEST(TextEditTest, TheAutoCorrectMessageIsIgnored) {
  TFixture f;
  f.Edit->SetText("keep");
  EXPECT_EQ(::SendMessageA(f.Edit->GetHandle(), WM_SPELLCHECKERAUTOCORRECT(), 0, 0x12345678), 0);
  EXPECT_EQ(f.Edit->GetText(), "keep");
}

}  // namespace

namespace {

// A lookup with a list, as drop-down editors have.
class TListLookupData : public TuiCustomTextEditLookupData {
  RTL_CLASS(TListLookupData, TuiCustomTextEditLookupData)

 public:
  using TuiCustomTextEditLookupData::TuiCustomTextEditLookupData;
  TuiEditListBoxClass GetListBoxClass() override {
    return [](TComponent* Owner) { return new TuiCustomEditListBox(Owner); };
  }
};

class TListProperties : public TuiTextEditProperties {
  RTL_CLASS(TListProperties, TuiTextEditProperties)

 public:
  using TuiTextEditProperties::TuiTextEditProperties;
  TuiTextEditLookupDataClass GetLookupDataClass() override {
    return [](TuiCustomTextEdit* Editor) -> TuiCustomTextEditLookupData* { return new TListLookupData(Editor); };
  }
};

TEST(TextEditTest, AVisibleListOnlyMovesItsHighlight) {
  TShownForm f(300, 200);
  auto* edit = new TuiCustomTextEdit(f.Form, false, TListProperties::StaticClass());
  edit->SetParent(f.Form);
  for (const char* item : {"one", "two", "three"}) edit->ActiveProperties()->GetLookupItems()->Add(item);
  TuiCustomTextEditLookupData* lookup = edit->GetLookupData();
  lookup->PrepareListBox(f.Form);
  TuiCustomEditListBox* list = lookup->GetListControl();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetItems()->GetCount(), 3);
  String text;
  list->GetItem(1, text);
  EXPECT_EQ(text, "two");
  lookup->PositionList(TRect{10, 40, 150, 120});
  f.Show();
  ASSERT_TRUE(list->IsListVisible());
  lookup->Go(ldNext, false);
  EXPECT_EQ(lookup->GetItemIndex(), 0);
  EXPECT_EQ(lookup->GetActiveKey(), -1);  // the value waits for a pick
  EXPECT_EQ(list->GetItemIndex(), 0);
  lookup->SelectItem();
  EXPECT_EQ(lookup->GetActiveKey(), 0);
  EXPECT_EQ(edit->GetText(), "one");
  // The list shrinks with the items.
  edit->ActiveProperties()->GetLookupItems()->Delete(2);
  EXPECT_EQ(list->GetItems()->GetCount(), 2);
}

}  // namespace

namespace {

// An input-method character reaches the text as typed, and the selection
// reads from the window again once it has been delivered.
TEST(TextEditTest, InputMethodCharacterArrivesAsTyped) {
  TFixture f;
  f.Form.Show();
  f.Edit->SetFocus();
  f.Edit->SetText("abc");
  f.Select(1, 0);
  auto* inner = dynamic_cast<TuiCustomInnerTextEdit*>(f.Edit->GetInnerTextEdit());
  ASSERT_NE(inner, nullptr);
  ::SendMessageA(f.Inner(), WM_IME_CHAR, 'q', 1);
  Pump(20);
  EXPECT_EQ(f.Edit->GetText(), "aqbc");
  EXPECT_EQ(inner->GetImeLeadChar(), 0);
  EXPECT_EQ(inner->GetSelStart(), 2);  // read from the window again
}

}  // namespace
