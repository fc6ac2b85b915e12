// The popup edit: borrowing a control of the application into the popup and
// giving it back, the circular-reference refusal and typed characters.
#include <gtest/gtest.h>

#include <vector>

#include "ExtCtrls.h"
#include "StdCtrls.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiComboBox.h"
#include "uiEditUnit.h"
#include "uiPopupEdit.h"

using namespace editors_test;

namespace {

// The editor sits on a panel of the form; another top-aligned panel with an
// edit in it is the control to borrow.
struct TPopupEditFixture : public ::testing::Test {
  // Declared before the form, so it is destroyed after it.
  TDefaultController Controller;
  TShownForm Shown{420, 360};
  TPanel* Host = nullptr;
  TuiPopupEdit* Edit = nullptr;
  TPanel* Source = nullptr;
  TEdit* Inner = nullptr;
  // Close reasons in the order in which the popup reports them.
  std::vector<Integer> Reasons;

  void SetUp() override {
    Host = new TPanel(Shown.Form);
    Host->SetParent(Shown.Form);
    Host->SetBounds(10, 150, 300, 60);
    Edit = new TuiPopupEdit(Shown.Form);
    Edit->SetParent(Host);
    Edit->SetBounds(10, 10, 150, 21);
    Edit->GetPopupWindow()->SetRunsOwnLoop(false);  // the tests pump themselves
    Edit->Properties()->OnPopupClosed = [this](TObject*, Integer Reason) { Reasons.push_back(Reason); };
    Source = new TPanel(Shown.Form);
    Source->SetParent(Shown.Form);
    Source->SetAlign(alTop);
    Source->SetHeight(80);
    Inner = new TEdit(Shown.Form);
    Inner->SetParent(Source);
    Inner->SetBounds(8, 8, 100, 21);
    // Shown last, once the whole layout stands.
    Shown.Show();
  }
  // DropDown moves the control into the popup at once but leaves the show in the message queue, so
  // the popup counts as visible only after pumping.
  void Open() {
    Edit->DropDown(true);
    Pump(30);
  }
};

TEST(PopupEditUnit, DefaultsAndRegistration) {
  // This test does without the fixture, so the form is never shown and the properties are read as
  // constructed.
  TDefaultController controller;
  TShownForm shown;
  auto* edit = new TuiPopupEdit(shown.Form);
  TuiPopupEditProperties* p = edit->Properties();
  EXPECT_TRUE(p->GetPopupAutoSize());
  EXPECT_TRUE(p->GetPopupSizeable());
  EXPECT_TRUE(p->GetImmediateDropDown());
  EXPECT_TRUE(p->GetImmediatePopup());
  EXPECT_EQ(p->GetPopupWidth(), 250);
  EXPECT_EQ(p->GetPopupHeight(), 200);
  EXPECT_EQ(p->GetPopupMinWidth(), 100);
  EXPECT_EQ(p->GetPopupMinHeight(), 100);
  EXPECT_TRUE(edit->GetPopupWindow()->GetGrabsFocus());
  const Integer index = GetEditPropertiesRegistry()->IndexOfClass(TuiPopupEditProperties::StaticClass());
  // Index 0 is a valid entry. The assertion ends the test on a negative index, which must not
  // reach GetDescription.
  ASSERT_GE(index, 0);
  EXPECT_EQ(GetEditPropertiesRegistry()->GetDescription(index),
            "PopupEdit|Represents an edit control with a dropdown list");
}

TEST_F(TPopupEditFixture, WithoutAPopupControlNothingOpens) {
  EXPECT_FALSE(Edit->CanDropDown());
  // The fixture assigns no popup control, so the button has nothing to open, and the popup is not
  // even initialized.
  Edit->HandleButtonDown(0);
  Pump(20);
  EXPECT_FALSE(Edit->IsPopupVisible());
  EXPECT_FALSE(Edit->IsPopupInitialized());
}

TEST_F(TPopupEditFixture, ABorrowedPanelComesBackAsItWas) {
  // The second round borrows a hidden panel, which must be visible in the popup and hidden again
  // afterwards.
  for (bool visible : {true, false}) {
    Source->SetVisible(visible);
    // Taken after SetVisible, so that any change of layout by it is not mistaken for a fault of
    // the popup.
    const TRect bounds = Source->GetBoundsRect();
    Edit->Properties()->SetPopupControl(Source);
    Open();
    ASSERT_TRUE(Edit->IsPopupVisible()) << visible;
    EXPECT_EQ(Source->GetParent(), Edit->GetPopupWindow());
    EXPECT_EQ(Source->GetAlign(), alClient);
    EXPECT_TRUE(Source->GetVisible());
    // With alClient the panel fills the popup's client area exactly.
    EXPECT_EQ(Source->GetBoundsRect(), Edit->GetPopupWindow()->ViewInfo()->ClientArea);
    // The request is posted, so nothing closes until the queue is pumped.
    PostPopupCloseRequest(Edit->GetPopupWindow());
    Pump(20);
    EXPECT_FALSE(Edit->IsPopupVisible());
    EXPECT_EQ(Source->GetParent(), Shown.Form);
    EXPECT_EQ(Source->GetAlign(), alTop);
    EXPECT_EQ(Source->GetVisible(), visible);
    EXPECT_EQ(Source->GetBoundsRect(), bounds);
  }
}

TEST_F(TPopupEditFixture, AnEditorFreedWithItsPopupOpenGivesTheControlBack) {
  Edit->Properties()->SetPopupControl(Source);
  Open();
  ASSERT_TRUE(Edit->IsPopupVisible());
  // Edit dangles from here until the new editor is assigned to it below.
  FreeObject(Edit);
  EXPECT_EQ(Source->GetParent(), Shown.Form);
  EXPECT_EQ(Source->GetAlign(), alTop);

  // Freed with the show still queued.
  Edit = new TuiPopupEdit(Shown.Form);
  Edit->SetParent(Host);
  Edit->Properties()->SetPopupControl(Source);
  Pump(10);
  Edit->DropDown(true);
  // No pumping since DropDown: the panel is already borrowed while the popup is still waiting to
  // be shown.
  ASSERT_EQ(Source->GetParent(), Edit->GetPopupWindow());
  FreeObject(Edit);
  EXPECT_EQ(Source->GetParent(), Shown.Form);
  // Runs the queue with the editor gone, so a show request left behind would come up here.
  Pump(10);
}

TEST_F(TPopupEditFixture, ABorrowedFormLosesItsBorderWhileShown) {
  // Made without an owner, so the test has to free it.
  TForm* form = NewForm<TForm>(nullptr);
  form->SetBounds(0, 0, 200, 150);
  ASSERT_EQ(form->GetBorderStyle(), bsSizeable);
  Edit->Properties()->SetPopupControl(form);
  Open();
  ASSERT_TRUE(Edit->IsPopupVisible());
  EXPECT_EQ(form->GetBorderStyle(), bsNone);
  EXPECT_EQ(form->GetParent(), Edit->GetPopupWindow());
  // Closing this way takes effect at once; the checks need no pumping.
  Edit->DropDown(false);
  EXPECT_EQ(form->GetBorderStyle(), bsSizeable);
  EXPECT_EQ(form->GetParent(), nullptr);
  // Freed while still assigned as the popup control, to see the property drop its reference.
  FreeObject(form);
  EXPECT_EQ(Edit->Properties()->GetPopupControl(), nullptr) << "a freed control reads nil";
}

TEST_F(TPopupEditFixture, CircularReferencesAreRefused) {
  // The panel that holds the editor, the editor itself and its own popup window: hosting any of
  // them would make a window its own ancestor.
  TControl* circular[] = {Host, Edit, Edit->GetPopupWindow()};
  for (TControl* control : circular) {
    // The property accepts these controls; the refusal comes only when the popup is to open.
    Edit->Properties()->SetPopupControl(control);
    try {
      Edit->DropDown(true);
      ADD_FAILURE() << "no error";
    } catch (const EuiEditError& e) {
      EXPECT_STREQ(e.what(), "Circular referencing is not allowed");
    }
    // Pumping shows that the failed attempt left no show in the queue.
    Pump(20);
    EXPECT_FALSE(Edit->IsPopupVisible());
    EXPECT_FALSE(Edit->IsPopupInitialized());
  }
}

TEST_F(TPopupEditFixture, ATypedCharacterOpensAndReachesTheFocusedControl) {
  Edit->Properties()->SetPopupControl(Source);
  Edit->SetFocus();
  Pump(10);
  char key = 'k';
  Edit->KeyPress(key);
  // A key set to 0 is used up, which is why the editor's own text stays empty.
  EXPECT_EQ(key, 0);
  Pump(40);
  ASSERT_TRUE(Edit->IsPopupVisible());
  // Inner is the only edit on the borrowed panel, and the key is delivered once it has the focus.
  EXPECT_EQ(Inner->GetText(), "k");
  EXPECT_EQ(Edit->GetText(), "");
  Edit->RequestPopupClose(nullptr, crEnter);
  Pump(20);
  EXPECT_FALSE(Edit->IsPopupVisible());
  // Compared as a whole, so a second close report would fail too.
  EXPECT_EQ(Reasons, std::vector<Integer>{crEnter});
}

// A key that activates an in-place popup edit opens the popup and goes to
// the control focused in it; without ImmediateDropDown the editor takes the
// key, and with ImmediatePopup the popup opens on activation alone.
TEST_F(TPopupEditFixture, ActivatingByAKeyPassesTheKeyOn) {
  struct TRow {
    bool ImmediateDropDown, ImmediatePopup;
    const char* InPopup;
    const char* InEditor;
  };
  // In the last row the popup opens by the activation itself, and the key then reaches neither the
  // popup nor the editor.
  const TRow rows[] = {{true, false, "q", ""}, {false, false, "", "q"}, {true, true, "", ""}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.ImmediateDropDown << row.ImmediatePopup);
    auto* cell = new TuiPopupEdit(Shown.Form, true);
    cell->SetParent(Host);
    cell->SetBounds(170, 10, 120, 21);
    cell->GetPopupWindow()->SetRunsOwnLoop(false);
    cell->Properties()->SetImmediateDropDown(row.ImmediateDropDown);
    cell->Properties()->SetImmediatePopup(row.ImmediatePopup);
    cell->Properties()->SetPopupControl(Source);
    // The rows share Inner, and the first one leaves "q" in it.
    Inner->SetText("");
    Pump(10);
    TuiCustomEditData* data = nullptr;
    cell->ActivateByKey('q', data);
    Pump(40);
    EXPECT_EQ(cell->IsPopupVisible(), row.ImmediateDropDown);
    EXPECT_EQ(Inner->GetText(), row.InPopup);
    EXPECT_EQ(cell->GetText(), row.InEditor);
    // Gives Source back before the cell is deleted, so the next row can borrow it from the form
    // again.
    cell->DropDown(false);
    Pump(20);
    delete cell;
    delete data;
  }
}

