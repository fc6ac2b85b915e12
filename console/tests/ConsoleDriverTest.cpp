// The GUI test driver on a small console form: find, type, click, menus,
// modal answers in order, message boxes and screenshots.
#include "console/tests/ConsoleDriver.h"

#include <gtest/gtest.h>

#include "console/Avisos.h"
#include "console/FormBase.h"
#include "Application.h"
#include "Button.h"
#include "Edit.h"
#include "ExtCtrls.h"

using console_test::TConsoleDriver;

namespace {

// Gives the driver one case of each kind: an edit with a key filter, a button whose single click
// opens two dialogs, and a menu item that belongs to no menu.
class TFormDriven : public tFormBase {
 public:
  explicit TFormDriven(TComponent* AOwner) : tFormBase(AOwner) {
    SetName("FormDriven");
    SetBounds(30, 30, 300, 200);
    auto* panel = new TPanel(this);
    panel->SetName("Panel");
    panel->SetParent(this);
    panel->SetAlign(alClient);
    // The form owns the edit while the panel is only its parent. The driver's search follows
    // owners, so it finds the edit directly under the form.
    Edit = new TEdit(this);
    Edit->SetName("EdtNombre");
    Edit->SetParent(panel);
    Edit->OnKeyPress = [this](TObject*, char& Key) {
      if (Key == 'x') Key = 0;  // the filter drops it
      // Dropped keys are counted too, so "axb" gives three key presses but the text "ab".
      ++KeyPresses;
    };
    auto* ask = new TButton(this);
    ask->SetName("BtnPreguntar");
    ask->SetParent(panel);
    ask->SetTop(60);
    // The second question opens only after the first is answered, which lets the test see that the
    // steps are used in order.
    ask->OnClick = [this](TObject*) {
      Answers.push_back(AskConfirmation("", "First?", true, mkConfirmation, bmYesNo));
      Answers.push_back(AskConfirmation("", "Second?", true, mkConfirmation, bmYesNo));
    };
    Item = new TMenuItem(this);
    Item->SetName("MnuSalir");
    Item->OnClick = [this](TObject*) { ShowMessage("menu chosen"); };
  }
  TEdit* Edit;
  TMenuItem* Item;
  int KeyPresses = 0;
  std::vector<bool> Answers;
};

TEST(ConsoleDriver, DrivesAFormThroughItsControls) {
  TConsoleDriver driver;
  auto* form = NewForm<TFormDriven>(nullptr);
  form->Show();
  // The lower-case name checks that the search ignores case.
  auto* edit = TConsoleDriver::FindAs<TEdit>(form, "edtnombre");
  ASSERT_EQ(edit, form->Edit);
  TConsoleDriver::TypeKeys(edit, "axb");
  EXPECT_EQ(edit->GetText(), "ab");
  EXPECT_EQ(form->KeyPresses, 3);

  std::vector<String> texts;
  auto answerWith = [&](TModalResult result) {
    // The result is captured by value because this inner function is called after answerWith has
    // returned; texts lives in the test and can be held by reference.
    return [&texts, result](TCustomForm* f) {
      texts.push_back(dynamic_cast<TFormAvisos*>(f)->LblMensaje->GetCaption());
      return result;
    };
  };
  driver.AnswerModals({answerWith(mrOk), answerWith(mrCancel)});
  TConsoleDriver::Click(TConsoleDriver::FindAs<TButton>(form, "BtnPreguntar"));
  EXPECT_EQ(form->Answers, (std::vector<bool>{true, false}));
  EXPECT_EQ(texts, (std::vector<String>{"First?", "Second?"}));
  EXPECT_EQ(driver.UnexpectedModals(), 0);

  TConsoleDriver::ChooseMenu(TConsoleDriver::FindAs<TMenuItem>(form, "MnuSalir"));
  // ShowMessage arrives as a plain message box, not as a modal form. The size is asserted first
  // because the next line reads element 0.
  ASSERT_EQ(driver.MessageBoxes().size(), 1u);
  EXPECT_EQ(driver.MessageBoxes()[0].Text, "menu chosen");

  const String path = TConsoleDriver::SaveScreenshot(form, "driver_form");
  EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  // The form was made without an owner, so the test has to free it.
  FreeObject(form);
}

}  // namespace