// A form with an open combo box list and then an open popup edit, for a
// person to look at; the screenshots go to the build folder's screenshots.
TEST_F(TPopupEditFixture, SeenOnAForm) {
  auto* combo = new TuiComboBox(Shown.Form);
  combo->SetParent(Shown.Form);
  combo->SetBounds(200, 100, 150, 21);
  for (const char* s : {"Apple", "Banana", "Cherry", "Date", "Elderberry"}) combo->Properties()->GetItems()->Add(s);
  combo->Properties()->SetDropDownSizeable(true);
  Edit->Properties()->SetPopupControl(Source);
  Edit->Properties()->SetPopupSysPanelStyle(true);
  Shown.Form->SetColor(clBtnFace);
  // Fails harmlessly if the folder exists; the path is relative to the working directory.
  CreateDirectoryA("..\\..\\screenshots", nullptr);
  auto shoot = [&](const char* Name) {
    RECT wr;
    GetWindowRect(Shown.Form->GetHandle(), &wr);
    // The extra 200 by 150 pixels take in popups that reach beyond the right and lower edges of
    // the form.
    TBitmap shot(wr.right - wr.left + 200, wr.bottom - wr.top + 150, pf24bit);
    // Copies from the screen rather than from the form, because the open popups are to be in the
    // picture.
    HDC screen = GetDC(nullptr);
    BitBlt(shot.GetCanvas()->GetHandle(), 0, 0, shot.GetWidth(), shot.GetHeight(), screen, wr.left, wr.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    shot.SaveToFile(Name);
  };
  combo->SetFocus();
  combo->DropDown(true);
  Pump(50);
  ASSERT_TRUE(combo->IsPopupVisible());
  // The copy takes whatever is on the screen, so the popup is painted first.
  combo->GetPopupWindow()->Repaint();
  Pump(30);
  shoot("..\\..\\screenshots\\editors-combo-box-open.bmp");
  // Closed first, so the second picture shows the popup edit alone.
  combo->DropDown(false);

  Open();
  ASSERT_TRUE(Edit->IsPopupVisible());
  Edit->GetPopupWindow()->Repaint();
  Pump(30);
  shoot("..\\..\\screenshots\\editors-popup-edit-open.bmp");
  Edit->DropDown(false);
  EXPECT_EQ(Source->GetParent(), Shown.Form);
}

}  // namespace
